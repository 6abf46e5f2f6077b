# JUCE's modules are compiled once into one static library that every other
# target links; its settings travel with it as public definitions. NDEBUG stays JUCE's
# own: the rest of the program keeps its asserts.
if(TARGET vantelo_juce)
  return()
endif()

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTELO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib)
find_package(Threads REQUIRED)

set(VANTELO_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_MP3AUDIOFORMAT=0 # input files are read by libsndfile, never by JUCE's readers
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_DISABLE_JUCE_VERSION_PRINTING=1
  JUCE_DISABLE_ASSERTIONS=1
  JUCE_DONT_DECLARE_PROJECTINFO=1)

# A second build (the sanitizer build) may link the library another build folder already
# compiled, with the same settings, instead of compiling JUCE again.
set(VANTELO_JUCE_LIBRARY "" CACHE FILEPATH "An already built libvantelo_juce.a to link instead of compiling JUCE")
if(VANTELO_JUCE_LIBRARY)
  add_library(vantelo_juce STATIC IMPORTED GLOBAL)
  set_target_properties(vantelo_juce PROPERTIES IMPORTED_LOCATION "${VANTELO_JUCE_LIBRARY}")
  target_link_libraries(vantelo_juce INTERFACE PkgConfig::VANTELO_CODECS Threads::Threads ${CMAKE_DL_LIBS} rt)
  target_compile_definitions(vantelo_juce INTERFACE ${VANTELO_JUCE_DEFINITIONS})
  target_include_directories(vantelo_juce SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
  return()
endif()

add_library(vantelo_juce STATIC)
target_link_libraries(vantelo_juce
  PRIVATE juce::juce_core juce::juce_audio_basics juce::juce_audio_formats juce::juce_dsp
  PUBLIC PkgConfig::VANTELO_CODECS Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(vantelo_juce PUBLIC ${VANTELO_JUCE_DEFINITIONS} PRIVATE NDEBUG=1)
target_compile_options(vantelo_juce PRIVATE -w -ffp-contract=off)
# Consumers include the module headers directly (<juce_dsp/juce_dsp.h>).
target_include_directories(vantelo_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
