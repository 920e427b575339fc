# Cross-building for Windows x64 on Debian with mingw-w64 (posix threads, as the cross-built
# Qt was made with). Chained from Qt's own toolchain file by scripts/windows.sh:
#   -DCMAKE_TOOLCHAIN_FILE=<qt>/lib/cmake/Qt6/qt.toolchain.cmake
#   -DQT_CHAINLOAD_TOOLCHAIN_FILE=<this file>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ISDN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ISDN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ISDN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ISDN_MINGW_TRIPLET}-windres)

# Libraries, headers and CMake packages of the target only; programs (moc, rcc) of the host.
# ISDN_WIN_PREFIXES: more target prefixes to search (GoogleTest built for the target).
set(CMAKE_FIND_ROOT_PATH /usr/${ISDN_MINGW_TRIPLET} ${ISDN_WIN_PREFIXES})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ISDN_WIN_PREFIXES)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
