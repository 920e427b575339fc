# cmake -DBINARY=<program> -P no_gui_libraries.cmake
# Fails when the program loads Qt's Gui or Widgets library, directly or through another
# library; prints what it loads otherwise.
if(NOT BINARY)
  message(FATAL_ERROR "BINARY is not set")
endif()
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES "${BINARY}"
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(loaded ${resolved} ${unresolved})
if(NOT loaded)
  message(FATAL_ERROR "No shared library found for ${BINARY}: the check would pass for nothing")
endif()
set(gui "")
foreach(library IN LISTS loaded)
  get_filename_component(name "${library}" NAME)
  if(name MATCHES "Qt[0-9]*(Gui|Widgets)")
    list(APPEND gui "${library}")
  endif()
endforeach()
if(gui)
  message(FATAL_ERROR "${BINARY} loads Qt Gui or Widgets: ${gui}")
endif()
list(JOIN loaded "\n  " text)
message(STATUS "${BINARY} loads:\n  ${text}")
