# One GoogleTest program, FOLDER_tests, for the runtime and for each interpreter.

find_package(GTest REQUIRED)

add_library(test_host OBJECT tests/support/test_host.cpp host/linux/target.cpp)

foreach(folder runtime ${KORVEL_PROGRAMS})
    find_sources(sources tests/${folder}/*_test.cpp)
    add_executable(${folder}_tests ${sources})
    target_link_libraries(${folder}_tests PRIVATE
        test_host $<TARGET_NAME_IF_EXISTS:${folder}_interpreter> runtime GTest::gmock GTest::gtest_main)
    add_test(NAME unit/${folder} COMMAND ${folder}_tests --gtest_brief=1)
endforeach()
# The file layer is also tried on the Linux host's own store.
target_link_libraries(runtime_tests PRIVATE linux_services)
