# Builds each planted file of whole_window_planted/ as a concern's file is compiled (the
# controller's include path and options) and expects: through_its_view.cpp compiles, and each
# other file is refused by the compiler for the reason its plant shows, the whole window's
# header not found or its type not defined.
#   cmake -DBUILD_DIR=<build folder> -P whole_window_refused.cmake
set(plants
    "through_its_view|"
    "includes_the_window|main_window_interface.h: No such file|'main_window_interface.h' file not found"
    "includes_the_window_by_its_folder|whole/main_window_interface.h: No such file|'whole/main_window_interface.h' file not found"
    "handed_the_window|incomplete type")
set(failed 0)
foreach(plant IN LISTS plants)
  string(REPLACE "|" ";" fields "${plant}")
  list(POP_FRONT fields name)
  list(JOIN fields "|" refusal)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "concern_plant_${name}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0)
      message("[whole window] ${name}.cpp, a concern using its own view, does not compile:\n${out}")
      set(failed 1)
    else()
      message("[whole window] ${name}.cpp compiles: a concern writes through its own view")
    endif()
  elseif(status EQUAL 0)
    message("[whole window] ${name}.cpp COMPILES: a concern reaches the whole window")
    set(failed 1)
  elseif(NOT out MATCHES "${refusal}")
    message("[whole window] ${name}.cpp fails for another reason than the one planted:\n${out}")
    set(failed 1)
  else()
    string(REGEX MATCH "[^\n]*(${refusal})[^\n]*" line "${out}")
    message("[whole window] ${name}.cpp refused by the compiler: ${line}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "[whole window] a concern's file can reach the whole window")
endif()
