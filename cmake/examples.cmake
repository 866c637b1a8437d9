# The programs that the embedding guide shows, built from the guide itself.

set(script ${PROJECT_SOURCE_DIR}/tests/embedding_examples.py)
foreach(program IN LISTS KORVEL_PROGRAMS)
    set(example ${program}_example)
    add_custom_command(OUTPUT ${example}.cpp
        COMMAND python3 ${script} extract ${program} ${example}.cpp
        DEPENDS ${script} ${PROJECT_SOURCE_DIR}/docs/embedding.md)
    add_program(${example} example_entry ${program}_interpreter)
    target_sources(${example} PRIVATE ${example}.cpp)
    add_python_test(${program}/example ${script} run ${program} ${PROJECT_BINARY_DIR})
endforeach()
