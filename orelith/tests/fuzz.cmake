# The markup loader's fuzz target. Every build replays the committed findings, the seeds and the
# example documents through it as an ordinary test; a build configured with ORELITH_FUZZ (clang)
# also makes the libFuzzer program that scripts/test runs bounded.
set(TNML_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
add_executable(orelith-tnml-fuzz-replay ${TNML_FUZZ_DIR}/tnml-fuzz.cpp ${TNML_FUZZ_DIR}/replay-main.cpp)
target_link_libraries(orelith-tnml-fuzz-replay PRIVATE orelith_core)
add_test(NAME orelith-tnml-fuzz-replay COMMAND orelith-tnml-fuzz-replay ${TNML_FUZZ_DIR}/findings
         ${TNML_FUZZ_DIR}/seeds ${CMAKE_CURRENT_SOURCE_DIR}/../tools/examples)
# Seeds name fonts: fontconfig's own start-up leak is not ours to fix.
set_tests_properties(orelith-tnml-fuzz-replay PROPERTIES LABELS "unit;orelith" TIMEOUT 600
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/unit/dravia/fontconfig-leak.supp")

if(ORELITH_FUZZ)
    add_executable(tnml-fuzz ${TNML_FUZZ_DIR}/tnml-fuzz.cpp)
    target_link_libraries(tnml-fuzz PRIVATE orelith_core)
    target_link_options(tnml-fuzz PRIVATE -fsanitize=fuzzer)
endif()
