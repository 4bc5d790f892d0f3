# HK_SANITIZE=address,undefined or HK_SANITIZE=thread applies to every target of the build.
if(HK_SANITIZE)
    set(_hk_san_flags -fsanitize=${HK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_hk_san_flags})
    add_link_options(${_hk_san_flags})
    if(HK_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC warns that Asio's atomic_thread_fence is not instrumented; Asio's own locking is.
        add_compile_options(-Wno-tsan)
    endif()
endif()
