/*
 * Makes small level bundles in memory and lays them out as a folder to be served. Levels pass
 * through a temporary folder into a BundleWriter, and that folder is removed before the packing
 * result is looked at, so a failed pack leaves nothing behind either. Publishing writes the
 * bundle's bytes, then a manifest giving their size and hash.
 */
#include "tests/support/content_fixture.h"

#include <fstream>

#include "platform/bundle/bundle_hash.h"
#include "tests/tools/bundle/fixture_levels.h"
#include "tools/bundle/bundle_writer.h"
#include "tools/bundle/level_pack.h"
#include "tools/bundle/manifest.h"

namespace qm::testing {

namespace fs = std::filesystem;

TestBundle MakeTestBundle(int variant, int levels, int width, int height) {
    const fs::path dir = fixture::TempDir("content-fixture");
    // With width 0, variant 1 gives photographs 104 pixels wide and variant 2 gives 112.
    fixture::WriteLevels(dir / "levels", levels, width > 0 ? width : 96 + 8 * variant,
                         height > 0 ? height : 64, 10);
    BundleWriter writer;
    auto packed = PackLevels(dir / "levels", writer);
    fs::remove_all(dir);
    TestBundle bundle;
    // A failed pack returns empty bytes and an empty hash; callers must test for that before
    // publishing.
    if (!packed) return bundle;
    bundle.bytes = writer.Finish();
    bundle.hash = BundleHash(bundle.bytes);
    return bundle;
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteManifest(const fs::path& serveDir, const std::string& text) {
    fs::create_directories(serveDir);
    std::ofstream(serveDir / "levels.manifest", std::ios::binary | std::ios::trunc) << text;
}

void Publish(const fs::path& serveDir, const TestBundle& bundle) {
    WriteBytes(serveDir / "levels", bundle.bytes);
    WriteManifest(serveDir, ManifestText("levels", 1, bundle.bytes.size(), bundle.hash));
}

}  // namespace qm::testing
