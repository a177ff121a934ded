// Writes the field tables of platform/ui/README.md from the components' Describe functions, or
// checks that the README holds what they say:
//   ui_readme --check platform/ui/README.md     exit 1, with the wanted table, when stale
//   ui_readme --write platform/ui/README.md
// A row lists a type's fields in the order it describes them: an enum with the names scenes
// may use, a field whose default is not empty, zero or false with that default in brackets.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/panel.h"
#include "platform/ui/ratio_fitter.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace qm {
namespace {

// Both markers end in a newline and the README is read as raw bytes, so a marker line ending in
// "\r\n" is not found. Tables() writes the same two markers back, which is how a rewritten README
// can be checked or written again.
constexpr std::string_view kBegin = "<!-- fields: written by tests/platform/ui/ui_readme -->\n";
constexpr std::string_view kEnd = "<!-- end of fields -->\n";

// Says which defaults Row leaves without brackets. An object is never empty here, not even {}, and
// 0.0 counts as zero just as 0 does.
bool Empty(const nlohmann::json& j) {
    return j.is_null() || (j.is_boolean() && !j.get<bool>()) || (j.is_number() && j == 0) ||
           (j.is_string() && j.get<std::string>().empty()) || (j.is_array() && j.empty());
}

// Creates a component and reads each field's value through its write function, so the defaults
// shown are those of a fresh object. An enum `type` with names A and B, then a number `size` of
// 1.0, gives "`type` `A`/`B`, `size` [1]".
std::string Row(const TypeInfo& type) {
    std::unique_ptr<Component> sample = type.create();
    std::string row = "| `" + type.name + "` | ";
    if (type.fields.empty()) return row + "none |\n";
    for (size_t i = 0; i < type.fields.size(); ++i) {
        const FieldInfo& f = type.fields[i];
        row += (i ? ", `" : "`") + f.name + "`";
        for (size_t k = 0; k < f.names.size(); ++k)
            row += (k ? "/`" : " `") + f.names[k] + "`";
        // A field with no write function cannot be sampled, so it is listed without a default.
        if (!f.write) continue;
        nlohmann::json value;
        f.write(*sample, value);
        if (Empty(value)) continue;
        if (value.is_string() && !f.names.empty()) continue;  // the enum's names say it
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        if (value.is_number_float() && value.get<double>() == static_cast<int>(value.get<double>()))
            text = std::to_string(static_cast<int>(value.get<double>()));  // 1, not 1.0
        if (value.is_object()) text = "{…}";
        row += " [" + text + "]";
    }
    return row + " |\n";
}

std::string Tables() {
    // The order here is the order of the rows. A type has a row only if it is listed, and --check
    // compares just these.
    const TypeInfo* types[] = {
        &TypeOf<Image>(),       &TypeOf<Text>(),       &TypeOf<Button>(),
        &TypeOf<CanvasGroup>(), &TypeOf<RectMask2D>(), &TypeOf<ScrollRect>(),
        &TypeOf<Slider>(),      &TypeOf<InputField>(), &TypeOf<AspectRatioFitter>(),
        &TypeOf<Panel>()};
    std::string text = std::string(kBegin) + "| type | fields |\n|---|---|\n";
    for (const TypeInfo* type : types)
        text += Row(*type);
    return text + std::string(kEnd);
}

int Run(const std::string& mode, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Catches a file that did not open. An empty one passes and is turned away below for lacking
    // the markers.
    if (!in) {
        std::cerr << "ui_readme: cannot read " << file << "\n";
        return 2;
    }
    std::string readme = buffer.str();
    size_t begin = readme.find(kBegin), end = readme.find(kEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        std::cerr << "ui_readme: " << file << " has no field tables between\n  " << kBegin
                  << "  and " << kEnd;
        return 2;
    }
    const std::string tables = Tables();
    // The slice includes both markers, as the text from Tables() does, so the two can be compared
    // byte for byte.
    const std::string current = readme.substr(begin, end + kEnd.size() - begin);
    if (mode == "--check") {
        if (current == tables) return 0;
        std::cerr << file << " does not say what the components describe; run\n"
                  << "  ui_readme --write " << file << "\nThe tables should read:\n"
                  << tables;
        return 1;
    }
    readme.replace(begin, current.size(), tables);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << readme;
    // Closing flushes the stream, so a write that fails only at the flush is still seen by the
    // test below.
    out.close();
    if (!out) {
        std::cerr << "ui_readme: cannot write " << file << "\n";
        return 2;
    }
    return 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    // Wrong usage exits with 2, as unreadable or unwritable files do, which leaves 1 to mean a
    // stale README.
    if (argc != 3 || (std::string(argv[1]) != "--check" && std::string(argv[1]) != "--write")) {
        std::cerr << "usage: ui_readme --check|--write README.md\n";
        return 2;
    }
    return qm::Run(argv[1], argv[2]);
}
