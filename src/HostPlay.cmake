# The plug-in class's engine side: the parameter-to-engine mapping, patch
# connections, audio and MIDI, start-up and shut-down with the process-wide
# objects, the sound-map support base and the stand-ins of later parts.
set(VYR_ROOT ${PROJECT_SOURCE_DIR})
target_sources(vyr7391v_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vConnections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetNavigationStandIn.cpp
  ${VYR_ROOT}/midi/MidiNRPNHandler.cpp
  ${VYR_ROOT}/control/ControlMapStandIn.cpp
  ${VYR_ROOT}/gui/SoundMap/SoundMapSupportImpl.cpp
  ${VYR_ROOT}/juce_utilities/JuceInit.cpp)
target_include_directories(vyr7391v_core PUBLIC
  ${VYR_ROOT}/midi ${VYR_ROOT}/control ${VYR_ROOT}/gui/SoundMap ${VYR_ROOT}/juce_utilities)
target_link_libraries(vyr7391v_core PUBLIC vyr_saudio vyr_presettree vyr_juce_thread vyr_paths)
