# The DLL folders of a Windows build (ISDN_WINDOWS_DLL_DIRS: Qt's, the compiler runtime's), and
# how it runs its programs on Linux: under wine. The sample firmware is made
# by make-firmware.exe, and the tests are listed and run through the same wrapper. The
# wrapper (<build>/wine-run, cmake/wine-run.in) finds the Qt and mingw-w64 DLLs beside the
# programs' own, keeps the build's wine prefix in <build>/wine, and lets only wine's errors
# through.
# The C++ runtime (libstdc++, libgcc_s) sits with the compiler, the thread library with the
# target's libraries.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE ISDN_MINGW_STDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE ISDN_MINGW_PTHREAD OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(ISDN_MINGW_RUNTIME_DIR "${ISDN_MINGW_STDCXX}" DIRECTORY)
get_filename_component(ISDN_MINGW_PTHREAD_DIR "${ISDN_MINGW_PTHREAD}" DIRECTORY)
get_target_property(ISDN_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(ISDN_QT_BIN_DIR "${ISDN_QT_CORE_DLL}" DIRECTORY)
# Where the DLLs the programs load are found: Qt's, then the compiler's runtime.
set(ISDN_WINDOWS_DLL_DIRS "${ISDN_QT_BIN_DIR};${ISDN_MINGW_RUNTIME_DIR};${ISDN_MINGW_PTHREAD_DIR}")

find_program(ISDN_WINE wine)
if(NOT ISDN_WINE)
  message(STATUS "wine not found: the Windows programs are built but not run here")
  return()
endif()
set(ISDN_WINE_PATH "${ISDN_WINDOWS_DLL_DIRS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
# CTest, the build (the sample firmware) and the end-to-end tests all run the programs
# through it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
