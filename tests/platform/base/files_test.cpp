/*
 * Checks file access on the real disk: whole reads with a size limit, reads at an offset, and
 * writes that replace a file completely. Each test works in a fresh folder of its own. Errors come
 * back as values with a text, and the tests compare that text exactly, so rewording a message
 * means changing it here too.
 */
#include "platform/base/files.h"
#include "tests/platform/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace qm {
namespace {
namespace fs = std::filesystem;

class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = qm::UniqueTempDir(std::string("qm-files-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "-");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Directory iteration has no fixed order, so the names are sorted before tests compare them.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(FilesTest, ReadGivesTheBytesOrWhyNot) {
    Files& disk = DiskFiles();
    // The length is given because a plain literal would end at the zero byte.
    std::ofstream(dir_ / "a", std::ios::binary) << std::string("x\0y", 3);
    fs::create_directories(dir_ / "folder");
    // Opening the stream is enough to create the file, with no bytes in it.
    std::ofstream(dir_ / "empty");

    const auto a = disk.Read(dir_ / "a");
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(*a, (Bytes{'x', 0, 'y'}));
    EXPECT_TRUE(disk.Read(dir_ / "empty").ok());
    // The limit is inclusive: 3 bytes pass a limit of 3, and the same file fails a limit of 2
    // below.
    EXPECT_TRUE(disk.Read(dir_ / "a", 3).ok());

    struct Case {
        fs::path path;
        std::uint64_t limit;
        std::string error;
    };
    const Case cases[] = {
        {dir_ / "missing", Files::kAnySize, "No such file or directory"},
        {dir_ / "folder", Files::kAnySize, "not a regular file"},
        {dir_ / "a", 2, "larger than 2 bytes"},
        {{}, Files::kAnySize, "no file named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto read = disk.Read(c.path, c.limit);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.error);
    }
    EXPECT_TRUE(disk.IsFile(dir_ / "a"));
    // A folder exists but is not a file, so the two questions get different answers.
    EXPECT_FALSE(disk.IsFile(dir_ / "folder"));
    EXPECT_TRUE(disk.Exists(dir_ / "folder"));
    EXPECT_FALSE(disk.Exists(dir_ / "missing"));
}

TEST_F(FilesTest, PiecesAtOffsetsAndShortReadsAreErrors) {
    std::ofstream(dir_ / "a", std::ios::binary) << "0123456789";
    auto file = DiskFiles().Open(dir_ / "a");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ((*file)->Size(), 10u);
    Bytes piece(3);
    // Offset 7 plus 3 bytes ends exactly at the size of 10.
    ASSERT_TRUE((*file)->ReadAt(7, piece).ok());
    EXPECT_EQ(std::string(piece.begin(), piece.end()), "789");
    // From offset 8 only two bytes remain. The read fails rather than returning a shorter piece.
    const auto past = (*file)->ReadAt(8, piece);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), "the file ends early");
}

TEST_F(FilesTest, WriteDurableReplacesWholeAndLeavesNoTemporaries) {
    const fs::path file = dir_ / "out";
    ASSERT_TRUE(WriteDurable(file, "first").ok());
    ASSERT_TRUE(WriteDurable(file, std::string("sec\0nd", 6)).ok());
    EXPECT_EQ(*DiskFiles().Read(file), (Bytes{'s', 'e', 'c', 0, 'n', 'd'}));
    // Finding nothing but the target shows that both writes cleared away their temporary files.
    EXPECT_EQ(Names(), std::vector<std::string>{"out"});

    // No folder: an error, and nothing created or left behind.
    const auto failed = WriteDurable(dir_ / "none" / "out", "x");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "No such file or directory");
    EXPECT_EQ(Names(), std::vector<std::string>{"out"});

    // What a killed writer leaves is cleared; files that only look alike are not.
    for (const char* name : {"out.tmp-abc123", "out.tmp-abc1234", "other.tmp-abc123"})
        std::ofstream(dir_ / name) << "x";
    // Only "out.tmp-abc123" goes. The name ending in "abc1234" has one character too many for a
    // temporary of this file, and "other.tmp-abc123" belongs to a different target.
    RemoveStaleTemporaries(file);
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.tmp-abc123", "out", "out.tmp-abc1234"}));
}

}  // namespace
}  // namespace qm
