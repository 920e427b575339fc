# Windows: the programs' icon, version information and manifest, and the folder that the
# installer (NSIS) and the portable zip ship: the programs with the Qt and compiler runtime
# DLLs, Qt's plugins and translations, qt.conf and the licences, all in one flat folder.
#
#   cpack                       both packages, isdn-ta-tool-<version>-win64.exe and .zip
#   cmake --install <build> --component isdn_windows_package --prefix <folder>
#                               the same folder without a package
#
# The deploy rules belong to their own component and stay out of a plain `cmake --install`,
# which keeps the usual bin/ layout of the other systems. Included from the top-level
# CMakeLists.txt before include(CPack); does nothing on other systems.
if(NOT WIN32)
  return()
endif()

set(ISDN_WIN_DATA ${PROJECT_SOURCE_DIR}/data/windows)
set(ISDN_WIN_COMPONENT isdn_windows_package)

# ---- Resources ---------------------------------------------------------------------------
# windres with MinGW, rc with MSVC (CMake turns it on for both; said here for the reader).
enable_language(RC)
set(ISDN_WIN_ICON ${ISDN_WIN_DATA}/isdn-ta-tool.ico)
set(ISDN_WIN_MANIFEST ${ISDN_WIN_DATA}/isdn-ta-tool.manifest)
# Four numbers, as Windows shows them: 2.27 is 2,27,0,0.
set(ISDN_WIN_VERSION_QUAD "")
foreach(_isdn_part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${_isdn_part}}" STREQUAL "")
    list(APPEND ISDN_WIN_VERSION_QUAD 0)
  else()
    list(APPEND ISDN_WIN_VERSION_QUAD ${PROJECT_VERSION_${_isdn_part}})
  endif()
endforeach()
list(JOIN ISDN_WIN_VERSION_QUAD "," ISDN_WIN_VERSION_COMMAS)
list(JOIN ISDN_WIN_VERSION_QUAD "." ISDN_WIN_VERSION_DOTS)

function(isdn_win_resources target description)
  set(ISDN_WIN_FILE_DESCRIPTION "${description}")
  set(ISDN_WIN_INTERNAL_NAME ${target})
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  configure_file(${ISDN_WIN_DATA}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres's dependencies name the included headers only, not the files the resources
  # read: a new icon or manifest has to rebuild them too.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
    PROPERTIES OBJECT_DEPENDS "${ISDN_WIN_ICON};${ISDN_WIN_MANIFEST}")
endfunction()

isdn_win_resources(isdn-ta-tool "ISDN TA Service Tool")
if(TARGET isdn-ta-cli)
  isdn_win_resources(isdn-ta-cli "ISDN TA Service Tool (command line)")
endif()

# ---- The deployed folder -----------------------------------------------------------------
# Every DLL installed here, relative to the folder: they are stripped after the install.
set(ISDN_WIN_DLLS "")

install(TARGETS isdn-ta-tool RUNTIME DESTINATION . COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
if(TARGET isdn-ta-cli)
  install(TARGETS isdn-ta-cli RUNTIME DESTINATION . COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
endif()
install(FILES ${ISDN_WIN_DATA}/qt.conf DESTINATION . COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)

# The Qt libraries the programs link (not Test: only the tests use it).
foreach(_isdn_qt Core Gui Widgets Network SerialPort)
  install(FILES $<TARGET_FILE:Qt6::${_isdn_qt}> DESTINATION .
    COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
  list(APPEND ISDN_WIN_DLLS $<TARGET_FILE_NAME:Qt6::${_isdn_qt}>)
endforeach()

# The plugins nobody links but Qt loads: without the platform plugin no window opens; the
# style plugin gives the window the look of Windows. No image format plugin: the programs
# load no picture files (the exe's icon is a resource).
foreach(_isdn_plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin)
  string(REPLACE ":" ";" _isdn_plugin "${_isdn_plugin}")
  list(GET _isdn_plugin 0 _isdn_dir)
  list(GET _isdn_plugin 1 _isdn_target)
  if(NOT TARGET Qt6::${_isdn_target})
    message(WARNING "Qt6::${_isdn_target} not found: the Windows packages lack plugins/${_isdn_dir}")
    continue()
  endif()
  install(FILES $<TARGET_FILE:Qt6::${_isdn_target}> DESTINATION plugins/${_isdn_dir}
    COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
  list(APPEND ISDN_WIN_DLLS plugins/${_isdn_dir}/$<TARGET_FILE_NAME:Qt6::${_isdn_target}>)
endforeach()

# The compiler's runtime: the C++ and GCC support libraries sit with the compiler, the
# thread library with the target's libraries (as cmake/WineRun.cmake finds them).
if(MINGW)
  foreach(_isdn_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_isdn_dll}
      OUTPUT_VARIABLE _isdn_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_isdn_path}" OR NOT EXISTS "${_isdn_path}")
      message(WARNING "${_isdn_dll} not found by ${CMAKE_CXX_COMPILER}: the Windows packages lack it")
      continue()
    endif()
    install(FILES ${_isdn_path} DESTINATION . COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
    list(APPEND ISDN_WIN_DLLS ${_isdn_dll})
  endforeach()
endif()

# Qt's own translations (its dialogs' buttons and context menus): the qtbase_<name>.qm that
# the window asks for (src/ui/Words.cpp), for every language of src/i18n/Texts.cpp; of the
# names given for one language, the first that Qt ships.
find_path(ISDN_QT_TRANSLATIONS_DIR qtbase_es.qm
  PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" /usr/share/qt6/translations
  DOC "Folder of Qt's qtbase_<language>.qm files for the Windows packages (Debian: qt6-translations-l10n)"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/i18n/Texts.cpp _isdn_lines REGEX "\\.qtTranslations = \"")
if(NOT _isdn_lines)
  message(WARNING "No .qtTranslations found in src/i18n/Texts.cpp: the Windows packages get no Qt translations")
elseif(NOT ISDN_QT_TRANSLATIONS_DIR)
  message(WARNING "Qt's translations (qtbase_*.qm) not found: the Windows packages get none, Qt's "
    "dialogs stay English. Install qt6-translations-l10n or set ISDN_QT_TRANSLATIONS_DIR.")
else()
  foreach(_isdn_line IN LISTS _isdn_lines)
    string(REGEX MATCH "\"([^\"]*)\"" _isdn_match "${_isdn_line}")
    separate_arguments(_isdn_names UNIX_COMMAND "${CMAKE_MATCH_1}")
    if(NOT _isdn_names)
      continue() # English: Qt's own texts
    endif()
    set(_isdn_found "")
    foreach(_isdn_name IN LISTS _isdn_names)
      if(EXISTS ${ISDN_QT_TRANSLATIONS_DIR}/qtbase_${_isdn_name}.qm)
        set(_isdn_found ${ISDN_QT_TRANSLATIONS_DIR}/qtbase_${_isdn_name}.qm)
        break()
      endif()
    endforeach()
    if(_isdn_found)
      install(FILES ${_isdn_found} DESTINATION translations COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
    else()
      message(WARNING "None of qtbase_{${CMAKE_MATCH_1}}.qm in ${ISDN_QT_TRANSLATIONS_DIR}")
    endif()
  endforeach()
endif()

# The licences of everything shipped, and which is which (licenses/README.txt). The GPL
# and LGPL texts and the mingw-w64 notice come from the build machine (Debian:
# base-files, mingw-w64-common); the GCC runtime exception is kept in data/windows.
find_path(ISDN_COMMON_LICENSES_DIR LGPL-3 PATHS /usr/share/common-licenses
  DOC "Folder with the texts GPL-3 and LGPL-3 for the Windows packages"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(ISDN_MINGW_W64_COPYRIGHT copyright PATHS /usr/share/doc/mingw-w64-common
  DOC "mingw-w64's licence notice (covers libwinpthread-1.dll) for the Windows packages"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(ISDN_WIN_QT_VERSION ${Qt6_VERSION})
configure_file(${ISDN_WIN_DATA}/licenses/README.txt.in ${CMAKE_BINARY_DIR}/windows/licenses/README.txt @ONLY)
set(_isdn_licenses
  ${CMAKE_BINARY_DIR}/windows/licenses/README.txt
  ${ISDN_WIN_DATA}/licenses/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt)
install(FILES ${_isdn_licenses} DESTINATION licenses COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME LICENSE.txt DESTINATION licenses
  COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
if(ISDN_COMMON_LICENSES_DIR AND EXISTS ${ISDN_COMMON_LICENSES_DIR}/GPL-3)
  install(FILES ${ISDN_COMMON_LICENSES_DIR}/LGPL-3 RENAME LGPL-3.txt DESTINATION licenses
    COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${ISDN_COMMON_LICENSES_DIR}/GPL-3 RENAME GPL-3.txt DESTINATION licenses
    COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
else()
  message(WARNING "The GPL-3 and LGPL-3 texts were not found (set ISDN_COMMON_LICENSES_DIR): "
    "the Windows packages lack them, though Qt and the GCC runtime need them")
endif()
if(ISDN_MINGW_W64_COPYRIGHT)
  install(FILES ${ISDN_MINGW_W64_COPYRIGHT} RENAME mingw-w64.txt DESTINATION licenses
    COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
elseif(MINGW)
  message(WARNING "mingw-w64's licence notice was not found (set ISDN_MINGW_W64_COPYRIGHT): "
    "the Windows packages lack the licence of libwinpthread-1.dll")
endif()

# `--strip` (and CPACK_STRIP_FILES) strips the programs through install(TARGETS); the DLLs
# need it done here. They come unstripped from Qt's build and the compiler's packages.
if(CMAKE_STRIP)
  list(JOIN ISDN_WIN_DLLS "|" _isdn_dll_list)
  install(CODE "set(_isdn_strip \"${CMAKE_STRIP}\")
set(_isdn_dlls \"${_isdn_dll_list}\")" COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      string(REPLACE "|" ";" _isdn_dlls "${_isdn_dlls}")
      foreach(_dll IN LISTS _isdn_dlls)
        set(_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_dll}")
        execute_process(COMMAND "${_isdn_strip}" --strip-unneeded "${_file}" RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
          message(FATAL_ERROR "Could not strip ${_file}")
        endif()
      endforeach()
    endif()
  ]] COMPONENT ${ISDN_WIN_COMPONENT} EXCLUDE_FROM_ALL)
endif()

# ---- Packages ----------------------------------------------------------------------------
# The installer and the portable zip hold the deployed folder only.
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${ISDN_WIN_COMPONENT};/")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
else()
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win32")
endif()
# One install per machine or user, in a folder without the version: a new version replaces
# the old one in place.
set(CPACK_PACKAGE_INSTALL_DIRECTORY "ISDN TA Service Tool")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${PROJECT_NAME})
set(CPACK_NSIS_PACKAGE_NAME "ISDN TA Service Tool")
set(CPACK_NSIS_DISPLAY_NAME "ISDN TA Service Tool")
# The project's own template (cmake/nsis/NSIS.template.in): 64-bit, per machine or per user.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis ${CMAKE_MODULE_PATH})
set(CPACK_ISDN_NSIS_ICON ${ISDN_WIN_ICON})
set(CPACK_ISDN_NSIS_VERSION_QUAD ${ISDN_WIN_VERSION_DOTS})
if(TARGET isdn-ta-cli)
  set(CPACK_ISDN_NSIS_HAVE_CLI ON)
else()
  set(CPACK_ISDN_NSIS_HAVE_CLI OFF)
endif()
