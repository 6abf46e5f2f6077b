# JUCE's modules are compiled once into one static library that every other
# target links; its settings travel with it as public definitions.
if(TARGET vantelo_juce)
  return()
endif()

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTELO_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib)
find_package(Threads REQUIRED)

add_library(vantelo_juce STATIC)
target_link_libraries(vantelo_juce
  PRIVATE juce::juce_core juce::juce_audio_basics juce::juce_audio_formats juce::juce_dsp
  PUBLIC PkgConfig::VANTELO_CODECS Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(vantelo_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_DISABLE_JUCE_VERSION_PRINTING=1
  JUCE_DISABLE_ASSERTIONS=1
  JUCE_DONT_DECLARE_PROJECTINFO=1
  NDEBUG=1)
target_compile_options(vantelo_juce PRIVATE -w -ffp-contract=off)
# Consumers include the module headers directly (<juce_dsp/juce_dsp.h>).
target_include_directories(vantelo_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
