/*
 * Exercises a store of typed preferences that lives in memory and is saved to one JSON file. A
 * typical test writes through one PrefsStore, flushes it, and opens a second store on the same
 * path to see what really reached the disk. Damaged files are planted as raw bytes, and
 * Log::Capture shows whether the store reported them. The later tests cover FlushSoon, which hands
 * the state to a writer thread, and kill forked writers at random moments to show that the file
 * stays whole. The last test covers the process-wide Prefs front end.
 */
#include "platform/base/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "platform/base/bit_cast.h"
#include "platform/base/log.h"
#include "tests/platform/browser_skip.h"
#include "tests/platform/temp_dir.h"

namespace qm {
namespace {
namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class PrefsTest : public ::testing::Test {
protected:
    // Removing before creating leaves an empty folder whether or not the path already existed.
    // Echo is turned off because many tests provoke warnings and errors on purpose.
    void SetUp() override {
        dir_ = qm::UniqueTempDir(std::string("qm-prefs-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 "-");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::SetEcho(false);
    }
    void TearDown() override {
        Log::SetEcho(true);
        // Deleting entries needs write and search permission on the folder, so the owner's rights
        // are set before the removal.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    fs::path File() const { return dir_ / "prefs.json"; }
    // Writes past the store, to plant a file it did not make. The stream is a temporary that
    // closes at the end of the statement, so the bytes are in the file before the next line opens
    // it. The parent folder must already exist.
    void WriteRaw(const fs::path& p, std::string_view bytes) const {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Lists only the top level of the folder, subfolders included. Directory iteration has no
    // fixed order, so the names are sorted to make comparisons stable.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

// One key holds one value of one type. Reading it as another type acts like a missing key and
// gives zero or the empty string, unless the caller passes a default.
TEST_F(PrefsTest, TypesStayApartAndMissingReadsEmpty) {
    PrefsStore store;
    EXPECT_EQ(store.GetInt("none"), 0);
    EXPECT_EQ(store.GetFloat("none"), 0.0f);
    EXPECT_EQ(store.GetString("none"), "");
    EXPECT_EQ(store.GetInt("none", 7), 7);

    store.SetInt("k", 5);
    EXPECT_EQ(store.GetInt("k"), 5);
    EXPECT_EQ(store.GetFloat("k"), 0.0f);  // an int is not read as a float
    EXPECT_EQ(store.GetString("k"), "");
    store.SetString("k", "5");  // replacing changes the type
    EXPECT_EQ(store.GetInt("k"), 0);
    EXPECT_EQ(store.GetString("k"), "5");

    EXPECT_TRUE(store.HasKey("k"));
    store.DeleteKey("k");
    EXPECT_FALSE(store.HasKey("k"));
    store.SetFloat("f", 1.5f);
    store.DeleteAll();
    EXPECT_TRUE(store.All().empty());
}

TEST_F(PrefsTest, ReopenReadsExactlyWhatWasFlushed) {
    const float floats[] = {0.1f,
                            -0.0f,
                            1e-45f,  // smallest subnormal
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            qm::BitCast<float>(0x7fc12345u)};  // NaN with a payload
    // The text with a NUL needs its explicit length of 12; without it the string would end at the
    // NUL, after the four characters before it.
    const std::string texts[] = {"",
                                 "plain",
                                 "quotes \" and \\ backslash",
                                 "line\nbreak\ttab\r",
                                 "\x01\x1f control",
                                 "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8c\xbf",
                                 "\xff\xfe not UTF-8 \xc3",
                                 std::string("nul \0 inside", 12),
                                 "{\"int\": 3}"};
    {
        // The inner block destroys this store before the file is opened again, so the values
        // checked below can only come from the disk.
        PrefsStore store(File());
        store.SetInt("min", std::numeric_limits<int>::min());
        store.SetInt("max", std::numeric_limits<int>::max());
        for (size_t i = 0; i < std::size(floats); ++i)
            store.SetFloat("f" + std::to_string(i), floats[i]);
        for (size_t i = 0; i < std::size(texts); ++i)
            store.SetString("t" + std::to_string(i), texts[i]);
        store.SetString("key with \"quotes\"\n", "v");
        EXPECT_TRUE(store.Dirty());
        store.Flush();
        EXPECT_FALSE(store.Dirty());
    }
    // Capturing starts before the file is opened, so a complaint made while loading would be
    // caught.
    Log::Capture log;
    PrefsStore store(File());
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(store.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(store.GetInt("max"), std::numeric_limits<int>::max());
    for (size_t i = 0; i < std::size(floats); ++i) {
        SCOPED_TRACE(i);
        // Compares bits, not values: a NaN is unequal even to itself, and -0.0 equals 0.0, so a
        // plain comparison would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(qm::BitCast<uint32_t>(store.GetFloat("f" + std::to_string(i))),
                  qm::BitCast<uint32_t>(floats[i]));
    }
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(store.GetString("t" + std::to_string(i)), texts[i]) << i;
    EXPECT_EQ(store.GetString("key with \"quotes\"\n"), "v");
    // Two ints, 8 floats, 9 texts and the quoted key make 20 entries, so nothing was dropped,
    // merged or added on the way.
    EXPECT_EQ(store.All().size(), 2 + std::size(floats) + std::size(texts) + 1);
}

TEST_F(PrefsTest, FlushWritesOnlyWhenDirty) {
    PrefsStore store(File());
    store.Flush();
    EXPECT_FALSE(fs::exists(File()));  // nothing set: no file
    store.SetInt("a", 1);
    store.Flush();
    ASSERT_TRUE(fs::exists(File()));
    // Replace the file behind the store's back: an unchanged store must not write again.
    WriteRaw(File(), "{\"a\": {\"int\": 2}}");
    // The 2 planted from outside survives only if this call writes nothing; a write would bring
    // back the store's own 1.
    store.Flush();
    EXPECT_EQ(PrefsStore(File()).GetInt("a"), 2);
    store.DeleteKey("missing");  // deleting nothing changes nothing
    EXPECT_FALSE(store.Dirty());
    // A real change makes the store dirty again, and its write replaces the outside edit with 3.
    store.SetInt("a", 3);
    store.Flush();
    EXPECT_EQ(PrefsStore(File()).GetInt("a"), 3);
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs.json"});  // no temporaries left
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndLogged) {
    using namespace std::string_literals;
    // One bad entry condemns the whole file: the text cut short has a complete "a" before the
    // damage, yet the store must come up empty. 4294967296 is 2^32 and does not fit an int, and
    // 1e300 is beyond the largest float, about 3.4e38. The s suffix keeps the bytes after an
    // embedded NUL, which a plain literal would lose.
    const std::string contents[] = {
        "garbage \x01\x02",
        "{\"a\": {\"int\": 1}, \"b\": {\"te",  // cut short
        "", "[1, 2, 3]", "{\"a\": 5}", "{\"a\": {\"int\": \"five\"}}", "{\"a\": {\"int\": 1.5}}",
        "{\"a\": {\"int\": 4294967296}}", "{\"a\": {\"float\": 1e300}}", "{\"a\": {\"text\": 3}}",
        "{\"a\": {\"blob\": \"x\"}}", "{\"a\": {\"int\": 1, \"text\": \"x\"}}",
        "{\"a\": {\"text_hex\": \"zz\"}}",
        // Valid JSON, then a NUL byte and more: the tail must not be lost unseen.
        "{\"a\": {\"int\": 1}}\0{\"b\": {\"int\": 2}}"s, "{\"a\": {\"int\": 1}}\0"s,
        "{\"a\": {\"text\": [[[[[[[[[[1]]]]]]]]]]}}",  // nested too deep
    };
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(bytes);
        // Each case starts in an empty folder, so the single name found below belongs to this
        // case.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteRaw(File(), bytes);
        Log::Capture log;
        PrefsStore store(File());
        EXPECT_TRUE(store.All().empty());
        const auto names = Names();
        ASSERT_EQ(names.size(), 1u);
        // A reverse search limited to position 0 can match only there, so a result of 0 means the
        // name starts with this prefix.
        ASSERT_EQ(names[0].rfind("prefs.json.corrupt-", 0), 0u);
        std::ifstream kept(dir_ / names[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);
        // This must be an ASSERT: the lines below index the first entry, which has to exist.
        ASSERT_EQ(log.Count(LogLevel::Warning), 1);
        EXPECT_NE(log.Entries()[0].text.find(names[0]), std::string::npos);
        EXPECT_NE(log.Entries()[0].text.find(File().string()), std::string::npos);
        // The game carries on and saves afresh.
        store.SetInt("a", 9);
        store.Flush();
        EXPECT_EQ(PrefsStore(File()).GetInt("a"), 9);
    }
}

// Each case plants a hostile file, then expects an empty store, one warning with the exact reason
// in parentheses, and the file moved aside at its full size.
TEST_F(PrefsTest, HugeOrDeepFilesAreRefusedBeforeTheyAreRead) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    const Case cases[] = {
        {"10 MB of [", [&](const fs::path& p) { WriteRaw(p, std::string(10 << 20, '[')); },
         "nested deeper than 8 levels"},
        {"an object nested 10 MB deep",
         [&](const fs::path& p) {
             // The objects are opened 1 << 20 times and never closed, so the depth limit has to
             // stop the reading long before the end of the text.
             std::string text;
             for (int i = 0; i < 1 << 20; ++i)
                 text += "{\"a\":";
             WriteRaw(p, text);
         },
         "nested deeper than 8 levels"},
        {"a file over 64 MB",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "{}";
             // This makes 67108865 bytes, one more than the limit named in the expected message.
             fs::resize_file(p, (64u << 20) + 1);  // sparse: cheap to make
         },
         "larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(File());
        // Taken before the store is opened, because opening moves the file to another name.
        const auto size = fs::file_size(File());
        Log::Capture log;
        PrefsStore store(File());
        EXPECT_TRUE(store.All().empty());
        ASSERT_EQ(log.Count(LogLevel::Warning), 1);
        EXPECT_NE(log.Entries()[0].text.find("(" + c.error + ")"), std::string::npos)
            << log.Entries()[0].text;
        const auto names = Names();
        ASSERT_EQ(names.size(), 1u);
        ASSERT_EQ(names[0].rfind("prefs.json.corrupt-", 0), 0u);
        EXPECT_EQ(fs::file_size(dir_ / names[0]), size);  // kept whole
    }
}

TEST_F(PrefsTest, SecondCorruptFileDoesNotReplaceTheFirstKeptOne) {
    WriteRaw(File(), "first bad");
    // The braces matter: with parentheses this statement would declare a function called File and
    // open no store. The temporary store moves the bad file aside in its constructor, which frees
    // the path for the next one.
    PrefsStore{File()};
    WriteRaw(File(), "second bad");
    PrefsStore{File()};
    WriteRaw(File(), "third bad");
    PrefsStore{File()};
    std::vector<std::string> kept;
    // Compares what the kept files contain, not their names, since the part after the prefix is
    // the store's own choice.
    for (const auto& name : Names()) {
        std::ifstream in(dir_ / name, std::ios::binary);
        kept.push_back(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first bad", "second bad", "third bad"}));
}

TEST_F(PrefsTest, DirectoryInPlaceOfTheFileIsKeptAside) {
    fs::create_directories(File() / "inner");
    WriteRaw(File() / "inner" / "keep.txt", "mine");
    Log::Capture log;
    PrefsStore store(File());
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    const auto names = Names();
    ASSERT_EQ(names.size(), 1u);
    // The directory is renamed as a whole, so what lay inside it is still there under the new
    // name, and the path is free for a real file.
    EXPECT_TRUE(fs::exists(dir_ / names[0] / "inner" / "keep.txt"));
    store.SetString("s", "x");
    store.Flush();
    EXPECT_EQ(PrefsStore(File()).GetString("s"), "x");
}

TEST_F(PrefsTest, BadFileThatCannotBeMovedAsideIsNeverOverwritten) {
    // A name so long that no longer name beside it is allowed: the rename aside fails.
    const fs::path file = dir_ / std::string(240, 'p');
    WriteRaw(file, "not json");
    Log::Capture log;
    PrefsStore store(file);
    // This is an error and not the usual warning, because the bad file stays in place and the
    // store cannot save to that path.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_NE(log.Entries().at(0).text.find(file.string()), std::string::npos);
    store.SetInt("a", 1);
    // The flush must leave the file alone even though the store holds a change; the old bytes are
    // the only copy of what was there.
    store.Flush();
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not json");
}

TEST_F(PrefsTest, FailedWriteIsLoggedOnceAndRetried) {
    // A regular file stands where the parent folder is needed, so neither the folder nor the
    // preferences file can be created until it is removed.
    const fs::path blocker = dir_ / "data";
    WriteRaw(blocker, "a file where the data folder should be");
    PrefsStore store(blocker / "prefs.json");
    Log::Capture log;
    store.SetInt("a", 1);
    store.Flush();
    // The second attempt fails for the same reason but must not log again, or a game that flushes
    // often would flood the log.
    store.Flush();
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(store.Dirty());
    fs::remove(blocker);
    // The change was kept through both failures, so this call needs no new Set. It also creates
    // the data folder, which nothing else here does.
    store.Flush();
    EXPECT_FALSE(store.Dirty());
    EXPECT_EQ(PrefsStore(blocker / "prefs.json").GetInt("a"), 1);
}

// The payload of state i: large enough that a write takes a while, and checkable.
std::string Payload(int i) {
    std::string s = "state " + std::to_string(i) + ":";
    // Each piece depends on both i and the length so far, so a text mixed from two states shows up
    // in a comparison. For i = 1 the opening has 8 characters, and the first piece is 7919 + 8 =
    // 7927.
    while (s.size() < 200'000)
        s += std::to_string(i * 7919 + static_cast<int>(s.size()));
    return s;
}

TEST_F(PrefsTest, WriterKilledAtRandomMomentsNeverLeavesATornFile) {
    QM_SKIP_WITHOUT_PROCESSES();
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // State 0 is on disk before the first kill, so every round has something to keep intact
    // however slowly a loaded machine lets the writer start.
    {
        PrefsStore first(File());
        first.SetInt("n", 0);
        first.SetString("payload", Payload(0));
        first.SetFloat("half", 0.0f);
        first.Flush();
    }
    int lastSeen = 0;
    for (int round = 0; round < 40; ++round) {
        // Numbers only ever grow across rounds, which lets the check below tell a lost state from
        // a newer one.
        const int start = lastSeen + 1;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child never leaves this loop by itself, so it cannot run on into the rest of the
        // test; only the kill ends it.
        if (pid == 0) {
            PrefsStore store(File());
            for (int i = start;; ++i) {
                store.SetInt("n", i);
                store.SetString("payload", Payload(i));
                store.SetFloat("half", static_cast<float>(i) / 2);
                store.Flush();
            }
        }
        // The wait is anything up to 29999 microseconds, so the kill can land before the first
        // write, inside one or between two.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30'000));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting makes sure the writer is gone before the parent opens the same file, and reaps
        // it.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        Log::Capture log;
        PrefsStore store(File());
        // The message is evaluated only when the assertion fails, and then there is at least one
        // entry to index.
        ASSERT_TRUE(log.Entries().empty()) << log.Entries()[0].text;
        ASSERT_TRUE(fs::exists(File())) << "the file vanished after round " << round;
        const int n = store.GetInt("n");
        ASSERT_GE(n, lastSeen);  // the same state or a later one
        // The number, the text and the half must all belong to the same state: n = 7 needs the
        // payload of 7 and 3.5. A file mixed from two flushes would fail here.
        ASSERT_EQ(store.GetString("payload"), Payload(n));
        ASSERT_EQ(store.GetFloat("half"), static_cast<float>(n) / 2);
        lastSeen = n;
    }
    // Temporaries of killed writers are cleared on the next open.
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsTest, FrameFlushHandsOverAndAnExplicitFlushIsOnDiskWhenItReturns) {
    PrefsStore store(File());
    store.SetInt("a", 1);
    store.FlushSoon();
    EXPECT_FALSE(store.Dirty());  // handed over; the writer thread has it
    store.WaitForWrites();
    EXPECT_EQ(PrefsStore(File()).GetInt("a"), 1);

    // A frame's hand-over still on its way, then a newer state saved explicitly: the file
    // holds the newer one when Flush returns, and the older one never comes after it.
    for (int i = 2; i < 50; ++i) {
        // With i = 2, the value 2 is handed over and 200 is saved explicitly; a late write of the
        // 2 would show as a wrong value on reopening.
        store.SetInt("a", i);
        store.FlushSoon();
        store.SetInt("a", i * 100);
        store.Flush();
        ASSERT_EQ(PrefsStore(File()).GetInt("a"), i * 100);
    }
    store.SetString("last", "x");
    // There is no wait after this, so the store is destroyed while the hand-over may still be
    // under way.
    store.FlushSoon();
}

TEST_F(PrefsTest, FailedBackgroundWriteIsLoggedOnceAndRetried) {
    const fs::path blocker = dir_ / "data";
    WriteRaw(blocker, "a file where the data folder should be");
    PrefsStore store(blocker / "prefs.json");
    Log::Capture log;
    store.SetInt("a", 1);
    // Without the wait, several hand-overs could pass before the first failure was known, and the
    // loop would not prove that repeated failures are logged once.
    for (int frame = 0; frame < 3; ++frame) {
        store.FlushSoon();
        store.WaitForWrites();  // the frames of a slow game: each sees the last write's end
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(store.Dirty());  // the next frame tries again
    fs::remove(blocker);
    store.FlushSoon();
    store.WaitForWrites();
    EXPECT_FALSE(store.Dirty());
    EXPECT_EQ(PrefsStore(blocker / "prefs.json").GetInt("a"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// Frames hand states to the writer thread and every tenth is saved explicitly; killed at any
// moment, the file is whole and at least as new as the last explicit save that returned.
TEST_F(PrefsTest, KilledWithWritesOffTheFrameThreadKeepsTheLastSave) {
    QM_SKIP_WITHOUT_PROCESSES();
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    {
        PrefsStore first(File());
        first.SetInt("n", 0);
        first.SetString("payload", Payload(0));
        first.Flush();
    }
    int lastSeen = 0;
    for (int round = 0; round < 25; ++round) {
        // The child reports each explicit save through this pipe. What it has written stays
        // readable after it is killed.
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        const int start = lastSeen + 1;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(saved[0]);
            PrefsStore store(File());
            for (int i = start;; ++i) {
                store.SetInt("n", i);
                store.SetString("payload", Payload(i));
                if (i % 10 == 0) {
                    store.Flush();
                    // Sent only after Flush has returned, so a number that arrives stands for a
                    // state already on disk. A kill between the two calls merely makes the parent
                    // expect less. Using _exit ends the child without running the test program's
                    // exit handlers.
                    if (write(saved[1], &i, sizeof i) != sizeof i) _exit(1);
                } else {
                    store.FlushSoon();
                }
            }
        }
        // The parent must close its copy of the write end, or the reading loop below would wait
        // forever for an end of file.
        close(saved[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30'000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        int lastSaved = 0;
        // Reads until the pipe is empty and closed, keeping the last number; it stays 0 if no
        // explicit save was reported.
        for (int i = 0; read(saved[0], &i, sizeof i) == sizeof i;)
            lastSaved = i;
        close(saved[0]);

        Log::Capture log;
        PrefsStore store(File());
        ASSERT_TRUE(log.Entries().empty()) << log.Entries()[0].text;
        const int n = store.GetInt("n");
        // For example, if the child starts at 13, reports 20 and is killed while handing over 24,
        // then 20 or anything later is right, and 19 would be a lost save.
        ASSERT_GE(n, std::max(lastSeen, lastSaved));
        ASSERT_EQ(store.GetString("payload"), Payload(n));
        lastSeen = n;
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsTest, GlobalStoreIsInMemoryUntilInstalled) {
    // The global store is shared by the whole process, so the test first puts it into the
    // in-memory state, which has an empty path.
    Prefs::Install(nullptr);
    Prefs::SetInt("GameMode", 1);
    EXPECT_EQ(Prefs::GetInt("GameMode"), 1);
    EXPECT_TRUE(Prefs::Store().Path().empty());
    Prefs::Install(std::make_unique<PrefsStore>(File()));
    // Installing a store replaces the old one without carrying its values over.
    EXPECT_FALSE(Prefs::HasKey("GameMode"));
    Prefs::SetFloat("StartLevelTime", 90.0f);
    Prefs::Install(nullptr);  // writes what was not flushed yet
    EXPECT_EQ(PrefsStore(File()).GetFloat("StartLevelTime"), 90.0f);
    // Clears the key from the process-wide store, so that a later test in the same process does
    // not find it.
    Prefs::DeleteKey("GameMode");
}

}  // namespace
}  // namespace qm
