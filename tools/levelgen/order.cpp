/*
 * Assigns new level numbers by difficulty and writes them into the JSON text in place. ParsePhotos
 * turns the text into entries, OrderByDifficulty gives one number per entry in the same order, and
 * RewriteLevels puts those numbers back. Between the first two the caller must fill in each
 * difficulty, which the text does not supply. The link between the steps is position alone, so
 * entries must not be reordered on the way.
 */
#include "tools/levelgen/order.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "photos/photo_list.h"

namespace qm {

std::vector<int> OrderByDifficulty(const std::vector<PhotoEntry>& entries) {
    const int count = static_cast<int>(entries.size());
    std::vector<int> fixed;
    // Reserved numbers beyond the last level are dropped: with 12 entries 1, 4, 9 and 10 remain.
    // They are handed out in list order, so kUncreditedLevels must stay ascending for easier
    // photographs to come first.
    for (int n : kUncreditedLevels) {
        if (n <= count) fixed.push_back(n);
    }
    std::set<int> fixedSet(fixed.begin(), fixed.end());
    std::vector<int> free;
    for (int n = 1; n <= count; ++n) {
        if (!fixedSet.count(n)) free.push_back(n);
    }
    std::vector<size_t> uncredited, credited;
    for (size_t i = 0; i < entries.size(); ++i) {
        (entries[i].credited ? credited : uncredited).push_back(i);
    }
    if (uncredited.size() > fixed.size()) {
        throw std::runtime_error("more photographs without credit than levels reserved for them");
    }
    // Reserved numbers that no uncredited photograph takes go to the credited ones.
    for (size_t k = uncredited.size(); k < fixed.size(); ++k)
        free.push_back(fixed[k]);
    // With two uncredited photographs among 12, `fixed` keeps 1 and 4, while 9 and 10 have joined
    // the end of `free`; hence the sort that follows.
    fixed.resize(uncredited.size());
    std::sort(free.begin(), free.end());

    auto easier = [&](size_t p, size_t q) {
        if (entries[p].difficulty != entries[q].difficulty) {
            return entries[p].difficulty < entries[q].difficulty;
        }
        // The slug settles equal difficulties, so repeated runs give the same order.
        return entries[p].slug < entries[q].slug;
    };
    std::sort(uncredited.begin(), uncredited.end(), easier);
    std::sort(credited.begin(), credited.end(), easier);
    // Both groups hold indexes into `entries`, so each number lands at its photograph's original
    // position.
    std::vector<int> levels(entries.size());
    for (size_t k = 0; k < uncredited.size(); ++k)
        levels[uncredited[k]] = fixed[k];
    for (size_t k = 0; k < credited.size(); ++k)
        levels[credited[k]] = free[k];
    return levels;
}

std::vector<PhotoEntry> ParsePhotos(const std::string& text) {
    const auto photos = ParsePhotoList(text);
    if (!photos) throw std::runtime_error(photos.error());
    std::vector<PhotoEntry> out;
    for (const PhotoListEntry& photo : *photos) {
        PhotoEntry e;
        e.level = photo.level;
        e.slug = photo.slug;
        e.credited = photo.credit;
        out.push_back(std::move(e));
    }
    return out;
}

std::string RewriteLevels(const std::string& text, const std::vector<int>& levels) {
    const std::vector<PhotoEntry> entries = ParsePhotos(text);
    if (levels.size() != entries.size()) throw std::runtime_error("one level number per entry");
    // Each entry's "level" key, in the order the entries appear; another key named "level"
    // (nested deeper, or inside a text) breaks the match with the entries and is refused.
    const std::string key = "\"level\"";
    std::string out;
    size_t k = 0, last = 0, at = 0;
    auto refuse = [] {
        return std::runtime_error("photos.json: cannot match its \"level\" fields to entries");
    };
    while ((at = text.find(key, at)) != std::string::npos) {
        size_t p = at + key.size();
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        // Without a colon the match is a text value rather than a key, so it is passed over.
        if (p >= text.size() || text[p] != ':') {
            at = p;
            continue;
        }
        ++p;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        const size_t digits = p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p;
        // Comparing the number with the parsed entry catches keys that do not belong to it. A
        // negative or quoted number has no digits here and is refused too; the test of k must come
        // before entries[k] is read.
        if (p == digits || k >= entries.size() ||
            std::stoi(text.substr(digits, p - digits)) != entries[k].level) {
            throw refuse();
        }
        // Copies everything since the previous number, then the new one: `"level": 12,` given 3
        // becomes `"level": 3,` with its spacing kept.
        out.append(text, last, digits - last);
        out += std::to_string(levels[k]);
        last = p;
        at = p;
        ++k;
    }
    // Fewer keys than entries means that some level was never replaced.
    if (k != entries.size()) throw refuse();
    out.append(text, last, std::string::npos);
    return out;
}

}  // namespace qm
