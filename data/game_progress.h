#pragma once
// The player's progress: one result record per level and mode, the achievement flags and the
// life counter; the rules computed from them; the text form (compact JSON) and the local store.
//
// The text form, members in this order:
//   {"levelsCount":99,"progress":[{level},...],"achFirstLevelCompleted":false,
//    "achStoreModeCompleted":false,"achHardModeCompleted":false,
//    "achStoreModeCompletedAll":false,"achHardModeCompletedAll":false,"achAllCompleted":false,
//    "life":2}
//   level: {"Id":0,"LevelId":1,"LevelTime":120,"LevelStarsToUnlock":0,"LevelStarsCount":-1,
//           "LevelPlayedCount":0,"LevelWinCount":0,"LevelLoseCount":0,"LevelBestTime":0,
//           "GameWin":false,"GameTimeLeft":0,"GameStarsCount":0,"HardMode":true}
// "LevelTime" is written in the shortest form that reads back to the same float: 120, 90.5.
//
// Reading accepts any JSON number for a numeric member (3.0, 1e2); a fraction given for an
// integer member is dropped (truncation toward zero, 2.9 reads as 2). A number that does not
// fit the member (outside the 32-bit integer range, or beyond the float range for
// "LevelTime"), a value of another JSON type ("life":"2", "progress":{}, null) or text that is
// not JSON makes the whole text unreadable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"

namespace qm {

// One difference of an attempt. Only the level set-up uses it; it is never stored.
struct GameDiff {
    int Diff = 0;  // the difference's number, 1-10
    bool DiffFound = false;
    bool FoundWithHint = false;
    int FoundTime = -1;
    friend bool operator==(const GameDiff&, const GameDiff&) = default;
};

// One level's results in one mode.
struct LevelProgress {
    int Id = 0;                  // the record's index in a new record's array (0-197)
    int LevelId = 0;             // the level, 1-99
    float LevelTime = 0;         // seconds: where the level clock starts
    int LevelStarsToUnlock = 0;  // total stars needed before the level opens
    int LevelStarsCount = 0;     // best star count of a won attempt; -1: never won
    int LevelPlayedCount = 0;    // finished attempts, won or lost
    int LevelWinCount = 0;
    int LevelLoseCount = 0;
    int LevelBestTime = 0;  // the largest rounded clock value at the end of an attempt
    bool GameWin = false;   // the latest finished attempt was won
    int GameTimeLeft = 0;   // rounded clock value at the end of the latest attempt
    int GameStarsCount = 0;
    std::vector<GameDiff> GameDiffs;  // never stored
    bool HardMode = false;
    friend bool operator==(const LevelProgress&, const LevelProgress&) = default;
};

class GameProgress {
public:
    static constexpr int DefaultLife = 2;
    // Preferences key of the stored text form.
    static constexpr std::string_view SaveKey = "quillmoss-game-progress";
    // Stored text that could not be read is kept aside under this key (then "-2" ... "-5"
    // appended) before the next save replaces it, so a damaged save can still be recovered.
    static constexpr std::string_view UnreadableKey = "quillmoss-game-progress-unreadable";
    static constexpr int UnreadableKeyCount = 5;

    // A new record: 99 levels, each in hard mode (index 2(n-1)) then story mode (2(n-1)+1).
    GameProgress();
    // A copy is a record of its own with its own level array; only MergeWith shares one.
    // A moved-from record may only be assigned to or destroyed.
    GameProgress(const GameProgress& other);
    GameProgress& operator=(const GameProgress& other);
    GameProgress(GameProgress&&) = default;
    GameProgress& operator=(GameProgress&&) = default;
    ~GameProgress() = default;

    int levelsCount = 99;
    // Never null. Shared with another record only after MergeWith.
    std::shared_ptr<std::vector<LevelProgress>> progress;
    bool achFirstLevelCompleted = false;
    bool achStoreModeCompleted = false;
    bool achHardModeCompleted = false;
    bool achStoreModeCompletedAll = false;
    bool achHardModeCompletedAll = false;
    bool achAllCompleted = false;
    int life = DefaultLife;

    static LevelProgress CreateNewLevelProgress(int id, int levelId, bool hardMode);
    // Stars needed to open a level: 15 for every full group of six levels before it.
    static int StartToUnlock(int levelId);

    // The first record for (level, mode) in array order; null for a level outside
    // 1..levelsCount or when the array holds no such record. Change it in place.
    LevelProgress* GetLevelProgress(int level, bool hardMode);
    const LevelProgress* GetLevelProgress(int level, bool hardMode) const;
    // A level without a record is locked.
    bool IsLevelUnlocked(int levelId, bool hardMode) const;
    // 2 -> 1 -> 0 -> 2.
    void LifeSubtractOrRefill();

    int TotalStars() const;  // never-won records (-1) add nothing
    int TotalStoryStars() const;
    int TotalHardStars() const;
    bool FirstLevelWon() const;  // exactly one record has GameWin
    // Every story (hard) level 1..levelsCount has a record and none is still unwon.
    bool CompleteStory() const;
    bool CompleteHard() const;
    // Play time of this run: the playing time carried in plus the time since the record was
    // read from its text form. A record never read from text counts from now, so it gives
    // the carried-in playing time alone.
    TimeSpan TotalPlayingTime() const;
    TimeSpan PlayingTime() const { return _playingTime; }
    std::optional<DateTime> LoadedTime() const { return _loadedTime; }

    // The text form and its UTF-8 bytes (every character is ASCII).
    std::string GameToString() const;
    std::vector<uint8_t> ToBytes() const;
    // Reads a record from its text form. Unreadable text writes two error lines to the log
    // ("Failed to parse game progress from: " + s, then "Error: " + what went wrong) and
    // gives a new record; GameFromString never fails.
    static GameProgress GameFromString(std::string_view s);
    // The same, but unreadable text gives nothing (after the same two error lines), for a
    // caller that must not mistake a damaged text for a new record.
    static std::optional<GameProgress> TryGameFromString(std::string_view s);

    // The stored record; a new one when nothing (or only white space) is stored or the stored
    // text is unreadable, in which case the text is first kept under UnreadableKey.
    static GameProgress LoadGameFromDisk();
    // Stores the text form under SaveKey and writes the store to disk at once.
    void SaveGameToDisk() const;
    // Removes SaveKey from the store; this record is untouched.
    void DeleteGameFromDisk() const;
    // Takes over `other`'s level array (the same array, not a copy); nothing else changes.
    void MergeWith(const GameProgress& other);

private:
    int SumStars(int mode) const;  // mode: -1 both, 0 story, 1 hard
    bool Complete(bool hardMode) const;

    TimeSpan _playingTime;
    std::optional<DateTime> _loadedTime;  // empty: not read from text
};

}  // namespace qm
