// bundle --levels DIR --out DIR [--photo-quality Q] [--overlay-quality Q] [--depfile FILE]
//        [--quiet]
// Packs the generated level folders into DIR/levels and writes DIR/levels.manifest. Both files
// are replaced atomically, the bundle first, so a server never hands out a manifest naming a
// bundle that is not there yet.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/level_pack.h"
#include "tools/bundle/manifest.h"

namespace fs = std::filesystem;

namespace {

// Only success or failure of the write comes back, so each caller prints its own message with the
// path.
bool WriteAtomically(const fs::path& path, const void* data, std::size_t size) {
    return qm::WriteDurable(path, {static_cast<const char*>(data), size}).ok();
}

// A Makefile-style dependency list for Ninja: the bundle depends on every file read and on the
// folders (a new or removed level changes them).
std::string Escape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '\\' || c == '#' || c == ':') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// Exit code 2 marks a bad command line; a pack or write that fails returns 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: bundle --levels DIR --out DIR [--photo-quality Q] [--overlay-quality Q]\n"
                 "              [--depfile FILE] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path levels, out, depfile;
    bool quiet = false;
    qm::PackOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value matches only when another argument follows, so a trailing
        // "--levels" falls through to Usage.
        if (arg == "--levels" && i + 1 < argc) {
            levels = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--depfile" && i + 1 < argc) {
            depfile = argv[++i];
        } else if ((arg == "--photo-quality" || arg == "--overlay-quality") && i + 1 < argc) {
            const int quality = std::atoi(argv[++i]);
            // Zero is accepted for the photographs alone, where it means keeping their bytes.
            if (quality < 0 || quality > 100 || (quality == 0 && arg == "--overlay-quality"))
                return Usage();
            (arg == "--photo-quality" ? options.photoQuality : options.overlayQuality) = quality;
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            return Usage();
        }
    }
    if (levels.empty() || out.empty()) return Usage();

    qm::BundleWriter writer;
    auto stats = qm::PackLevels(levels, writer, options);
    if (!stats) {
        std::fprintf(stderr, "bundle: %s\n", stats.error().c_str());
        return 1;
    }
    // The size and hash in the manifest are taken from the very bytes written below, so compute
    // them after Finish and change nothing in between.
    const std::vector<std::uint8_t> bytes = writer.Finish();
    const std::string hash = qm::BundleHash(bytes);
    const std::string manifest = qm::ManifestText("levels", stats->levels, bytes.size(), hash);

    std::error_code ec;
    // The error code keeps this call from throwing. It is not looked at, because a folder that
    // could not be made shows up as a failed write just below.
    fs::create_directories(out, ec);
    // If the bundle cannot be written, the second write is skipped and the manifest already there
    // stays as it was.
    if (!WriteAtomically(out / "levels", bytes.data(), bytes.size()) ||
        !WriteAtomically(out / "levels.manifest", manifest.data(), manifest.size())) {
        std::fprintf(stderr, "bundle: cannot write into %s\n", out.c_str());
        return 1;
    }
    if (!depfile.empty()) {
        // One rule with the bundle as its target; every dependency goes on a continuation line of
        // its own.
        std::string text = Escape(fs::absolute(out / "levels").string()) + ":";
        text += " \\\n  " + Escape(fs::absolute(levels).string());
        for (const auto& input : stats->inputs) {
            const std::string folder = fs::absolute(input.parent_path()).string();
            text += " \\\n  " + Escape(fs::absolute(input).string());
            // A level's folder is added along with its level.json, so it is not repeated for the
            // level's other files.
            if (input.filename() == "level.json") text += " \\\n  " + Escape(folder);
        }
        text += "\n";
        if (!WriteAtomically(depfile, text.data(), text.size())) {
            std::fprintf(stderr, "bundle: cannot write %s\n", depfile.c_str());
            return 1;
        }
    }
    if (!quiet) {
        // The casts make the 64-bit counts match %llu on platforms where their own type is a
        // different one.
        std::printf(
            "bundle: %d levels, %d differences (%d lossless), %llu bytes, hash %s\n"
            "  photographs %llu, previews %llu, differences %llu bytes; colour error where "
            "visible: max %d, mean %.2f\n",
            stats->levels, stats->overlays, stats->overlaysAsPng,
            static_cast<unsigned long long>(bytes.size()), hash.c_str(),
            static_cast<unsigned long long>(stats->photoBytes),
            static_cast<unsigned long long>(stats->previewBytes),
            static_cast<unsigned long long>(stats->overlayBytes), stats->maxColourError,
            stats->meanColourError);
    }
    return 0;
}
