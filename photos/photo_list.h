#pragma once
// photos.json read from C++ (levelgen and the tests; the build reads it with
// cmake/Photos.cmake): a list of objects, or an object holding the list under "photos" or
// "levels". Every entry has a "level" number of 1 or more that no other entry has, and a
// "slug"; the other keys are optional, but of their type when present.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace qm {

struct PhotoListEntry {
    int level = 0;
    std::string slug;
    std::string photo;  // the cropped image's file name in photos/images/
    std::string author, license, url;
    bool credit = true;  // false: the game shows the empty "wallpaper" row for this level
};

// The entries of photos.json's text, in file order, or what is wrong ("photos.json is not valid
// JSON: ...", "photos.json: level 3 is out of range or used twice", ...).
Result<std::vector<PhotoListEntry>> ParsePhotoList(const std::string& photosJson);
// The same from a file; an unreadable file is an error too.
Result<std::vector<PhotoListEntry>> ReadPhotoList(const std::filesystem::path& file);

}  // namespace qm
