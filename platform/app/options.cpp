/*
 * Reads the command line in one pass from left to right and gives back either filled-in options or
 * the message for the first problem met. Each branch sets a flag or takes the words after it
 * through `next`, which moves the index the loop itself runs on. Values are checked for form only;
 * no path is opened and no scene looked up. The usage text is a separate literal, so a new option
 * needs both a branch in the parser and a line there.
 */
#include "platform/app/options.h"

#include <cctype>

#include <charconv>

namespace qm {
namespace {

// Window sides beyond this are surely a typo, not a monitor.
constexpr int kMaxWindowSide = 16384;

// The whole text must be one number: for "450px" from_chars stops at the p, so `end` falls short
// and the text is refused. Empty text and numbers too big for an int come back as an error code; 0
// and 16385 parse but fail the range.
std::optional<int> ParseSide(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < 1 || value > kMaxWindowSide) return std::nullopt;
    return value;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string_view>& args,
                           std::string_view environmentContentUrl) {
    Options options;
    // Goes in before the loop so that a --content-url on the command line overwrites it.
    options.contentUrl = std::string(environmentContentUrl);
    size_t i = 0;
    // The value after option `name`, or nothing when the command line ends first.
    auto next = [&]() -> std::optional<std::string_view> {
        if (i + 1 >= args.size()) return std::nullopt;
        // Moves the loop's own index, so a value is not read again as an option: for "--scene Cave
        // --help" i goes from 0 to 1 here and the loop then steps to 2. The word is taken as it
        // is, even when it starts with dashes.
        return args[++i];
    };
    auto missing = [](std::string_view name, std::string_view what) {
        return OptionsError{std::string(name) + " needs " + std::string(what)};
    };
    for (; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--script") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "a script FILE");
            options.script = std::filesystem::path(*v);
        } else if (arg == "--data-dir") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "a folder DIR");
            options.dataDir = std::filesystem::path(*v);
        } else if (arg == "--assets") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "a folder DIR");
            options.assetsDir = std::filesystem::path(*v);
        } else if (arg == "--scene") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "a scene NAME");
            options.scene = std::string(*v);
        } else if (arg == "--photo") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "a JPEG or PNG FILE");
            options.photo = std::filesystem::path(*v);
        } else if (arg == "--content-url") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "a URL");
            options.contentUrl = std::string(*v);
        } else if (arg == "--network") {
            auto v = next();
            if (!v || v->empty()) return missing(arg, "none, mobile or wifi");
            std::string type(*v);
            // tolower is undefined for negative values other than EOF, hence the unsigned char.
            // The lowered copy is stored, while the error quotes what was typed.
            for (char& c : type)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (type != "none" && type != "mobile" && type != "wifi")
                return OptionsError{"--network needs none, mobile or wifi, got \"" +
                                    std::string(*v) + "\""};
            options.network = type;
        } else if (arg == "--window") {
            // Two statements, because the width must be taken before the height.
            auto w = next();
            auto h = next();
            if (!w || !h) return missing(arg, "a width and a height (--window 450 975)");
            auto width = ParseSide(*w), height = ParseSide(*h);
            if (!width || !height)
                return OptionsError{"--window needs two whole numbers from 1 to " +
                                    std::to_string(kMaxWindowSide) + ", got \"" + std::string(*w) +
                                    "\" and \"" + std::string(*h) + "\""};
            options.window = std::pair{*width, *height};
        } else {
            // Bare words end here too: there are no positional arguments.
            return OptionsError{"unknown option \"" + std::string(arg) + "\""};
        }
    }
    return options;
}

std::string UsageText() {
    return "usage: quillmoss [options]\n"
           "  --headless           run without a window (software rendering)\n"
           "  --script FILE        replay a script deterministically (1/60 s frames, seeded "
           "random)\n"
           "  --data-dir DIR       keep preferences and caches in DIR\n"
           "  --assets DIR         read scenes, sprites and sounds from DIR\n"
           "  --window W H         window size (default: a portrait phone shape fitting the "
           "desktop)\n"
           "  --scene NAME         start in scene NAME (default: the first scene of the build)\n"
           "  --content-url URL    content server base URL (also $QM_CONTENT_URL)\n"
           "  --network TYPE       connection type the game sees: none, mobile or wifi\n"
           "  --photo FILE         make a level of the JPEG or PNG photograph FILE and play it\n"
           "                       (story mode; the level is kept with the player's own)\n"
           "  --help               show this text\n";
}

}  // namespace qm
