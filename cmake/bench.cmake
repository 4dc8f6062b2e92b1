# Benchmark tools: the working-set generator, the floor that a run is measured against and the
# collect-step timer. Not part of the test run; bench/run.sh builds them in Release and prints
# the measurements.
option(KESTRUNE_BENCH "Build the benchmark tools" OFF)

if(KESTRUNE_BENCH)
  add_library(kestrune_working_set STATIC bench/working_set.cc)
  target_include_directories(kestrune_working_set PUBLIC bench)
  target_link_libraries(kestrune_working_set PRIVATE kestrune_warnings)

  add_executable(kestrune-generate bench/generate.cc)
  target_link_libraries(kestrune-generate PRIVATE kestrune_working_set kestrune_warnings)

  add_executable(kestrune-floor bench/floor.cc)
  target_include_directories(kestrune-floor PRIVATE bench)
  target_link_libraries(kestrune-floor PRIVATE kestrune_core kestrune_warnings)

  add_executable(kestrune-collect-bench bench/collect_bench.cc)
  target_link_libraries(kestrune-collect-bench PRIVATE kestrune_working_set kestrune_core kestrune_warnings)
endif()
