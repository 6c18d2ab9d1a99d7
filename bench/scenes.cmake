# The benchmark scenes as a library of their own: the benchmark, the instruction
# counter's driver and the golden test all run the same scene code, and the reference
# step that the benchmark times and tests/test_reference_step.cpp checks the game's against.
if(NOT TARGET grittle_scenes)
  add_library(grittle_scenes STATIC ${PROJECT_SOURCE_DIR}/bench/scenes.cpp ${PROJECT_SOURCE_DIR}/bench/reference-step.cpp)
  target_include_directories(grittle_scenes PUBLIC ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(grittle_scenes PUBLIC grittle_core)
endif()
