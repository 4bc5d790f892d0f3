# Warning set for the project's own targets; third-party headers come in as SYSTEM.
add_library(hk_warnings INTERFACE)
target_compile_options(hk_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false overlaps inside std::string at -O3 (Release builds).
    target_compile_options(hk_warnings INTERFACE -Wno-restrict)
endif()
if(HK_WERROR)
    target_compile_options(hk_warnings INTERFACE -Werror)
endif()
