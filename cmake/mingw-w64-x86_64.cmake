# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# so std::thread works). Libraries built for Windows sit in
# MEFA_WINDOWS_PREFIX; everything else comes from the MinGW sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MEFA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MEFA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MEFA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MEFA_MINGW}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

set(CMAKE_FIND_ROOT_PATH /usr/${MEFA_MINGW} ${MEFA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first: the programs ship as single files.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
set(ZLIB_USE_STATIC_LIBS ON)

if(MEFA_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${MEFA_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests run under Wine; tools/wine-run.sh keeps them in the build's own
# Wine prefix.
if(MEFA_WINE_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MEFA_WINE_RUNNER})
endif()

# try_compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MEFA_WINDOWS_PREFIX MEFA_WINE_RUNNER)
