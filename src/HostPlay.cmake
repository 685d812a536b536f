# The plug-in class's engine side: the parameter-to-engine mapping, patch
# connections, audio and MIDI, start-up and shut-down with the process-wide
# objects, the sound-map support and the stand-ins of later parts.
target_sources(vyr7391v_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vConnections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiHandOff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShownTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vPatchFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vControlMidi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vEditing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vSoundMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestAPIDispatcher.cpp)
target_link_libraries(vyr7391v_core PUBLIC vyr_saudio vyr_presettree vyr_midi vyr_control
  vyr_juce_utilities vyr_paths)
