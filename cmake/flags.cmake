# Compiler and linker options of each kind of build.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
include_directories(${PROJECT_SOURCE_DIR})

add_compile_options(-Wall -Wextra -Werror -g1 -fno-math-errno -ffp-contract=off)

# The interface block holds function addresses in 32-bit slots, so all code must lie below 4 GiB.
add_compile_options(-fno-pie)
add_link_options(-no-pie)

if(KORVEL_BUILD MATCHES "^(release|image)$")
    add_compile_options(-O2 -DNDEBUG -flto -fno-stack-protector -fcf-protection=none -U_FORTIFY_SOURCE)
    add_link_options(-O2 -flto=auto)
    set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
    set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
elseif(KORVEL_BUILD MATCHES "^(sanitize|fuzz)$")
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
    add_compile_options(-O1 -DKORVEL_CHECKED -fno-omit-frame-pointer ${sanitizers})
    add_link_options(${sanitizers})
else()
    message(FATAL_ERROR "Unknown KORVEL_BUILD: ${KORVEL_BUILD}")
endif()

if(KORVEL_BUILD STREQUAL "fuzz")
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# For code that runs on the bare machine. The image build also makes a Linux program, the launcher.
add_library(bare_machine INTERFACE)
set(machine -m32 -march=i686 -mtune=generic -mno-sse -mno-mmx -mfpmath=387
    -ffunction-sections -fdata-sections)
target_compile_options(bare_machine INTERFACE ${machine} -fno-threadsafe-statics)
target_link_options(bare_machine INTERFACE ${machine} -static -nostdlib
    LINKER:--gc-sections,--build-id=none,--no-warn-rwx-segments)
