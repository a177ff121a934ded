// The bundle cache and the bundle request, against quillmoss-server started by the test.
#include "platform/bundle/bundle_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/web_request.h"
#include "tests/support/content_fixture.h"
#include "tests/support/test_servers.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace qm::testing;

const Hash128 kA = Hash128::Parse("0123456789abcdef0123456789abcdef");
const Hash128 kB = Hash128::Parse("fedcba9876543210fedcba9876543210");

bool Await(BundleRequest& request) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request.isDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Web::Update();
    }
    return request.isDone();
}

void Touch(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(Hash128, TextFormReadsBackAndAnythingElseIsInvalid) {
    EXPECT_EQ(kA.ToString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(kA.words[0], 0x01234567u);
    EXPECT_EQ(Hash128::Parse("0123456789ABCDEF0123456789ABCDEF"), kA);
    for (const char* bad : {"", "0123456789abcdef0123456789abcde",
                            "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg",
                            " 123456789abcdef0123456789abcdef", "00000000000000000000000000000000"})
        EXPECT_FALSE(Hash128::Parse(bad).isValid()) << bad;
}

TEST(BundleCache, NameOfUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/levels", "levels"},
        {"https://cdn.example.org/content/levels.bundle?v=3#x", "levels"},
        {"http://host/a/b/levels.tar.gz", "levels"},
        {"http://host/", ""},
        {"http://host", ""},
    };
    for (auto [url, name] : cases)
        EXPECT_EQ(BundleCache::BundleNameOfUrl(url), name) << url;
}

TEST(BundleCache, VersionsListedNewestFirstAndAllButOneRemoved) {
    const fs::path root = fs::temp_directory_path() / ("qm-cache-" + std::to_string(getpid()));
    fs::remove_all(root);
    BundleCache cache(root);
    EXPECT_TRUE(cache.GetCachedVersions("levels").empty());
    EXPECT_FALSE(cache.IsVersionCached("levels", kA));

    Touch(cache.VersionFile("levels", kA));
    Touch(cache.VersionFile("levels", kB));
    fs::last_write_time(cache.VersionFile("levels", kA),
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    Touch(cache.PartialFile("levels", kA));  // a download, not a version
    Touch(cache.ETagFile("levels", kA));
    Touch(fs::path(cache.VersionFile("levels", kA).string() + ".verified"));
    Touch(root / "levels" / "notes.txt");
    Touch(root / "levels" / "0123456789ABCDEF0123456789ABCDEF");  // not our spelling
    Touch(cache.VersionFile("other", kA));

    EXPECT_EQ(cache.GetCachedVersions("levels"), (std::vector<Hash128>{kB, kA}));
    EXPECT_TRUE(cache.IsVersionCached("levels", kA));
    EXPECT_FALSE(cache.IsVersionCached("levels", Hash128{}));

    EXPECT_TRUE(cache.ClearOtherCachedVersions("levels", kB));
    EXPECT_EQ(cache.GetCachedVersions("levels"), (std::vector<Hash128>{kB}));
    EXPECT_FALSE(fs::exists(cache.PartialFile("levels", kA)));
    EXPECT_FALSE(fs::exists(cache.ETagFile("levels", kA)));
    EXPECT_FALSE(fs::exists(cache.VersionFile("levels", kA).string() + ".verified"));
    EXPECT_TRUE(fs::exists(root / "levels" / "notes.txt"));  // not ours: kept
    EXPECT_TRUE(cache.IsVersionCached("other", kA));         // another bundle
    fs::remove_all(root);
}

class BundleRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir =
            new fs::path(fs::temp_directory_path() / ("qm-bundlereq-" + std::to_string(getpid())));
        fs::remove_all(*dir);
        v1 = new TestBundle(MakeTestBundle(1));
        v2 = new TestBundle(MakeTestBundle(2, 2));
        Publish(*dir / "serve", *v2);
        server = new ServerProcess(*dir / "serve");
    }
    static void TearDownTestSuite() {
        delete server;
        Web::Shutdown();
        fs::remove_all(*dir);
        delete dir;
        delete v1;
        delete v2;
    }
    void SetUp() override {
        ASSERT_GT(server->Port(), 0);
        ASSERT_FALSE(v2->bytes.empty());
        fs::remove_all(*dir / "cache");
    }
    BundleCache Cache() const { return BundleCache(*dir / "cache"); }
    std::string Url() const { return server->BaseUrl() + "levels"; }
    std::shared_ptr<BundleRequest> Request(Hash128 version) const {
        return BundleRequest::GetAssetBundle(Url(), version, Cache());
    }

    static fs::path* dir;
    static TestBundle* v1;
    static TestBundle* v2;
    static ServerProcess* server;
};
fs::path* BundleRequestTest::dir = nullptr;
TestBundle* BundleRequestTest::v1 = nullptr;
TestBundle* BundleRequestTest::v2 = nullptr;
ServerProcess* BundleRequestTest::server = nullptr;

TEST_F(BundleRequestTest, DownloadedVerifiedCachedThenOpenedWithoutTheServer) {
    const Hash128 version = Hash128::Parse(v2->hash);
    auto request = Request(version);
    EXPECT_FALSE(request->isDone());  // nothing before Send
    request->Send();
    ASSERT_TRUE(Await(*request));
    ASSERT_FALSE(request->Failed()) << request->error();
    EXPECT_FALSE(request->fromCache());
    EXPECT_EQ(request->progress(), 1.0f);
    EXPECT_EQ(request->GetResponseHeader("Content-Length"), std::to_string(v2->bytes.size()));
    auto bundle = request->TakeBundle();
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->Contains("level2"));
    EXPECT_TRUE(Cache().IsVersionCached("levels", version));
    EXPECT_FALSE(fs::exists(Cache().PartialFile("levels", version)));
    EXPECT_FALSE(fs::exists(Cache().ETagFile("levels", version)));

    const int gets = Count(server->Log(), "GET /levels ");
    auto again = Request(version);
    again->Send();
    ASSERT_TRUE(Await(*again));
    ASSERT_FALSE(again->Failed()) << again->error();
    EXPECT_TRUE(again->fromCache());
    EXPECT_FALSE(again->GetResponseHeader("Content-Length"));
    EXPECT_TRUE(again->TakeBundle());
    EXPECT_EQ(Count(server->Log(), "GET /levels "), gets);  // the server was not asked
}

TEST_F(BundleRequestTest, ADownloadThatIsNotTheVersionIsRejectedAndTheOldCopyKept) {
    const Hash128 old = Hash128::Parse(v1->hash);
    WriteBytes(Cache().VersionFile("levels", old), v1->bytes);
    // The server's file is v2, but the manifest (here: the caller) names another version.
    const Hash128 claimed = Hash128::Parse("00112233445566778899aabbccddeeff");
    auto request = Request(claimed);
    request->Send();
    ASSERT_TRUE(Await(*request));
    EXPECT_TRUE(request->Failed());
    EXPECT_EQ(request->error(), "Downloaded bundle does not match its version: expected " +
                                    claimed.ToString() + ", got " + v2->hash);
    EXPECT_FALSE(request->TakeBundle());
    EXPECT_FALSE(Cache().IsVersionCached("levels", claimed));
    EXPECT_FALSE(fs::exists(Cache().PartialFile("levels", claimed)));
    EXPECT_EQ(Cache().GetCachedVersions("levels"), (std::vector<Hash128>{old}));
}

TEST_F(BundleRequestTest, ACutOffDownloadResumesWithOnlyTheRest) {
    const Hash128 version = Hash128::Parse(v2->hash);
    // A first attempt that stopped half-way: what arrived, and the server's entity tag.
    auto head = Web::Head(Url());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!head->isDone() && std::chrono::steady_clock::now() < deadline)
        Web::Update();
    const std::string etag = head->GetResponseHeader("ETag").value_or("");
    ASSERT_FALSE(etag.empty());
    const std::size_t half = v2->bytes.size() / 2;
    WriteBytes(Cache().PartialFile("levels", version),
               std::vector<std::uint8_t>(v2->bytes.begin(), v2->bytes.begin() + long(half)));
    Touch(Cache().ETagFile("levels", version), etag + "\n");

    auto request = Request(version);
    request->Send();
    ASSERT_TRUE(Await(*request));
    ASSERT_FALSE(request->Failed()) << request->error();
    EXPECT_TRUE(request->TakeBundle());
    EXPECT_EQ(request->GetResponseHeader("Content-Length"), std::to_string(v2->bytes.size()));
    EXPECT_NE(server->Log().find("GET /levels 206 " + std::to_string(v2->bytes.size() - half)),
              std::string::npos)
        << server->Log();

    // A stored piece of a file the server no longer has starts over from the beginning.
    fs::remove_all(*dir / "cache");
    WriteBytes(Cache().PartialFile("levels", version), std::vector<std::uint8_t>(half, 7));
    Touch(Cache().ETagFile("levels", version), "\"changed\"\n");
    auto fresh = Request(version);
    fresh->Send();
    ASSERT_TRUE(Await(*fresh));
    ASSERT_FALSE(fresh->Failed()) << fresh->error();
    EXPECT_TRUE(Cache().IsVersionCached("levels", version));
}

TEST_F(BundleRequestTest, FailuresLeaveTheCacheAsItWas) {
    const Hash128 version = Hash128::Parse(v2->hash);
    RawServer cutOff("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nETag: \"cut\"\r\n\r\n" +
                     std::string(1000, 'x'));
    struct Case {
        std::string name, url;
    };
    const Case cases[] = {
        {"server down", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/levels"},
        {"no such file", server->BaseUrl() + "nothing/levels"},
        {"cut off", cutOff.BaseUrl() + "levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = BundleRequest::GetAssetBundle(c.url, version, Cache());
        request->Send();
        ASSERT_TRUE(Await(*request));
        EXPECT_TRUE(request->Failed());
        EXPECT_FALSE(request->error().empty());
        EXPECT_FALSE(request->TakeBundle());
        EXPECT_LT(request->progress(), 1.0f);
        EXPECT_TRUE(Cache().GetCachedVersions("levels").empty());
    }
    // The cut-off one left its piece and tag for the next attempt.
    EXPECT_EQ(fs::file_size(Cache().PartialFile("levels", version)), 1000u);
}

TEST_F(BundleRequestTest, ADamagedCachedCopyIsRemovedSoTheNextStartDownloads) {
    const Hash128 version = Hash128::Parse(v2->hash);
    Touch(Cache().VersionFile("levels", version), "not a bundle");
    auto request = Request(version);
    request->Send();
    ASSERT_TRUE(Await(*request));
    EXPECT_TRUE(request->Failed());
    EXPECT_TRUE(request->fromCache());
    EXPECT_FALSE(Cache().IsVersionCached("levels", version));
}

TEST_F(BundleRequestTest, ACachedCopyIsHashedOnceAndAgainWhenItChanges) {
    // A copy stored by hand (as an older game left it) is hashed at its first open and noted;
    // the next opens trust the note. Once the file changes, even into another whole bundle, the
    // hash is taken again: a copy that is not its version is refused and removed.
    const Hash128 version = Hash128::Parse(v2->hash);
    const fs::path file = Cache().VersionFile("levels", version);
    const fs::path note = file.string() + ".verified";
    WriteBytes(file, v2->bytes);
    for (int open = 0; open < 2; ++open) {
        auto request = Request(version);
        request->Send();
        ASSERT_TRUE(Await(*request));
        EXPECT_FALSE(request->Failed()) << request->error();
        EXPECT_TRUE(request->fromCache());
        EXPECT_TRUE(fs::exists(note));
    }
    WriteBytes(file, v1->bytes);
    auto request = Request(version);
    request->Send();
    ASSERT_TRUE(Await(*request));
    EXPECT_TRUE(request->Failed());
    EXPECT_NE(request->error().find("damaged"), std::string::npos) << request->error();
    EXPECT_FALSE(Cache().IsVersionCached("levels", version));
    EXPECT_FALSE(fs::exists(note));
}

}  // namespace
}  // namespace qm
