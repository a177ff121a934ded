#include "photos/photo_list.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace qm {
namespace {

using Entries = Result<std::vector<PhotoListEntry>>;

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
    if (!item.contains(key)) return true;
    if (!item[key].is_string()) return false;
    out = item[key].get<std::string>();
    return true;
}

}  // namespace

Entries ParsePhotoList(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return Entries::Fail(std::string("photos.json is not valid JSON: ") + e.what());
    }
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
        const size_t index = out.size();
        PhotoListEntry e;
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
    if (!in || in.bad()) return Entries::Fail("cannot read " + file.string());
    return ParsePhotoList(text.str());
}

}  // namespace qm
