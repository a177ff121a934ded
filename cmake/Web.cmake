# The browser build (Emscripten): flags every target shares. The libraries come from
# deps/web (Debian's sources built for wasm), never from Emscripten's ports, which download.
include_guard(GLOBAL)

# Coroutines resume each other by symmetric transfer, which needs real tail calls. Only those:
# clang 14 also turns ordinary calls into tail calls once it may, and some of those free the
# caller's stack while the callee still uses it (seen as a corrupted heap in optimised builds).
add_compile_options(-mtail-call -fno-optimize-sibling-calls)
# Its libc++ has coroutines only as the TS header (platform/base/coroutine.h names them in std).
add_compile_options(-Wno-deprecated-experimental-coroutine)
# SDL's audio resumes the page's audio context from JavaScript helpers that are not linked by
# default (their names start with "$", so they are listed in a file, away from the shell).
add_link_options(-mtail-call -sALLOW_MEMORY_GROWTH=1
                 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/platform/web/library_funcs.json)

# qm_web_node(TARGET): runs under node with the machine's files (tests, the driver scripts).
function(qm_web_node target)
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1)
endfunction()

# What the browser build takes from a desktop build of the same checkout: the content server
# that serves the page in the tests, and the assets with the art made from its sources (the
# tools that make it run on the desktop).
set(QM_HOST_BUILD ${PROJECT_SOURCE_DIR}/build/dev CACHE PATH
    "A desktop build whose quillmoss-server and built assets the browser build uses")
if(EXISTS ${QM_HOST_BUILD}/assets/BuildScenes.json)
    set(qm_web_assets ${QM_HOST_BUILD}/assets)
else()
    set(qm_web_assets ${PROJECT_SOURCE_DIR}/assets)
    message(STATUS "No built assets in ${QM_HOST_BUILD}: the page gets the source assets only")
endif()

# qm_web_page(TARGET): the browser page (index.html and what it loads), the assets preloaded at
# /assets, the data folder kept in the browser's storage (platform/web/pre.js).
function(qm_web_page target)
    set(web ${PROJECT_SOURCE_DIR}/platform/web)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX .html
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page)
    # The assets, links resolved and unused fonts left out (platform/web/page_assets).
    set(copy ${CMAKE_BINARY_DIR}/page-assets)
    set(stamp ${CMAKE_BINARY_DIR}/page-assets.stamp)
    add_custom_target(${target}-assets
        COMMAND ${web}/page_assets ${qm_web_assets} ${copy} ${stamp} BYPRODUCTS ${stamp})
    add_dependencies(${target} ${target}-assets)
    target_link_options(${target} PRIVATE --shell-file ${web}/shell.html --pre-js ${web}/pre.js
                        -lidbfs.js -sFORCE_FILESYSTEM=1 -sMINIFY_HTML=0
                        "SHELL:--preload-file ${copy}@/assets"
                        "SHELL:--exclude-file '*.md'" "SHELL:--exclude-file '*.py'"
                        "-sEXPORTED_RUNTIME_METHODS=[FS]")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/shell.html ${web}/pre.js
                                                              ${stamp})
endfunction()

# The libraries are static: pkg-config's private dependencies are ours to link.
link_directories(${QM_WEB_PREFIX}/lib)
foreach(lib LIBPNG SDL2_IMAGE SDL2_TTF)
    if(TARGET PkgConfig::${lib})
        set_property(TARGET PkgConfig::${lib} APPEND PROPERTY INTERFACE_LINK_LIBRARIES
                     ${${lib}_STATIC_LIBRARIES})
    endif()
endforeach()
