#include "platform/base/assets.h"

#include <system_error>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/base/engine.h"
#include "platform/base/files.h"

namespace qm::Assets {
namespace {
struct AssetsRoot {
    std::filesystem::path root = DefaultRoot();
};
std::filesystem::path& RootPath() { return Engine::Current().Get<AssetsRoot>().root; }

#ifdef __EMSCRIPTEN__
// Under node, the folder of the program's .js file; in a page "/", where its files are mounted.
EM_JS(void, ScriptFolder, (char* out, int size), {
    var folder =
        typeof process == 'object' && typeof scriptDirectory == 'string' ? scriptDirectory : '/';
    stringToUTF8(folder, out, size);
});
#endif

// The folder of the running program (a browser build's files are mounted at "/").
std::filesystem::path ProgramFolder() {
#ifdef __EMSCRIPTEN__
    char folder[4096];
    ScriptFolder(folder, sizeof folder);
    return folder;
#endif
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) return std::filesystem::current_path(ec);
    return program.parent_path();
}

// A relative path that stays below its base: no root, no "..", no empty name.
bool StaysInside(const std::filesystem::path& p) {
    if (p.empty() || p.has_root_path()) return false;
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}
}  // namespace

std::optional<std::filesystem::path> FindRoot(const std::filesystem::path& programFolder) {
    for (std::filesystem::path folder = programFolder;; folder = folder.parent_path()) {
        if (Files::Current().IsFile(folder / "assets" / "BuildScenes.json"))
            return folder / "assets";
        if (folder.empty() || folder == folder.parent_path()) return std::nullopt;
    }
}

std::filesystem::path DefaultRoot() {
    // Searched once: the program does not move while it runs.
    static const std::filesystem::path root = [] {
        const std::filesystem::path program = ProgramFolder();
        return FindRoot(program).value_or(program / "assets");
    }();
    return root;
}

const std::filesystem::path& Root() { return RootPath(); }
void SetRoot(std::filesystem::path root) { RootPath() = std::move(root); }

std::optional<std::filesystem::path> Resolve(std::string_view path,
                                             std::initializer_list<std::string_view> extensions) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::filesystem::path relative(path);
    if (!StaysInside(relative)) return std::nullopt;
    auto tryOne = [&](std::string_view extension) -> std::optional<std::filesystem::path> {
        std::filesystem::path candidate = Root() / relative;
        candidate += std::string(extension);
        if (Files::Current().IsFile(candidate)) return candidate;
        return std::nullopt;
    };
    if (extensions.size() == 0) return tryOne("");
    for (std::string_view extension : extensions)
        if (auto found = tryOne(extension)) return found;
    return std::nullopt;
}
}  // namespace qm::Assets
