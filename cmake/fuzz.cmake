# Fuzz targets for libFuzzer over the code that takes outside input. They need clang:
#   CXX=clang++ cmake -S . -B build-fuzz -DKESTRUNE_FUZZ=ON && cmake --build build-fuzz
# Each target is build-fuzz/fuzz-<name>; fuzz/run.sh runs them over fuzz/corpus/<name>.
option(KESTRUNE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(KESTRUNE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTRUNE_FUZZ needs clang: CXX=clang++ cmake ... -DKESTRUNE_FUZZ=ON")
  endif()
  set(kestrune_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                          -fno-omit-frame-pointer)
  # The program's library built again with coverage instrumentation for the fuzzer.
  add_library(kestrune_fuzz_core STATIC ${kestrune_sources} tests/memory_platform.cc
                                        fuzz/fuzz_platform.cc)
  target_include_directories(kestrune_fuzz_core PUBLIC src ${KESTRUNE_GENERATED_DIR} tests fuzz)
  target_link_libraries(kestrune_fuzz_core PRIVATE kestrune_warnings)
  # Text files in blocks of a few lines: a line end crosses a block boundary every block, a
  # long line spans several, and a short line lies whole in its block, as most lines do in a
  # run. Line store blocks of a few lines: every store opens several blocks. Marks read back
  # in windows of the longest line up to its digit and a rewrite copied in pieces shorter
  # than most lines, so that batches and pieces end between and within the lines of the
  # marks. No room made before the reading for the lines and marks of a full table.
  target_compile_definitions(kestrune_fuzz_core PRIVATE KESTRUNE_TEXT_BLOCK_SIZE=127
                             KESTRUNE_READ_BACK_WINDOW=3001 KESTRUNE_COPY_BLOCK_SIZE=61
                             KESTRUNE_RESERVED_LINES=0
                             PUBLIC KESTRUNE_LINE_BLOCK_SIZE=4096)
  target_compile_options(kestrune_fuzz_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                                    -fno-sanitize-recover=all
                                                    -fno-omit-frame-pointer)
  foreach(target config query codec template description)
    add_executable(fuzz-${target} fuzz/fuzz_${target}.cc)
    target_compile_options(fuzz-${target} PRIVATE ${kestrune_fuzz_flags})
    target_link_options(fuzz-${target} PRIVATE ${kestrune_fuzz_flags})
    target_link_libraries(fuzz-${target} PRIVATE kestrune_fuzz_core kestrune_warnings)
  endforeach()
endif()
