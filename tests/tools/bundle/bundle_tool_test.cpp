// The bundle tool end to end: the manifest's version hash as the game reads it, deterministic
// output, and level folders it must refuse.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/bundle/bundle_hash.h"
#include "tests/tools/bundle/fixture_levels.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the hash needs. A file that cannot be opened
// reads as an empty string, so tests check that the tool succeeded before comparing files.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tool's error output goes to stderr.txt beside the `out` folder, and each run overwrites it.
// The result is the status from std::system, so tests compare it only with 0.
int RunTool(const fs::path& levels, const fs::path& out) {
    const std::string command = std::string(QM_BUNDLE_TOOL) + " --quiet --levels '" +
                                levels.string() + "' --out '" + out.string() + "' 2>" +
                                (out.parent_path() / "stderr.txt").string();
    return std::system(command.c_str());
}

// The game's rule: the sixth line, the text between its first and second colon, trimmed.
std::string HashAsTheGameReadsIt(const std::string& manifest) {
    std::vector<std::string> lines;
    std::stringstream in(manifest);
    for (std::string line; std::getline(in, line, '\n');)
        lines.push_back(line);
    // The sixth line is lines[5]. Too few lines, or a sixth line with nothing after its colon,
    // give an empty string rather than a crash.
    if (lines.size() < 6) return "";
    std::vector<std::string> pieces;
    std::stringstream sixth(lines[5]);
    for (std::string piece; std::getline(sixth, piece, ':');)
        pieces.push_back(piece);
    if (pieces.size() < 2) return "";
    std::string hash = pieces[1];
    const auto first = hash.find_first_not_of(" \t\r");
    // For "X: ab12\r" the second piece is " ab12\r": first is 1, last is 4, and the four
    // characters "ab12" remain.
    const auto last = hash.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : hash.substr(first, last - first + 1);
}

class BundleToolTest : public ::testing::Test {
protected:
    // Runs anew for each test, so a test may change or replace its level folders without touching
    // another's.
    void SetUp() override {
        root = fixture::TempDir("bundle-tool");
        levels = root / "levels";
        fixture::WriteLevels(levels, 3);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root, levels;
};

TEST_F(BundleToolTest, ManifestSixthLineHoldsTheSha256PrefixOfTheBundle) {
    ASSERT_EQ(RunTool(levels, root / "out"), 0) << ReadText(root / "stderr.txt");
    const std::string bundle = ReadText(root / "out" / "levels");
    const std::string manifest = ReadText(root / "out" / "levels.manifest");

    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bundle.data()), bundle.size(), digest);
    // Sixteen bytes make 32 digits, and one more place holds the terminator. Each snprintf writes
    // two digits and a terminator, which the next pair overwrites.
    char expected[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(expected + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(HashAsTheGameReadsIt(manifest), expected) << manifest;
    // What the game computes over a finished download to verify it.
    auto ofFile = BundleHashOfFile(root / "out" / "levels");
    ASSERT_TRUE(ofFile) << ofFile.error();
    EXPECT_EQ(ofFile.value(), expected);
    // A file that is not there must give an error, not the hash of empty input.
    EXPECT_FALSE(BundleHashOfFile(root / "out" / "missing"));
    EXPECT_NE(manifest.find("Levels: 3\n"), std::string::npos);
    EXPECT_NE(manifest.find("Size: " + std::to_string(bundle.size()) + "\n"), std::string::npos);

    auto opened = Bundle::Open(root / "out" / "levels");
    ASSERT_TRUE(opened) << opened.error();
    // WriteLevels gives each level ten differences by default, and level 3 must have them all in
    // the opened bundle.
    EXPECT_EQ((*opened)->SubSprites("level3d").size(), 10u);
    // No temporary file may be left beside the finished bundle after a successful run.
    EXPECT_FALSE(fs::exists(root / "out" / "levels.tmp"));
}

TEST_F(BundleToolTest, SameLevelsGiveTheSameBytesAndAChangedLevelAnotherHash) {
    // Two runs over the same folder, differing only in where they write: a time or an output path
    // stored in either file would break the comparisons below.
    ASSERT_EQ(RunTool(levels, root / "one"), 0);
    ASSERT_EQ(RunTool(levels, root / "two"), 0);
    EXPECT_EQ(ReadText(root / "one" / "levels"), ReadText(root / "two" / "levels"));
    EXPECT_EQ(ReadText(root / "one" / "levels.manifest"),
              ReadText(root / "two" / "levels.manifest"));

    // WriteLevels numbers its levels from 1, so the replacement is made as tmp/001 and then moved
    // into place. The old folder must go first, since a rename cannot replace a folder that has
    // files in it. The tmp folder lies inside `levels`, so it must be gone before the tool runs.
    fixture::WriteLevels(levels / "tmp", 1, 240, 160, 9);  // level 1 with nine differences
    fs::remove_all(levels / "001");
    fs::rename(levels / "tmp" / "001", levels / "001");
    fs::remove_all(levels / "tmp");
    ASSERT_EQ(RunTool(levels, root / "three"), 0);
    EXPECT_NE(HashAsTheGameReadsIt(ReadText(root / "one" / "levels.manifest")),
              HashAsTheGameReadsIt(ReadText(root / "three" / "levels.manifest")));
}

// Each case breaks level 2 in one way; the tool must fail, name the level and write nothing.
TEST_F(BundleToolTest, RefusesBrokenLevelFolders) {
    // The lambdas below capture nothing, which lets them convert to this plain function pointer.
    struct Case {
        const char* what;
        void (*breakLevel)(const fs::path& folder);
    };
    const Case cases[] = {
        {"missing photograph", [](const fs::path& f) { fs::remove(f / "a.jpg"); }},
        {"photograph not JPEG", [](const fs::path& f) { std::ofstream(f / "a.jpg") << "nope"; }},
        {"missing difference image", [](const fs::path& f) { fs::remove(f / "d04.png"); }},
        {"difference of the wrong size",
         [](const fs::path& f) {
             // In level 2, d01.png is 26 x 42 pixels while level.json gives the second difference
             // as 33 x 47, so the copied image no longer fits its rectangle.
             fs::copy_file(f / "d01.png", f / "d02.png", fs::copy_options::overwrite_existing);
         }},
        {"malformed level.json", [](const fs::path& f) { std::ofstream(f / "level.json") << "{"; }},
        {"rectangle outside the photograph",
         [](const fs::path& f) {
             // The rectangle ends at 230 + 20 = 250, past the photograph's width of 240.
             std::ofstream(f / "level.json")
                 << R"({"level":2,"width":240,"height":160,"diffs":[{"n":1,"x":230,"y":0,"w":20,"h":20}]})";
         }},
        {"eleven differences",
         [](const fs::path& f) {
             // All eleven rectangles lie inside the photograph, so their position gives no reason
             // to refuse the level.
             std::string diffs;
             for (int i = 0; i < 11; ++i)
                 diffs += std::string(i ? "," : "") + R"({"n":1,"x":0,"y":0,"w":1,"h":1})";
             std::ofstream(f / "level.json")
                 << R"({"level":2,"width":240,"height":160,"diffs":[)" + diffs + "]}";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path broken = root / "broken";
        // Every case starts from a fresh copy of the good levels, so the damage of one does not
        // carry over to the next.
        fs::remove_all(broken);
        fs::copy(levels, broken, fs::copy_options::recursive);
        c.breakLevel(broken / "002");
        // The cases share this folder and it is not cleared between them: a file written wrongly
        // by one case would make the later ones fail as well.
        const fs::path out = root / "broken-out";
        EXPECT_NE(RunTool(broken, out), 0);
        EXPECT_NE(ReadText(root / "stderr.txt").find("level 002"), std::string::npos)
            << ReadText(root / "stderr.txt");
        EXPECT_FALSE(fs::exists(out / "levels"));
        EXPECT_FALSE(fs::exists(out / "levels.manifest"));
    }
}

}  // namespace
}  // namespace qm
