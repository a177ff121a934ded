#pragma once
// The quillmoss command line. Parsing is pure (no side effects) so tests can feed it tables.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

struct Options {
    bool headless = false;                           // no window: the software back end
    std::optional<std::filesystem::path> script;     // replay this script deterministically
    std::optional<std::filesystem::path> dataDir;    // preferences and caches
    std::optional<std::filesystem::path> assetsDir;  // scenes, sprites, sounds, fonts
    std::optional<std::pair<int, int>> window;       // window size in screen points
    std::string scene;                               // start scene by name; empty: build position 0
    std::string contentUrl;  // content server base URL override; empty: the built-in one
    std::string network;     // "none", "mobile" or "wifi": the connection type the game sees
    std::optional<std::filesystem::path> photo;  // make a level of this photograph and play it
    bool help = false;                           // print the usage text and stop
};

// Either the options or a message saying what was wrong with the command line.
struct OptionsError {
    std::string message;
};
using ParsedOptions = std::variant<Options, OptionsError>;

// `args` excludes the program name. `environmentContentUrl` is $QM_CONTENT_URL (or empty);
// --content-url wins over it.
ParsedOptions ParseOptions(const std::vector<std::string_view>& args,
                           std::string_view environmentContentUrl = {});

std::string UsageText();

}  // namespace qm
