# One libFuzzer program for each tests/fuzz/NAME_fuzzer.cpp, and a test that replays its corpus.

# The harness is not what is being tested, and it reads memory that the sanitizers would guard.
add_library(fuzz_harness OBJECT tests/fuzz/harness.cpp tests/fuzz/run_memory.cpp tests/support/test_host.cpp)
target_compile_options(fuzz_harness PRIVATE -fno-sanitize=all -Wno-missing-field-initializers)

set(layout ${PROJECT_SOURCE_DIR}/tests/fuzz/program.ld)
find_sources(sources tests/fuzz/*_fuzzer.cpp)
foreach(source IN LISTS sources)
    cmake_path(GET source STEM target)
    string(REGEX REPLACE "_fuzzer$" "" name ${target})
    string(REGEX MATCH "^[a-z]+" program ${name})

    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE fuzz_harness ${program}_interpreter)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer -T ${layout})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${layout})
    add_test(NAME corpus/${name} COMMAND ${target} -runs=0 ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
endforeach()

function(expect_finding command finding)
    file(WRITE ${PROJECT_BINARY_DIR}/findings/${command} ${command})
    add_test(NAME harness/${command} COMMAND probe_fuzzer findings/${command})
    set_tests_properties(harness/${command} PROPERTIES PASS_REGULAR_EXPRESSION "finding: ${finding}")
endfunction()
expect_finding(leak "a leak")
expect_finding(exhaust "machine halted")
