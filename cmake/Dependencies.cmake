# Every outside library, from Debian's packages (deps/debian.txt), looked up once and only when
# a product that links it is built (the QM_BUILD_* options).
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Scenes, preferences, levels, manifests, the photograph list.
if(QM_BUILD_GAME OR QM_BUILD_TOOLS OR QM_BUILD_TESTS)
    find_package(nlohmann_json 3.10 REQUIRED)
endif()

# The game: window, rendering, images, text, sound.
if(QM_BUILD_GAME)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
    pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
    pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
    pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
    # Web requests and the connection type (NetworkManager's "metered" flag over the system
    # bus); a browser has its own fetch and knows no system bus.
    if(NOT EMSCRIPTEN)
        pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
        pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
    endif()
endif()

# The content bundle: the game reads it, the tools write it (JPEG, PNG).
if(QM_BUILD_GAME OR QM_BUILD_TOOLS)
    pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
    pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
endif()

# levelgen: photographs → levels.
if(QM_BUILD_TOOLS)
    find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs photo saliency ximgproc objdetect
                 xphoto)
endif()

# quillmoss-server: HTTP by libmicrohttpd; its tests and benchmarks are cpp-httplib clients.
if(QM_BUILD_SERVER)
    pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    # The game-services API: accounts and saves in SQLite or PostgreSQL, passwords and tokens
    # by libsodium.
    pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
    pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
    pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
    find_package(nlohmann_json 3.10 REQUIRED)
endif()

if(QM_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # The bundle tool's tests check the engine's own SHA-256 against OpenSSL's.
    if(QM_BUILD_TOOLS)
        find_package(OpenSSL REQUIRED)
    endif()
endif()

if(QM_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
