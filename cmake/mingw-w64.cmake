# Cross build of the Win32 console program with MinGW-w64 (x86_64), tests run under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The -posix compilers are used because the win32 thread model lacks std::mutex, which
# GoogleTest needs. Everything is linked statically, so that kestrune.exe and the test program
# load nothing but system DLLs (under Wine a missing DLL ends the program with status 53 and no
# message).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kestrune_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kestrune_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrune_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kestrune_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kestrune_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs of the build (the test program, for test discovery and every test) run under Wine
# with a prefix of their own inside the build tree. WINEPREFIX and TMPDIR must match those of
# the persistent server that the caller starts (wineserver -p, see .ci/steps/20-windows.sh).
set(KESTRUNE_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "Wine prefix for running the tests")
set(KESTRUNE_WINE_TMPDIR "${CMAKE_BINARY_DIR}/wine-tmp" CACHE PATH "TMPDIR for every wine call")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env -u DISPLAY
    WINEPREFIX=${KESTRUNE_WINEPREFIX}
    TMPDIR=${KESTRUNE_WINE_TMPDIR}
    WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe,winedbg.exe="
    wine)
