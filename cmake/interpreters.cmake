# The module for every further CPython version (3.11 or later) on this machine
# that has its headers: pyenv's versions and any python3.X on PATH. Only the binding
# depends on the interpreter, so each is the binding's few files compiled for
# that interpreter and linked against the one expr_core. None is built by
# default: the target `interpreter_modules` builds them all, each into
# interpreters/<version>/ of the build tree beside a copy of the package, and
# interpreters.txt lists "<interpreter> <folder>" for the runner.

set(_expr_candidates)
foreach(_root "$ENV{PYENV_ROOT}" "$ENV{HOME}/.pyenv")
  if(_root)
    file(GLOB _found "${_root}/versions/*/bin/python3.*")
    list(APPEND _expr_candidates ${_found})
  endif()
endforeach()
string(REPLACE ":" ";" _path "$ENV{PATH}")
foreach(_dir IN LISTS _path)
  if(_dir)
    file(GLOB _found "${_dir}/python3.*")
    list(APPEND _expr_candidates ${_found})
  endif()
endforeach()
list(FILTER _expr_candidates INCLUDE REGEX "/python3\\.[0-9]+$")

# One line of facts per interpreter: its real executable, version, headers,
# module suffix and implementation.
set(_expr_probe "import os, sys, sysconfig; print(os.path.realpath(sys.executable), '%d.%d.%d' % sys.version_info[:3], sys.version_info >= (3, 11), sys.implementation.name, sysconfig.get_config_var('EXT_SUFFIX'), sysconfig.get_paths()['include'], sep='|')")
get_filename_component(_expr_main "${Python3_EXECUTABLE}" REALPATH)
set(_expr_seen "${_expr_main}")
set(_expr_listing "")
set(_expr_targets)
foreach(_candidate IN LISTS _expr_candidates)
  execute_process(COMMAND "${_candidate}" -c "${_expr_probe}" OUTPUT_VARIABLE _facts ERROR_QUIET
                  RESULT_VARIABLE _failed TIMEOUT 30 OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_failed OR NOT _facts MATCHES "^[^|]+\\|[^|]+\\|True\\|cpython\\|[^|]+\\|[^|]+$")
    continue()  # older, not CPython, or a pyenv shim of no installed version
  endif()
  string(REPLACE "|" ";" _facts "${_facts}")
  list(GET _facts 0 _exe)
  list(GET _facts 1 _version)
  list(GET _facts 4 _suffix)
  list(GET _facts 5 _include)
  if(_exe IN_LIST _expr_seen OR NOT EXISTS "${_include}/Python.h")
    continue()
  endif()
  # Another build of the main interpreter's version (pyenv's 3.11 beside
  # Debian's) has the same interface: the main suite already covers it, and
  # each module here is a link of the whole core.
  if(_version MATCHES "^([0-9]+)\\.([0-9]+)\\." AND CMAKE_MATCH_1 EQUAL Python3_VERSION_MAJOR
     AND CMAKE_MATCH_2 EQUAL Python3_VERSION_MINOR)
    continue()
  endif()
  list(APPEND _expr_seen "${_exe}")
  set(_name "${_version}")
  if(TARGET "expression_${_name}")
    string(MD5 _hash "${_exe}")
    string(SUBSTRING "${_hash}" 0 8 _hash)
    set(_name "${_version}-${_hash}")
  endif()
  set(_target "expression_${_name}")
  set(_dir "${CMAKE_BINARY_DIR}/interpreters/${_name}")
  add_library(${_target} MODULE EXCLUDE_FROM_ALL ${EXPR_BINDING_SOURCES})
  target_include_directories(${_target} SYSTEM PRIVATE "${_include}")
  target_compile_options(${_target} PRIVATE ${EXPR_WARNINGS})
  # Linked without link-time optimisation: these modules run the suite that
  # needs no numpy, and the main module is the one users get.
  target_link_libraries(${_target} PRIVATE pybind11::headers expr_core expr_plain_link)
  set_target_properties(${_target} PROPERTIES PREFIX "" OUTPUT_NAME _expression SUFFIX "${_suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${_dir}" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    pybind11_strip(${_target})
  endif()
  add_custom_command(TARGET ${_target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/python "${_dir}")
  list(APPEND _expr_targets ${_target})
  string(APPEND _expr_listing "${_exe} ${_dir}\n")
  message(STATUS "Further interpreter: ${_exe} (${_version}), target ${_target}")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/interpreters.txt" "${_expr_listing}")
add_custom_target(interpreter_modules)
if(_expr_targets)
  add_dependencies(interpreter_modules ${_expr_targets})
endif()
