# Compiles the JUCE 7 modules the system uses, once, into one static
# position-independent library that the plug-ins, the updater and the tests
# link. Debian's module headers switch off JUCE's bundled zlib, png and jpeg,
# so the system libraries are linked instead. Nothing here needs a display.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VYR_JUCE_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng zlib)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)

add_library(vyr_juce STATIC)
target_link_libraries(vyr_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics
  PUBLIC
    PkgConfig::VYR_JUCE_DEPS JPEG::JPEG Threads::Threads ${CMAKE_DL_LIBS})
set(VYR_JUCE_DEFS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_data_structures=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_MODULE_AVAILABLE_juce_gui_basics=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_XSHM=0
  JUCE_USE_XRANDR=1
  JUCE_USE_XINERAMA=1
  JUCE_USE_XCURSOR=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_CHECK_MEMORY_LEAKS=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  # On Linux JUCE's debug switch follows _DEBUG: every unit must agree.
  $<$<CONFIG:Debug>:DEBUG=1> $<$<CONFIG:Debug>:_DEBUG=1> $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_compile_definitions(vyr_juce PUBLIC ${VYR_JUCE_DEFS})
target_include_directories(vyr_juce SYSTEM PUBLIC ${JUCE_MODULES_DIR})
set_target_properties(vyr_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The framework's audio basics (MIDI files), for the command-line host only:
# the plug-ins do not need it.
add_library(vyr_juce_audio_basics STATIC ${JUCE_MODULES_DIR}/juce_audio_basics/juce_audio_basics.cpp)
target_compile_definitions(vyr_juce_audio_basics PUBLIC JUCE_MODULE_AVAILABLE_juce_audio_basics=1)
target_link_libraries(vyr_juce_audio_basics PUBLIC vyr_juce)
set_target_properties(vyr_juce_audio_basics PROPERTIES POSITION_INDEPENDENT_CODE ON)
