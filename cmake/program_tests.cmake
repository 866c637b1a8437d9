# The tests that start this tree's programs or images: one for each transcript and each document, those of
# the host, and the answers of the benchmark's workloads.

function(add_python_test name)
    add_test(NAME ${name} COMMAND python3 ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

file(GLOB transcripts CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    tests/*/*.transcript docs/*.md README.md)
foreach(transcript IN LISTS transcripts)
    string(REGEX REPLACE "^tests/|\\.transcript$" "" name ${transcript})
    add_python_test(${name} tests/play.py ${PROJECT_BINARY_DIR} ${transcript})
endforeach()

add_python_test(hosts tests/hosts_test.py ${PROJECT_BINARY_DIR})

# Leaks are not looked for: in KorvelLua a local function and the scope that holds it are a cycle.
foreach(program IN LISTS KORVEL_PROGRAMS)
    add_python_test(${program}/workloads bench/run --check ${PROJECT_BINARY_DIR} ${program})
    set_tests_properties(${program}/workloads PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
endforeach()
