# The programme record and chunk, the parameter table, the conversion curves
# and the parameter texts: pure code with no host or GUI in it, so the tests
# and the fuzz target link it without a plug-in.
add_library(vyr_programme STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ParamProgramme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParameterTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConversionCurves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgrammeChunk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParameterTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFormat.cpp)
target_include_directories(vyr_programme PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vyr_programme PRIVATE vyr_warnings)

# The plug-in class's programme side and the editor object.
target_sources(vyr7391v_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Vyr7391vProgramme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/Vyr7391vEditor.cpp)
target_link_libraries(vyr7391v_core PUBLIC vyr_programme)

# The patch text file of a preset: vocabulary, writer and reader.
add_library(vyr_patchtext STATIC ${CMAKE_CURRENT_LIST_DIR}/PatchText.cpp)
target_include_directories(vyr_patchtext PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vyr_patchtext PUBLIC vyr_programme vyr_presetstore PRIVATE vyr_warnings)
target_link_libraries(vyr7391v_core PUBLIC vyr_patchtext)
