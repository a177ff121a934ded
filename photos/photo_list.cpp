/*
 * Turns the text of photos.json into checked entries, stopping at the first thing wrong and
 * returning a message instead of a partial list. Reading from a file only loads the bytes and
 * hands them to the text parser, so both ways in apply the same rules. The parser finds the array,
 * then takes its objects in order and keeps a set of the levels used so far to catch repeats.
 */
#include "photos/photo_list.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace qm {
namespace {

using Entries = Result<std::vector<PhotoListEntry>>;

// The result points into `doc`, so `doc` must outlive it; null means no array was found. When
// "photos" is present but not an array, "levels" is still tried.
const nlohmann::json* EntryList(const nlohmann::json& doc) {
    if (doc.is_array()) return &doc;
    for (const char* key : {"photos", "levels"}) {
        if (doc.is_object() && doc.contains(key) && doc[key].is_array()) return &doc[key];
    }
    return nullptr;
}

std::string Where(size_t index) { return "photos.json, entry " + std::to_string(index) + ": "; }

// Copies the text under `key` when the entry has one; false when it is there but not a text.
bool ReadText(const nlohmann::json& item, const char* key, std::string& out) {
    // A missing key leaves `out` as it was, so the field keeps its empty default. A JSON null
    // counts as present and is refused.
    if (!item.contains(key)) return true;
    if (!item[key].is_string()) return false;
    out = item[key].get<std::string>();
    return true;
}

// What the parser says is wrong with `text` (where, and what it read last), without exceptions.
std::string JsonError(const std::string& text) {
    // Each event returns true to keep the parser going and discards its value; only the error
    // message is kept.
    struct Listener : nlohmann::json_sax<nlohmann::json> {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&,
                         const nlohmann::detail::exception& e) override {
            error = e.what();
            return false;
        }
        std::string error = "malformed";
    } listener;
    nlohmann::json::sax_parse(text, &listener);
    return listener.error;
}

}  // namespace

Entries ParsePhotoList(const std::string& text) {
    // The false turns exceptions off: bad text gives a discarded value, and only then is it parsed
    // again for the message.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return Entries::Fail("photos.json is not valid JSON: " + JsonError(text));
    const nlohmann::json* list = EntryList(doc);
    if (!list) return Entries::Fail("photos.json holds no list of photographs");
    std::vector<PhotoListEntry> out;
    std::set<int> seen;
    for (const nlohmann::json& item : *list) {
        if (!item.is_object() || !item.contains("level") || !item["level"].is_number_integer() ||
            !item.contains("slug") || !item["slug"].is_string()) {
            return Entries::Fail(
                "photos.json: every photograph needs a \"level\" number and a \"slug\"");
        }
        // Counted from 0, and equal to the item's place in the list because each earlier item was
        // pushed or ended the parse.
        const size_t index = out.size();
        PhotoListEntry e;
        // Read as 64 bits so the range is checked before narrowing: 4294967297 is refused here,
        // not cut down to level 1.
        const int64_t level = item["level"].get<int64_t>();
        if (level < 1 || level > 9999 || !seen.insert(static_cast<int>(level)).second) {
            return Entries::Fail("photos.json: level " + std::to_string(level) +
                                 " is out of range or used twice");
        }
        e.level = static_cast<int>(level);
        e.slug = item["slug"].get<std::string>();
        for (auto [key, field] : {std::pair{"photo", &e.photo}, std::pair{"author", &e.author},
                                  std::pair{"license", &e.license}, std::pair{"url", &e.url}}) {
            if (!ReadText(item, key, *field))
                return Entries::Fail(Where(index) + "\"" + key + "\" is not a text");
        }
        if (item.contains("credit")) {
            if (!item["credit"].is_boolean())
                return Entries::Fail(Where(index) + "\"credit\" is not true or false");
            e.credit = item["credit"].get<bool>();
        }
        out.push_back(std::move(e));
    }
    return out;
}

Entries ReadPhotoList(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // An empty file passes: inserting nothing sets the fail bit on `text`, not on `in`, and the
    // parser then reports invalid JSON.
    if (!in || in.bad()) return Entries::Fail("cannot read " + file.string());
    return ParsePhotoList(text.str());
}

}  // namespace qm
