# The Linux programs, bin/PROGRAM.

include(cmake/linux_services.cmake)

if(KORVEL_BUILD STREQUAL "release")
    set(heap host/linux/heap_pooled.cpp)
    add_link_options(-static-libstdc++ -static-libgcc)
else()
    set(heap host/linux/heap_plain.cpp)
endif()

function(add_program name entry library)
    add_executable(${name} host/linux/main.cpp host/linux/target.cpp ${heap} ${KORVEL_GLOBAL_NEW})
    target_compile_definitions(${name} PRIVATE KV_PROGRAM_ENTRY=${entry})
    target_link_libraries(${name} PRIVATE ${library} linux_services)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY bin)
endfunction()
