# The Debian packages, made by `cpack -G DEB` from the same install rules as
# `cmake --install`. Three packages, so that the command-line tool installs
# without the window's Qt or the SVG module's librsvg:
#   mefa-pix-convert  the companion and its page        (component convert)
#   mefa-pix          the window and its desktop files  (component window)
#   mefa-pix-svg      the SVG module and what it runs   (component svg)
# A folder's install rules land in its component on their own (see
# CMAKE_INSTALL_DEFAULT_COMPONENT_NAME at the top level).

set(MEFA_PACKAGE_VERSION ${PROJECT_VERSION})
set(MEFA_HOMEPAGE https://github.com/mefapix/mefa-pix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mefa-pix)
set(CPACK_PACKAGE_VERSION ${MEFA_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Mefa-Pix team")
set(MEFA_PACKAGE_MAINTAINER "Mefa-Pix team <mefa-pix@users.noreply.github.com>" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT ${MEFA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Only what the install rules list, with the usual modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MEFA_HOMEPAGE})
# Dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_CONVERT_PACKAGE_NAME mefa-pix-convert)
set(CPACK_DEBIAN_CONVERT_DESCRIPTION "turn pictures into Windows icon files
mefa-pix-convert turns BMP, JPEG, GIF, PNG and WebP pictures into Windows
icons (.ico) written beside them, one picture at a time or several at once,
and makes icon sets with every size Windows asks for, scaled in linear light
with transparency intact.
.
This package holds the command-line program, for scripts and batches.
The window is in the mefa-pix package.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME mefa-pix)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "mefa-pix-convert (= ${MEFA_PACKAGE_VERSION})")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "picture to Windows icon converter (window)
Mefa-Pix turns a picture into a Windows icon (.ico) written beside it under
the same name. Choose a picture with its one button, drop pictures on the
window or open them with Mefa-Pix from the file manager; a status box tells
where each icon was saved.
.
This package holds the window, its desktop entry, icons and AppStream
entry. It depends on mefa-pix-convert, the command-line program.")

set(CPACK_DEBIAN_SVG_PACKAGE_NAME mefa-pix-svg)
set(CPACK_DEBIAN_SVG_DESCRIPTION "SVG drawings for Mefa-Pix
The Mefa-Pix programs draw SVG pictures with librsvg, in a module they load
only when an SVG is converted, so that they start without it.
.
This package holds that module; without it, converting an SVG reports the
module missing and everything else works.")

if(TARGET mefa-pix-svg)
  set(CPACK_DEBIAN_CONVERT_PACKAGE_RECOMMENDS "mefa-pix-svg (= ${MEFA_PACKAGE_VERSION})")
  set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "mefa-pix-svg (= ${MEFA_PACKAGE_VERSION})")
  set(CPACK_DEBIAN_SVG_PACKAGE_ENHANCES "mefa-pix-convert, mefa-pix")
endif()

# Debian's own files in each package (copyright, changelog) and its
# compressed manual pages, added to the staged tree only.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage_debian_files.cmake)
set(CPACK_MEFA_DEBIAN_FILES_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_MEFA_PACKAGE_VERSION ${MEFA_PACKAGE_VERSION})

include(CPack)

if(MEFA_BUILD_TESTS)
  set(MEFA_LINKED_PROGRAMS $<TARGET_FILE:mefa-pix-convert>)
  if(TARGET mefa-pix)
    list(APPEND MEFA_LINKED_PROGRAMS $<TARGET_FILE:mefa-pix>)
  endif()
  add_test(NAME packaging.shared-libraries
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/shared_libraries_test.sh ${MEFA_LINKED_PROGRAMS})
endif()
