# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model),
# used by the `windows` preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAMSEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMSEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMSEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMSEL_MINGW_TRIPLE}-windres)

# The Windows libraries: the cache folder that scripts/windows-deps.sh fills
# (handed in as TAMSEL_WINDOWS_PREFIX) and the compiler's own sysroot. Nothing
# of the build machine's /usr is found, except the programs that run there.
if(NOT TAMSEL_WINDOWS_PREFIX AND DEFINED ENV{TAMSEL_WINDOWS_PREFIX})
  set(TAMSEL_WINDOWS_PREFIX "$ENV{TAMSEL_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TAMSEL_MINGW_TRIPLE} ${TAMSEL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAMSEL_WINDOWS_PREFIX)
# pkg-config reads the Windows libraries' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "${TAMSEL_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ runtimes go into every program and DLL, so none of
# libgcc_s_seh-1.dll and libstdc++-6.dll has to be shipped beside them.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
endforeach()
