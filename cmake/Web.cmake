# The browser build (Emscripten): flags every target shares. The libraries come from
# deps/web (Debian's sources built for wasm), never from Emscripten's ports, which download.
include_guard(GLOBAL)

# Coroutines resume each other by symmetric transfer, which needs real tail calls.
add_compile_options(-mtail-call)
# Its libc++ has coroutines only as the TS header (platform/base/coroutine.h names them in std).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-mtail-call -sALLOW_MEMORY_GROWTH=1 -sSTACK_SIZE=1048576
                 "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=['$autoResumeAudioContext','$dynCall']")

# qm_web_node(TARGET): runs under node with the machine's files (tests, the driver scripts).
function(qm_web_node target)
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1)
endfunction()
