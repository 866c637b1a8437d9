# The console and the store, which the Linux host and the launcher of the QEMU host share.

add_library(linux_services STATIC host/linux/console.cpp host/linux/store.cpp)

find_path(LIBEDIT_HEADERS histedit.h NO_CACHE)
find_library(LIBEDIT edit NO_CACHE)
if(LIBEDIT_HEADERS AND LIBEDIT)
    target_sources(linux_services PRIVATE host/linux/terminal_libedit.cpp)
    target_link_libraries(linux_services PRIVATE ${LIBEDIT})
else()
    message(STATUS "libedit is not installed: the prompt will have no cursor keys and no history")
    target_sources(linux_services PRIVATE host/linux/terminal_plain.cpp)
endif()
