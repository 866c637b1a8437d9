# The flat images, PROGRAM.bin, and the QEMU host that runs them: the launcher `boot` and its stub.

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -fsyntax-only -include cstdint -x c++ /dev/null
    RESULT_VARIABLE no_32_bit_libraries ERROR_QUIET)
if(no_32_bit_libraries)
    message(FATAL_ERROR "The images need the compiler's 32-bit libraries: tools/install g++-multilib")
endif()

enable_language(ASM)
include(cmake/linux_services.cmake)

# The compiler emits calls of these late, so they stay out of link-time optimisation, and it must not turn
# their own loops into such calls.
add_library(byte_routines OBJECT runtime/image/byte_routines.cpp)
add_library(compiler_hooks OBJECT runtime/image/compiler_hooks.cpp)
foreach(library byte_routines compiler_hooks)
    target_compile_options(${library} PRIVATE -fno-lto -fno-builtin -fno-tree-loop-distribute-patterns)
    target_link_libraries(${library} PRIVATE bare_machine)
endforeach()

# The C++ library's parser of doubles shares its file with the parser of long doubles, whose use of std::pmr
# would bring in static constructors although nothing calls it. Wrapping these names leaves them unresolved,
# which is an error only in code that is kept.
set(unwanted_library_symbols
    _ZNSt3pmr15memory_resourceD2Ev _ZNSt3pmr20get_default_resourceEv _ZTINSt3pmr15memory_resourceE
    _ZSt20__throw_length_errorPKc)
list(TRANSFORM unwanted_library_symbols PREPEND LINKER:--wrap=)

function(add_bare_executable name script)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES SUFFIX .elf LINK_DEPENDS ${PROJECT_SOURCE_DIR}/${script})
    target_link_libraries(${name} PRIVATE bare_machine byte_routines)
    target_link_options(${name} PRIVATE -T ${PROJECT_SOURCE_DIR}/${script})
endfunction()

function(add_program name entry library)
    add_bare_executable(${name} runtime/image/image.ld
        runtime/image/start.S runtime/image/target.cpp ${KORVEL_GLOBAL_NEW})
    target_compile_definitions(${name} PRIVATE KV_PROGRAM_ENTRY=${entry})
    target_link_libraries(${name} PRIVATE compiler_hooks ${library} stdc++ gcc_eh gcc)
    target_link_options(${name} PRIVATE LINKER:--eh-frame-hdr ${unwanted_library_symbols})
    add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${name}.bin
        COMMAND ${CMAKE_OBJCOPY} -O binary ${name}.elf ${name}.bin)
    add_dependencies(${name} boot)
endfunction()

add_bare_executable(stub host/qemu/stub.ld
    host/qemu/boot.S host/qemu/hardware.cpp host/qemu/heap.cpp host/qemu/stub.cpp)
target_compile_options(stub PRIVATE -fno-exceptions -mgeneral-regs-only)

add_executable(boot host/qemu/emulator.cpp host/qemu/launcher.cpp)
target_link_libraries(boot PRIVATE linux_services)
add_dependencies(boot stub)
