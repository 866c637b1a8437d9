# The Linux programs, bin/PROGRAM.

include(cmake/linux_services.cmake)

function(add_program name entry library)
    add_executable(${name} host/linux/main.cpp host/linux/target.cpp ${KORVEL_GLOBAL_NEW})
    target_compile_definitions(${name} PRIVATE KV_PROGRAM_ENTRY=${entry})
    target_link_libraries(${name} PRIVATE ${library} linux_services)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY bin)
endfunction()
