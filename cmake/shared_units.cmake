# Shared compile units: most of a file's time to compile goes on the headers it reads, so a
# test program may compile several of its files as one unit. In a unit, the names each file
# keeps to itself (anonymous namespace, static, its own macros, and what it declares at
# namespace scope that no header names) meet their neighbours': two files that declare one
# such name compile as overloads or hide each other, or fail; a file-scope `using namespace`,
# a file-local overload of a header's or a library's function, or an inner namespace's name
# that hides a header's changes what a neighbour's code finds. None of that can be allowed to
# change what ships, so only the test programs, which never ship, share units: a library or
# a program of the product that asks for them is refused below, and its files compile alone
# in every build. Which files share a unit changes whenever a file is added, so the rule is
# kept for every pair that may share one: tests/shared_unit_names_check.py reads the list
# written below and fails on each of these.
option(VANTELO_SHARED_UNITS "Compile several files of a test program as one unit" ON)

# vantelo_shared_units(target BATCH n): any n files of the target may be compiled together.
# vantelo_shared_units(target BY_FOLDER n): n files of one folder of the target at a time;
# files of different folders never meet.
function(vantelo_shared_units target)
  cmake_parse_arguments(ARG "" "BATCH;BY_FOLDER" "" ${ARGN})
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(tests_root "${PROJECT_SOURCE_DIR}/tests")
  cmake_path(IS_PREFIX tests_root "${target_dir}" NORMALIZE a_test)
  if(NOT a_test)
    message(FATAL_ERROR "${target} is part of what ships: its files compile alone, so that what it does "
                        "never depends on which files share a unit (only the test programs below tests/ may)")
  endif()
  set_property(GLOBAL APPEND PROPERTY VANTELO_SHARED_UNIT_TARGETS ${target})
  if(ARG_BY_FOLDER)
    set_property(TARGET ${target} PROPERTY VANTELO_SHARED_BY_FOLDER ON)
  endif()
  if(NOT VANTELO_SHARED_UNITS)
    return()
  endif()
  if(ARG_BATCH)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
  else()
    # Files of one folder are dealt into groups of n in list order.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    foreach(src IN LISTS sources)
      get_filename_component(dir "${src}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "folder_${dir}" group)
      set(count "${group}_files")
      if(NOT DEFINED ${count})
        set(${count} 0)
      endif()
      math(EXPR batch "${${count}} / ${ARG_BY_FOLDER}")
      math(EXPR ${count} "${${count}} + 1")
      set_source_files_properties("${src}" TARGET_DIRECTORY ${target}
                                  PROPERTIES UNITY_GROUP "${group}_${batch}")
    endforeach()
  endif()
  # A fixture in an anonymous namespace is fine in a unit of several files; gcc's warning
  # about it assumes the included file is a header.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Writes shared_units.tsv in the build folder once every target is complete: one line per
# file of ours that may share a unit, "<sharing key>\t<absolute path>". Files that must stay
# alone (SKIP_UNITY_BUILD_INCLUSION) and generated files are left out.
function(vantelo_write_shared_units)
  get_property(targets GLOBAL PROPERTY VANTELO_SHARED_UNIT_TARGETS)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(by_folder ${target} VANTELO_SHARED_BY_FOLDER)
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE ours)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
      if(NOT ours OR generated)
        continue()
      endif()
      get_source_file_property(alone "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        continue()
      endif()
      set(key "${target}")
      if(by_folder)
        get_filename_component(dir "${src}" DIRECTORY)
        set(key "${target}:${dir}")
      endif()
      string(APPEND lines "${key}\t${path}\n")
    endforeach()
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/shared_units.tsv" "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL vantelo_write_shared_units)
