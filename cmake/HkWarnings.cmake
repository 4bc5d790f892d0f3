# Warning set for the project's own targets; third-party headers come in as SYSTEM.
add_library(hk_warnings INTERFACE)
target_compile_options(hk_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(HK_WERROR)
    target_compile_options(hk_warnings INTERFACE -Werror)
endif()
