# Every dependency comes from Debian's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# stb: Debian's library holds the implementation; no STB_*_IMPLEMENTATION is defined here.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Drawing, window, input, text and sound output of the engine layer; the immediate-mode GUI's core.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(hk_asio INTERFACE)
target_include_directories(hk_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(hk_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(hk_asio INTERFACE Threads::Threads)

# The Lua engine. The C modules' pkg-config files name -llua5.1, which would make a LuaJIT
# build run PUC Lua: the engine is linked first and the modules by file name.
set(_hk_libdir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
add_library(hk_lua_engine INTERFACE)
if(HK_LUA STREQUAL "luajit")
    pkg_check_modules(LUAJIT REQUIRED luajit)
    target_include_directories(hk_lua_engine SYSTEM INTERFACE ${LUAJIT_INCLUDE_DIRS})
    target_link_libraries(hk_lua_engine INTERFACE ${_hk_libdir}/libluajit-5.1.so)
    target_compile_definitions(hk_lua_engine INTERFACE HK_LUAJIT=1)
elseif(HK_LUA STREQUAL "lua51")
    # The C++ build of PUC Lua unwinds C++ frames on a Lua error instead of longjmp.
    target_include_directories(hk_lua_engine SYSTEM INTERFACE /usr/include/lua5.1)
    target_link_libraries(hk_lua_engine INTERFACE ${_hk_libdir}/liblua5.1-c++.so)
    target_compile_definitions(hk_lua_engine INTERFACE HK_LUAJIT=0)
else()
    message(FATAL_ERROR "HK_LUA must be luajit or lua51, not '${HK_LUA}'")
endif()
add_library(hk_lua_cmodules INTERFACE)
target_link_libraries(hk_lua_cmodules INTERFACE hk_lua_engine
    ${_hk_libdir}/liblua5.1-lpeg.so ${_hk_libdir}/liblua5.1-socket.so
    ${_hk_libdir}/liblua5.1-cjson.so ${_hk_libdir}/liblua5.1-bit32.so)

if(HK_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(HK_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
