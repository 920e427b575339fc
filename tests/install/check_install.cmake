# cmake -DBUILD_DIR=... -DCONFIG=... -DPREFIX=... -DEXPECTED="a|b|..." -DBINDIR=... -DDATADIR=...
#       -DMANDIR=... [-DMAN=man] [-DBASH=bash] -P check_install.cmake
# Installs the build into an empty PREFIX and fails unless exactly the EXPECTED files are
# there (paths relative to PREFIX), the programs are executable, every program has a
# manual page that renders without warnings, the desktop entry and the metadata name
# files that were installed, and each shell completion is named after an installed
# program and, sourced, completes it. (Linux: `test` for the executable bit, `man` for the
# pages.)
cmake_minimum_required(VERSION 3.22)
foreach(var BUILD_DIR PREFIX EXPECTED BINDIR DATADIR MANDIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(problems "")
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

file(REMOVE_RECURSE "${PREFIX}")
set(config_args "")
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config_args}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

# Exactly the expected files: none missing, nothing else (a test program, a build helper).
string(REPLACE "|" ";" expected "${EXPECTED}")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
foreach(path IN LISTS expected)
  if(NOT path IN_LIST installed)
    problem("not installed: ${path}")
  endif()
endforeach()
foreach(path IN LISTS installed)
  if(NOT path IN_LIST expected)
    problem("installed but not expected: ${path}")
  endif()
endforeach()

# Every program is executable and has its manual page.
file(GLOB programs LIST_DIRECTORIES false "${PREFIX}/${BINDIR}/*")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND test -x "${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    problem("${BINDIR}/${name} is not executable")
  endif()
  if(NOT EXISTS "${PREFIX}/${MANDIR}/man1/${name}.1")
    problem("${BINDIR}/${name} has no manual page ${MANDIR}/man1/${name}.1")
  endif()
endforeach()

# Every manual page renders without a warning and names its program.
if(MAN)
  file(GLOB pages LIST_DIRECTORIES false "${PREFIX}/${MANDIR}/man1/*.1")
  foreach(page IN LISTS pages)
    get_filename_component(name "${page}" NAME_WE)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 MANPAGER=cat PAGER=cat
              "${MAN}" --warnings -l "${page}"
      RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
      problem("man -l ${name}.1 failed (${result}): ${warnings}")
    elseif(NOT text MATCHES "NAME[\n ]+${name} ")
      problem("man -l ${name}.1 does not name ${name}")
    endif()
  endforeach()
endif()

# The desktop entry starts an installed program and shows an installed icon.
set(desktop_file "${PREFIX}/${DATADIR}/applications/isdn-ta-tool.desktop")
if(EXISTS "${desktop_file}")
  file(STRINGS "${desktop_file}" exec REGEX "^Exec=")
  file(STRINGS "${desktop_file}" icon REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
  string(REGEX REPLACE "^Icon=" "" icon "${icon}")
  if(exec STREQUAL "" OR NOT EXISTS "${PREFIX}/${BINDIR}/${exec}")
    problem("the desktop entry starts '${exec}', which is not in ${BINDIR}")
  endif()
  file(GLOB icons "${PREFIX}/${DATADIR}/icons/hicolor/*/apps/${icon}.*")
  if(icon STREQUAL "" OR NOT icons)
    problem("the desktop entry shows the icon '${icon}', which is not installed")
  endif()
endif()

# The metadata launches an installed desktop entry and names installed programs.
file(GLOB metainfo "${PREFIX}/${DATADIR}/metainfo/*.metainfo.xml")
foreach(file IN LISTS metainfo)
  file(READ "${file}" xml)
  string(REGEX MATCHALL "<launchable type=\"desktop-id\">[^<]*</launchable>" launchables "${xml}")
  if(NOT launchables)
    problem("${file} names no desktop entry")
  endif()
  foreach(item IN LISTS launchables)
    string(REGEX REPLACE "<[^>]*>" "" id "${item}")
    if(NOT EXISTS "${PREFIX}/${DATADIR}/applications/${id}")
      problem("${file} launches ${id}, which is not installed")
    endif()
  endforeach()
  string(REGEX MATCHALL "<binary>[^<]*</binary>" binaries "${xml}")
  foreach(item IN LISTS binaries)
    string(REGEX REPLACE "<[^>]*>" "" name "${item}")
    if(NOT EXISTS "${PREFIX}/${BINDIR}/${name}")
      problem("${file} provides the program ${name}, which is not installed")
    endif()
  endforeach()
endforeach()

# A bash completion is loaded on first use from the file named after the command, and
# must then complete that command; a zsh one is found by its "#compdef" line.
file(GLOB bash_completions LIST_DIRECTORIES false "${PREFIX}/${DATADIR}/bash-completion/completions/*")
foreach(file IN LISTS bash_completions)
  get_filename_component(name "${file}" NAME)
  if(NOT EXISTS "${PREFIX}/${BINDIR}/${name}")
    problem("the bash completion ${name} is not named after an installed program")
  elseif(BASH)
    execute_process(COMMAND "${BASH}" --norc --noprofile -c "source \"$1\" && complete -p \"$2\"" bash "${file}" "${name}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      problem("the bash completion ${name}, sourced, does not complete ${name}: ${output}")
    endif()
  endif()
endforeach()
file(GLOB zsh_completions LIST_DIRECTORIES false "${PREFIX}/${DATADIR}/zsh/vendor-completions/*")
foreach(file IN LISTS zsh_completions)
  get_filename_component(name "${file}" NAME)
  string(REGEX REPLACE "^_" "" program "${name}")
  file(STRINGS "${file}" first LIMIT_COUNT 1)
  if(NOT name MATCHES "^_" OR NOT EXISTS "${PREFIX}/${BINDIR}/${program}")
    problem("the zsh completion ${name} is not _ and the name of an installed program")
  elseif(NOT first STREQUAL "#compdef ${program}")
    problem("the zsh completion ${name} does not begin with '#compdef ${program}'")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The installed tree in ${PREFIX} is wrong:\n  ${text}")
endif()
list(LENGTH installed count)
message(STATUS "${count} files installed in ${PREFIX}, as expected")
