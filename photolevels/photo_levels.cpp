/*
 * Keeps the player-made levels: their names, their records on disk and the hand-over of one to the
 * game scene. List scans the folder for bundles and joins each with its record, taken from State's
 * map when the level was made or played this run and parsed from JSON otherwise. Play puts the
 * level in that map and gives the game scene two callbacks that find it again by name, one to
 * reach a record in place and one to save it. A new level goes through NewName, then the making of
 * its bundle, then Add.
 */
#include "photolevels/photo_levels.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "game/own_level.h"
#include "photolevels/maker_api.h"
#include "platform/base/engine.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"
#include "platform/base/system.h"
#include "platform/bundle/bundle.h"
#include "platform/scene/scene_manager.h"

#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace qm::PhotoLevels {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGameScene = "Game/Scenes/Game";
constexpr std::uint64_t kMaxRecordBytes = 64 << 10;
constexpr size_t kMaxNameLength = 40;

LevelProgress FreshRecord(bool hardMode) {
    LevelProgress level =
        GameProgress::CreateNewLevelProgress(hardMode ? 0 : 1, kPhotoLevelNumber, hardMode);
    // Set after creation, so these two values hold whatever CreateNewLevelProgress chose for level
    // 1.
    level.LevelTime = kLevelTime;
    level.LevelStarsToUnlock = 0;
    return level;
}

// Accepts what NewName can produce, so a bundle called Holiday.bundle, with its capital, stays off
// the list. The 8 spare characters are for the suffix: a base of 40 still fits with a dash and
// seven digits behind it.
bool IsName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength + 8 &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

// The levels made or played this run, by name: the game scene changes their records in place.
// Record files are written one after another on a writer thread of their own, so the frame
// never waits for the disk; the run's end waits for the last one.
struct State {
    // A std::map keeps its entries where they are when others are added, so a record pointer
    // handed to the game scene stays valid. std::less<> lets find take a string_view without
    // building a string.
    std::map<std::string, MadeLevel, std::less<>> playing;
#ifndef __EMSCRIPTEN__
    std::thread writer;
    // Joining the last thread is enough, since it has itself joined the one before it, and so on
    // back to the first.
    void Stop() {
        if (writer.joinable()) writer.join();
    }
#endif
};
State& S() { return Engine::Current().Get<State>(); }

// Takes path and text by value because the thread outlives the call. The writer handle is swapped
// without a lock, so calls must not come from two threads at once. A failed write is only logged;
// the caller does not learn of it.
void WriteInBackground(fs::path path, std::string text) {
    auto write = [path = std::move(path), text = std::move(text)] {
        if (auto written = WriteDurable(path, text); !written)
            Log::Error("Cannot save the photo level's record: " + written.error());
    };
#ifdef __EMSCRIPTEN__
    write();  // never reached: the browser build makes no photo levels
#else
    State& s = S();
    // The writes keep their order: each waits for the one before it.
    s.writer = std::thread([before = std::move(s.writer), write = std::move(write)]() mutable {
        // The old handle was moved into this thread before the new one was assigned: assigning
        // over a joinable std::thread would terminate the process.
        if (before.joinable()) before.join();
        write();
    });
#endif
}

// The keys must match those in ReadRecord: one renamed here alone would be read back as missing
// and silently keep its fresh value.
nlohmann::json RecordJson(const LevelProgress& r) {
    return {{"stars", r.LevelStarsCount}, {"played", r.LevelPlayedCount}, {"won", r.LevelWinCount},
            {"lost", r.LevelLoseCount},   {"bestTime", r.LevelBestTime},  {"lastWon", r.GameWin},
            {"lastTime", r.GameTimeLeft}, {"lastStars", r.GameStarsCount}};
}

// Stops at the first bad value, when r may already be partly filled; ParseRecord then drops the
// whole level, so a half-read record is not used.
bool ReadRecord(const nlohmann::json& j, LevelProgress& r) {
    if (!j.is_object()) return false;
    // A missing key passes and leaves the field alone; 2.5 or "2" fails. The range is checked as
    // long long before narrowing, so 3000000000 is refused instead of wrapping.
    auto integer = [&](const char* key, int& out, int low, int high) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_number_integer()) return false;
        const auto v = it->get<long long>();
        if (v < low || v > high) return false;
        out = int(v);
        return true;
    };
    // 1073741824, about half of what a 32-bit int holds, so a counter loaded at the limit can
    // still be raised.
    constexpr int kMany = 1 << 30;
    bool ok = integer("stars", r.LevelStarsCount, -1, 3) &&
              integer("played", r.LevelPlayedCount, 0, kMany) &&
              integer("won", r.LevelWinCount, 0, kMany) &&
              integer("lost", r.LevelLoseCount, 0, kMany) &&
              integer("bestTime", r.LevelBestTime, -kMany, kMany) &&
              integer("lastTime", r.GameTimeLeft, -kMany, kMany) &&
              integer("lastStars", r.GameStarsCount, 0, 3);
    if (auto it = j.find("lastWon"); ok && it != j.end()) {
        if (!it->is_boolean()) return false;
        r.GameWin = it->get<bool>();
    }
    return ok;
}

// The starting point for new levels and for bundles without a record. The order stays 0, which
// List sorts ahead of levels numbered from 1 and Play labels P1.
MadeLevel Fresh(std::string_view name) {
    MadeLevel level;
    level.name = std::string(name);
    level.title = level.name;
    level.story = FreshRecord(false);
    level.hard = FreshRecord(true);
    return level;
}

// The level's record from its file; fresh when there is none. A damaged file is kept aside.
MadeLevel ReadLevel(std::string_view name) {
    const fs::path path = RecordPath(name);
    if (!Files::Current().Exists(path)) return Fresh(name);
    Result<Bytes> bytes = Files::Current().Read(path, kMaxRecordBytes);
    // A failed read and a failed parse end in the same error, so both lead to the renaming below.
    Result<MadeLevel> level =
        bytes ? ParseRecord(name, std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                   bytes->size()))
              : Result<MadeLevel>::Fail(bytes.error());
    if (level) return std::move(level.value());
    Log::Warning("Photo level record is unreadable, kept aside: " + path.filename().string() +
                 ": " + level.error());
    // Renaming keeps the next save from replacing the damaged file. The error code is ignored on
    // purpose: the level starts fresh even if the file cannot be moved.
    std::error_code ec;
    fs::path aside = path;
    aside += ".unreadable";
    fs::rename(path, aside, ec);
    return Fresh(name);
}

}  // namespace

fs::path Folder() { return System::DataDir() / std::string(kFolderName); }
fs::path BundlePath(std::string_view name) { return Folder() / (std::string(name) + ".bundle"); }
fs::path RecordPath(std::string_view name) { return Folder() / (std::string(name) + ".json"); }

std::string RecordText(const MadeLevel& level) {
    nlohmann::json j = {{"title", level.title},
                        {"made", level.made},
                        {"story", RecordJson(level.story)},
                        {"hard", RecordJson(level.hard)}};
    return j.dump(1) + "\n";
}

Result<MadeLevel> ParseRecord(std::string_view name, std::string_view text) {
    using R = Result<MadeLevel>;
    // With exceptions turned off, broken text gives a discarded value instead of a throw.
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return R::Fail("not JSON");
    MadeLevel level = Fresh(name);
    if (auto it = j.find("title"); it != j.end()) {
        if (!it->is_string()) return R::Fail("the title is not a text");
        level.title = it->get<std::string>();
    }
    if (auto it = j.find("made"); it != j.end()) {
        // The limit of 1e9 lets the value fit an int and leaves Add room to count one higher.
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 1e9)
            return R::Fail("the order of making is not a number");
        level.made = it->get<int>();
    }
    // One malformed record fails the whole file, so a bad hard record also resets the story
    // record.
    for (auto [key, record] : {std::pair{"story", &level.story}, std::pair{"hard", &level.hard}}) {
        if (auto it = j.find(key); it != j.end() && !ReadRecord(*it, *record))
            return R::Fail(std::string("the ") + key + " record is malformed");
    }
    return level;
}

std::vector<MadeLevel> List() {
    std::vector<MadeLevel> out;
    std::error_code ec;
    // With an error code given, a folder that does not exist yet gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(Folder(), ec)) {
        const fs::path& p = entry.path();
        if (p.extension() != ".bundle" || !entry.is_regular_file(ec)) continue;
        const std::string name = p.stem().string();
        if (!IsName(name)) continue;
        // The map comes first because the level's file may still be waiting for the writer thread
        // and so be out of date.
        auto playing = S().playing.find(name);
        out.push_back(playing != S().playing.end() ? playing->second : ReadLevel(name));
    }
    // Directory order is unspecified, so levels with equal numbers, such as two without records,
    // are ordered by name.
    std::sort(out.begin(), out.end(), [](const MadeLevel& a, const MadeLevel& b) {
        return a.made != b.made ? a.made < b.made : a.name < b.name;
    });
    return out;
}

Result<std::string> NewName(const fs::path& photo) {
    std::string base;
    // "My Photo (1).jpg" becomes "my-photo-1": each run of other characters gives one dash, none
    // at the start, and the loop below drops a trailing one. A stem without ASCII letters or
    // digits ends up as "photo".
    for (char c : photo.stem().string()) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 128)
            base += char(std::tolower(u));
        else if (!base.empty() && base.back() != '-')
            base += '-';
        if (base.size() >= kMaxNameLength) break;
    }
    while (!base.empty() && base.back() == '-')
        base.pop_back();
    if (base.empty()) base = "photo";
    std::error_code ec;
    fs::create_directories(Folder(), ec);
    if (ec) return Result<std::string>::Fail("cannot create " + Folder().string());
    std::string name = base;
    // A record left without its bundle also counts as taken, so a new level does not inherit old
    // results. Nothing is reserved: the name is free until one of the files exists.
    for (int n = 2;
         Files::Current().Exists(BundlePath(name)) || Files::Current().Exists(RecordPath(name));
         ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

MadeLevel Add(std::string_view name, const fs::path& photo) {
    int made = 0;
    // The new bundle is already in the folder but has no record, so it counts as 0 here. With
    // levels 1, 2 and 5 present the new one gets 6.
    for (const MadeLevel& level : List())
        made = std::max(made, level.made);
    MadeLevel level = Fresh(name);
    level.title = photo.stem().string();
    level.made = made + 1;
    WriteInBackground(RecordPath(name), RecordText(level));
    // Until its file is written, the run knows the level from here.
    S().playing.insert_or_assign(level.name, level);
    return level;
}

Result<void> Play(std::string_view name, bool hardMode) {
    auto bundle = Bundle::Open(BundlePath(name));
    if (!bundle) return Result<void>::Fail("The level cannot be opened: " + bundle.error());
    if (!(*bundle)->FindSprite("level" + std::to_string(kPhotoLevelNumber)))
        return Result<void>::Fail("The level's file holds no photograph.");
    State& s = S();
    auto at = s.playing.find(name);
    // The file is read only when the run does not know the level yet; an entry already in the map
    // may be newer than its file.
    if (at == s.playing.end()) at = s.playing.emplace(std::string(name), ReadLevel(name)).first;
    // The callbacks run after this function has returned, so they hold a copy of the name and look
    // the level up afresh.
    const std::string key = at->first;

    OwnLevel::Chosen chosen;
    chosen.bundle = std::shared_ptr<const Bundle>(std::move(bundle.value()));
    chosen.levelNumber = kPhotoLevelNumber;
    chosen.label = "P" + std::to_string(std::max(1, at->second.made));
    chosen.hardMode = hardMode;
    chosen.record = [key](bool hard) -> LevelProgress* {
        auto it = S().playing.find(key);
        if (it == S().playing.end()) return nullptr;
        return hard ? &it->second.hard : &it->second.story;
    };
    // The text is made here, on the caller's thread, so later changes to the record cannot touch
    // what the writer is saving.
    chosen.save = [key] {
        auto it = S().playing.find(key);
        if (it != S().playing.end()) WriteInBackground(RecordPath(key), RecordText(it->second));
    };
    OwnLevel::Choose(std::move(chosen));
    Prefs::SetFloat("StartLevelTime", kLevelTime);
    SceneManager::LoadScene(kGameScene);
    return {};
}

namespace {
// Set once from the command line before the run starts (see the header).
std::optional<fs::path>& LaunchPhoto() {
    // Held outside State, so it can be set before there is a current Engine.
    static std::optional<fs::path> photo;
    return photo;
}
}  // namespace

void SetLaunchPhoto(fs::path photo) { LaunchPhoto() = std::move(photo); }
std::optional<fs::path> TakeLaunchPhoto() { return std::exchange(LaunchPhoto(), std::nullopt); }

}  // namespace qm::PhotoLevels
