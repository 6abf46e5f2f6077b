# Every file of ours compiles as a unit of its own, in every target and every build: in a
# unit of several files (CMake's unity builds), the names each file keeps to itself meet the
# files after it and can rebind what they mean without a warning (a constant, an alias, an
# overload, a using-declaration), and no reading of names sees every way. So nothing compiles
# in shared units, the program, its libraries, the test programs, the benchmarks and the tools
# alike: what a file does never depends on which files share a unit. The only files that do
# are the C++ that Qt's qmlcachegen writes for the views and the QML type registrations Qt
# writes beside them (ui/CMakeLists.txt): Qt's code, each view's in a namespace of its own,
# with no file of ours among them.
#
# UNITY_BUILD is refused by whatever route it comes: the CMAKE_UNITY_BUILD variable (the
# command line, a toolchain or project include, a CMake list) or the target property (set on
# a target, or inherited from its folder once made inheritable). The variable is refused as
# soon as the project is declared; the properties once every target is complete and every
# call deferred to the end of the tree has run, however late it was queued.

# Refuses a unity build asked for before the first target exists.
function(vantelo_refuse_unity_variable)
  if(CMAKE_UNITY_BUILD)
    message(FATAL_ERROR "[Vantelo] CMAKE_UNITY_BUILD is on: every file of Vantelo compiles alone, so that what it "
                        "does never depends on which files share a unit (cmake/compile_alone.cmake)")
  endif()
endfunction()

# The targets defined in dir and the folders below it.
function(vantelo_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    vantelo_targets_below("${folder}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Fails the configuration, naming each target that would compile a file other than Qt's
# generated QML C++ in a unit of several files. Only a target marked VANTELO_QT_UNITS (the
# window library) may have unity builds at all: a target's files may also come from the
# libraries it links (JUCE's modules do), which its own list of sources does not show. In a
# marked target, every file of its own list but Qt's must be kept out of the units.
function(vantelo_refuse_shared_units)
  # A call deferred to the end of the tree after this one (queued by another deferred call)
  # would set its properties after the check: the check goes back behind every such call,
  # and runs once none is left.
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" GET_CALL_IDS later)
  if(later)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL vantelo_refuse_shared_units)
    return()
  endif()
  vantelo_targets_below("${PROJECT_SOURCE_DIR}" targets)
  set(refused "")
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(type ${target} TYPE)
    if(NOT unity OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(qt_units ${target} VANTELO_QT_UNITS)
    if(NOT qt_units)
      list(APPEND refused "${target} (UNITY_BUILD ${unity})")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    foreach(src IN LISTS sources)
      # A source named by a generator expression cannot be told apart here: refused.
      if(NOT src MATCHES "^\\$<" AND NOT src MATCHES "\\.(c|C|cc|cpp|cxx|c\\+\\+|CPP)$")
        continue()
      endif()
      if(NOT src MATCHES "^\\$<")
        get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
        get_source_file_property(alone "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        set(qml_cpp "${binary_dir}/.rcc/qmlcache")
        cmake_path(IS_PREFIX qml_cpp "${path}" NORMALIZE from_qmlcachegen)
        if(alone OR from_qmlcachegen OR path STREQUAL "${binary_dir}/${target}_qmltyperegistrations.cpp")
          continue()
        endif()
      endif()
      list(APPEND refused "${target} (${src})")
      break()
    endforeach()
  endforeach()
  if(refused)
    list(JOIN refused ", " refused)
    message(FATAL_ERROR "[Vantelo] ${refused} would compile files of ours several to a unit (UNITY_BUILD): every "
                        "file compiles alone, so that what it does never depends on which files share a unit; only "
                        "the C++ Qt writes for the views may (cmake/compile_alone.cmake)")
  endif()
endfunction()
