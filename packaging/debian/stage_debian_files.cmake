# Run by cpack on the staged tree of each Debian package, before it is
# packed: Debian's own files (copyright, changelog) and its gzipped manual
# pages. `cmake --install` is left as it is.

file(STRINGS "${CPACK_MEFA_DEBIAN_FILES_DIR}/changelog" first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^mefa-pix \\(${CPACK_MEFA_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with '${first_line}': "
                      "add an entry for version ${CPACK_MEFA_PACKAGE_VERSION}")
endif()

function(gzip_into source destination)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${destination}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${source}")
  endif()
endfunction()

foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(usr "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT package OR NOT IS_DIRECTORY "${usr}")
    message(FATAL_ERROR "no Debian package for the install component '${component}'")
  endif()
  set(doc "${usr}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_MEFA_DEBIAN_FILES_DIR}/copyright" "${doc}/copyright")
  gzip_into("${CPACK_MEFA_DEBIAN_FILES_DIR}/changelog" "${doc}/changelog.gz")
  # What Debian's own strip step drops too: the compiler's version notes.
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${usr}/*")
  foreach(path ${staged})
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${path}"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "strip failed on ${path}")
      endif()
    endif()
  endforeach()
  file(GLOB pages "${usr}/share/man/man*/*.[1-9]")
  foreach(page ${pages})
    gzip_into("${page}" "${page}.gz")
    file(REMOVE "${page}")
  endforeach()
endforeach()
