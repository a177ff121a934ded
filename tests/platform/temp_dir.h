#pragma once
// A new, empty folder of its own under the temporary folder, for one test or one suite. Named
// at random (mkdtemp), so tests running side by side never share one, even where every
// process has the same id (the browser build's processes under node all do).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

inline std::filesystem::path UniqueTempDir(std::string_view prefix) {
    std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (!::mkdtemp(name.data())) return {};
    return name;
}

}  // namespace qm
