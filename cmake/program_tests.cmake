# The tests that start this tree's programs or images: one for each transcript and each document, and those
# of the host.

function(add_python_test name script)
    add_test(NAME ${name} COMMAND python3 ${script} ${PROJECT_BINARY_DIR} ${ARGN}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

file(GLOB transcripts CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} tests/*/*.transcript docs/*.md README.md)
foreach(transcript IN LISTS transcripts)
    string(REGEX REPLACE "^tests/|\\.transcript$" "" name ${transcript})
    add_python_test(${name} tests/play.py ${transcript})
endforeach()

add_python_test(hosts tests/hosts_test.py)
