# HK_SANITIZE=address,undefined or HK_SANITIZE=thread applies to every target of the build.
if(HK_SANITIZE)
    set(_hk_san_flags -fsanitize=${HK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${_hk_san_flags})
    add_link_options(${_hk_san_flags})
endif()
