#include "data/game_progress.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/base/float_text.h"
#include "platform/base/log.h"
#include "platform/base/prefs.h"

namespace qm {

// ---------------------------------------------------------------------------------------------
// The record and its rules

GameProgress::GameProgress() : progress(std::make_shared<std::vector<LevelProgress>>()) {
    progress->reserve(2 * levelsCount);
    for (int level = 1; level <= levelsCount; ++level) {
        const int hardId = 2 * (level - 1);
        progress->push_back(CreateNewLevelProgress(hardId, level, true));
        progress->push_back(CreateNewLevelProgress(hardId + 1, level, false));
    }
}

GameProgress::GameProgress(const GameProgress& other) { *this = other; }

GameProgress& GameProgress::operator=(const GameProgress& other) {
    if (this == &other) return *this;
    levelsCount = other.levelsCount;
    progress = std::make_shared<std::vector<LevelProgress>>(*other.progress);
    achFirstLevelCompleted = other.achFirstLevelCompleted;
    achStoreModeCompleted = other.achStoreModeCompleted;
    achHardModeCompleted = other.achHardModeCompleted;
    achStoreModeCompletedAll = other.achStoreModeCompletedAll;
    achHardModeCompletedAll = other.achHardModeCompletedAll;
    achAllCompleted = other.achAllCompleted;
    life = other.life;
    _playingTime = other._playingTime;
    _loadedTime = other._loadedTime;
    return *this;
}

LevelProgress GameProgress::CreateNewLevelProgress(int id, int levelId, bool hardMode) {
    LevelProgress level;
    level.Id = id;
    level.LevelId = levelId;
    level.LevelTime = levelId < 30 ? 120.0f : levelId < 60 ? 90.0f : 60.0f;
    level.LevelStarsToUnlock = StartToUnlock(levelId);
    level.LevelStarsCount = -1;
    level.HardMode = hardMode;
    return level;
}

int GameProgress::StartToUnlock(int levelId) {
    // 64-bit so that any int argument is safe; callers pass 1..99.
    const int64_t groups = (static_cast<int64_t>(levelId) - 1) / 6;
    const int64_t stars = 15 * groups;
    return static_cast<int>(std::clamp<int64_t>(stars, 0, std::numeric_limits<int>::max()));
}

const LevelProgress* GameProgress::GetLevelProgress(int level, bool hardMode) const {
    if (level < 1 || level > levelsCount) return nullptr;
    for (const LevelProgress& p : *progress)
        if (p.LevelId == level && p.HardMode == hardMode) return &p;
    return nullptr;
}

LevelProgress* GameProgress::GetLevelProgress(int level, bool hardMode) {
    return const_cast<LevelProgress*>(std::as_const(*this).GetLevelProgress(level, hardMode));
}

bool GameProgress::IsLevelUnlocked(int levelId, bool hardMode) const {
    if (levelId > levelsCount) return false;
    const LevelProgress* level = GetLevelProgress(levelId, hardMode);
    return level != nullptr && TotalStars() >= level->LevelStarsToUnlock;
}

void GameProgress::LifeSubtractOrRefill() {
    if (life > 0)
        --life;
    else
        life = DefaultLife;
}

int GameProgress::SumStars(int mode) const {
    // 64-bit: a record read from text may hold any counts.
    int64_t sum = 0;
    for (const LevelProgress& p : *progress)
        if (mode < 0 || p.HardMode == (mode == 1)) sum += std::max(p.LevelStarsCount, 0);
    return static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max()));
}

int GameProgress::TotalStars() const { return SumStars(-1); }
int GameProgress::TotalStoryStars() const { return SumStars(0); }
int GameProgress::TotalHardStars() const { return SumStars(1); }

bool GameProgress::FirstLevelWon() const {
    return std::count_if(progress->begin(), progress->end(),
                         [](const LevelProgress& p) { return p.GameWin; }) == 1;
}

bool GameProgress::Complete(bool hardMode) const {
    // No record of the mode may be unwon, and every level must have one: a record read back
    // with fewer entries must not count as complete for the levels it lacks.
    std::vector<int> levels;
    for (const LevelProgress& p : *progress) {
        if (p.HardMode != hardMode) continue;
        if (p.LevelStarsCount == -1) return false;
        if (p.LevelId >= 1 && p.LevelId <= levelsCount) levels.push_back(p.LevelId);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levelsCount <= 0 || static_cast<int64_t>(levels.size()) == levelsCount;
}

bool GameProgress::CompleteStory() const { return Complete(false); }
bool GameProgress::CompleteHard() const { return Complete(true); }

TimeSpan GameProgress::TotalPlayingTime() const {
    if (!_loadedTime) return _playingTime;
    return _playingTime + (Clock::Now() - *_loadedTime);
}

void GameProgress::MergeWith(const GameProgress& other) { progress = other.progress; }

// ---------------------------------------------------------------------------------------------
// Members of the text form. The tables give both the spelling and the order in which the
// members are written.

namespace {

template <class Record>
using FieldRef = std::variant<int Record::*, float Record::*, bool Record::*>;

template <class Record>
struct Member {
    std::string_view name;
    FieldRef<Record> field;
};

// "progress" is written right after "levelsCount" (the first entry).
const std::array<Member<GameProgress>, 8> kGameMembers{{
    {"levelsCount", &GameProgress::levelsCount},
    {"achFirstLevelCompleted", &GameProgress::achFirstLevelCompleted},
    {"achStoreModeCompleted", &GameProgress::achStoreModeCompleted},
    {"achHardModeCompleted", &GameProgress::achHardModeCompleted},
    {"achStoreModeCompletedAll", &GameProgress::achStoreModeCompletedAll},
    {"achHardModeCompletedAll", &GameProgress::achHardModeCompletedAll},
    {"achAllCompleted", &GameProgress::achAllCompleted},
    {"life", &GameProgress::life},
}};

const std::array<Member<LevelProgress>, 13> kLevelMembers{{
    {"Id", &LevelProgress::Id},
    {"LevelId", &LevelProgress::LevelId},
    {"LevelTime", &LevelProgress::LevelTime},
    {"LevelStarsToUnlock", &LevelProgress::LevelStarsToUnlock},
    {"LevelStarsCount", &LevelProgress::LevelStarsCount},
    {"LevelPlayedCount", &LevelProgress::LevelPlayedCount},
    {"LevelWinCount", &LevelProgress::LevelWinCount},
    {"LevelLoseCount", &LevelProgress::LevelLoseCount},
    {"LevelBestTime", &LevelProgress::LevelBestTime},
    {"GameWin", &LevelProgress::GameWin},
    {"GameTimeLeft", &LevelProgress::GameTimeLeft},
    {"GameStarsCount", &LevelProgress::GameStarsCount},
    {"HardMode", &LevelProgress::HardMode},
}};

const auto& Members(const GameProgress*) { return kGameMembers; }
const auto& Members(const LevelProgress*) { return kLevelMembers; }

template <class Record>
const Member<Record>* FindMember(std::string_view name) {
    for (const Member<Record>& m : Members(static_cast<const Record*>(nullptr)))
        if (m.name == name) return &m;
    return nullptr;
}

// ---- writing

void AppendInt(std::string& out, int value) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void AppendFloat(std::string& out, float value) {
    // JSON has no NaN or infinity; nothing sets them, but a save must stay readable. -0 is
    // written as 0, which is what "-0" reads back as.
    if (!std::isfinite(value) || value == 0) value = 0;
    out += FloatText(value);  // the shortest form that reads back
}

template <class Record>
void AppendMember(std::string& out, const Record& record, const Member<Record>& m) {
    out += '"';
    out += m.name;
    out += "\":";
    std::visit(
        [&](auto field) {
            const auto& value = record.*field;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>)
                out += value ? "true" : "false";
            else if constexpr (std::is_same_v<T, float>)
                AppendFloat(out, value);
            else
                AppendInt(out, value);
        },
        m.field);
}

// ---- reading

// A JSON number with a fraction or exponent: its value as a double and the text it was read
// from, so a float member is rounded once, from the text, and not twice.
struct Real {
    double value;
    std::string_view text;
};

// One JSON value that is not an object or array.
using Scalar = std::variant<std::nullptr_t, bool, int64_t, uint64_t, Real, std::string_view>;

std::string Quoted(std::string_view name) {
    std::string quoted = "\"";  // appended piece by piece: GCC 12 misreports a + b + c here
    quoted += name;
    quoted += '"';
    return quoted;
}

// Sets `field` from `value`; returns the description of a mismatch, or empty on success.
std::string Assign(int& field, const Scalar& value) {
    constexpr int64_t kMin = std::numeric_limits<int>::min();
    constexpr int64_t kMax = std::numeric_limits<int>::max();
    if (const auto* i = std::get_if<int64_t>(&value)) {
        if (*i < kMin || *i > kMax) return "does not fit a 32-bit integer";
        field = static_cast<int>(*i);
    } else if (const auto* u = std::get_if<uint64_t>(&value)) {
        if (*u > static_cast<uint64_t>(kMax)) return "does not fit a 32-bit integer";
        field = static_cast<int>(*u);
    } else if (const auto* r = std::get_if<Real>(&value)) {
        const double whole = std::trunc(r->value);  // the parser never yields NaN or infinity
        if (whole < static_cast<double>(kMin) || whole > static_cast<double>(kMax))
            return "does not fit a 32-bit integer";
        field = static_cast<int>(whole);
    } else {
        return "must be an integer";
    }
    return {};
}

std::string Assign(float& field, const Scalar& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
        field = static_cast<float>(*i);
    } else if (const auto* u = std::get_if<uint64_t>(&value)) {
        field = static_cast<float>(*u);
    } else if (const auto* r = std::get_if<Real>(&value)) {
        // Every number that rounds to a finite float is taken, the largest float included,
        // so whatever was written reads back. Too small to tell from 0 reads as 0.
        const std::optional<float> f = ParseFloat(r->text);
        if (!f) return "does not fit a float";
        field = *f;
    } else {
        return "must be a number";
    }
    return {};
}

std::string Assign(bool& field, const Scalar& value) {
    const auto* b = std::get_if<bool>(&value);
    if (!b) return "must be true or false";
    field = *b;
    return {};
}

// Reads the text form straight from the parser's events, so nothing but the record is built:
// members with other names are skipped however large or deeply nested they are (the parser
// itself keeps no call stack per level), and the first mismatch stops the parse.
class Reader {
public:
    explicit Reader(GameProgress& game) : game_(game) {}
    const std::string& Error() const { return error_; }

    // nlohmann's SAX interface.
    bool null() { return OnScalar(nullptr); }
    bool boolean(bool value) { return OnScalar(value); }
    bool number_integer(int64_t value) { return OnScalar(value); }
    bool number_unsigned(uint64_t value) { return OnScalar(value); }
    bool number_float(double value, const std::string& text) { return OnScalar(Real{value, text}); }
    bool string(std::string& value) { return OnScalar(std::string_view(value)); }
    bool binary(nlohmann::json::binary_t&) { return OnScalar(nullptr); }  // not in JSON text
    bool key(std::string& name) {
        if (skip_ == 0) member_ = name;
        return true;
    }
    bool start_object(std::size_t) {
        if (skip_ > 0) return ++skip_, true;
        switch (at_) {
            case At::Nothing: at_ = At::Game; return true;
            case At::Game: return OnContainer();
            case At::Progress:
                levels_.emplace_back();
                at_ = At::Level;
                return true;
            case At::Level: return OnContainer();
        }
        return false;
    }
    bool start_array(std::size_t) {
        if (skip_ > 0) return ++skip_, true;
        switch (at_) {
            case At::Nothing: return Fail("the text is not a JSON object");
            case At::Game:
                if (IsProgress()) {
                    levels_.clear();  // a repeated member: the last one counts
                    at_ = At::Progress;
                    return true;
                }
                return OnContainer();
            case At::Progress: return FailElement();
            case At::Level: return OnContainer();
        }
        return false;
    }
    bool end_object() {
        if (skip_ > 0) return --skip_, true;
        at_ = at_ == At::Level ? At::Progress : At::Nothing;
        return true;
    }
    bool end_array() {
        if (skip_ > 0) return --skip_, true;
        game_.progress = std::make_shared<std::vector<LevelProgress>>(std::move(levels_));
        levels_ = {};
        at_ = At::Game;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        return Fail(e.what());
    }

private:
    enum class At { Nothing, Game, Progress, Level };  // the container being read

    bool IsProgress() const { return member_ == "progress"; }

    bool OnScalar(const Scalar& value) {
        if (skip_ > 0) return true;
        switch (at_) {
            case At::Nothing: return Fail("the text is not a JSON object");
            case At::Game:
                if (IsProgress()) return Fail("member \"progress\" must be an array");
                return Set(game_, value);
            case At::Progress: return FailElement();
            case At::Level: return Set(levels_.back(), value);
        }
        return false;
    }

    // An object or array as the value of member_: skipped when the member is not ours, a
    // mismatch when it is.
    bool OnContainer() {
        if (at_ == At::Game) {
            if (IsProgress()) return Fail("member \"progress\" must be an array");
            if (!FindMember<GameProgress>(member_)) return skip_ = 1, true;
            return Set(game_, nullptr);
        }
        if (!FindMember<LevelProgress>(member_)) return skip_ = 1, true;
        return Set(levels_.back(), nullptr);
    }

    // Where a member is, for an error line: nothing at the top, the element in "progress".
    std::string Where() const {
        if (at_ != At::Level) return {};
        return " of element " + std::to_string(levels_.size() - 1) + " of \"progress\"";
    }

    template <class Record>
    bool Set(Record& record, const Scalar& value) {
        const Member<Record>* m = FindMember<Record>(member_);
        if (!m) return true;  // a member of another name: ignored
        std::string mismatch =
            std::visit([&](auto field) { return Assign(record.*field, value); }, m->field);
        if (mismatch.empty()) return true;
        return Fail("member " + Quoted(m->name) + Where() + " " + mismatch);
    }

    bool FailElement() {
        return Fail("element " + std::to_string(levels_.size()) +
                    " of \"progress\" must be an object");
    }

    bool Fail(std::string error) {
        error_ = std::move(error);
        return false;
    }

    GameProgress& game_;
    std::vector<LevelProgress> levels_;  // elements of "progress" read so far
    std::string member_;                 // name of the member whose value comes next
    At at_ = At::Nothing;
    int64_t skip_ = 0;  // nesting depth inside a skipped value
    std::string error_;
};

bool IsBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::string UnreadableKeyName(int n) {
    std::string key(GameProgress::UnreadableKey);
    if (n > 1) {
        key += '-';
        key += std::to_string(n);
    }
    return key;
}

// Keeps a stored text that could not be read, before a save replaces it: the first free one
// of the numbered keys, unless the same text is kept already.
void KeepUnreadable(const std::string& text) {
    for (int n = 1; n <= GameProgress::UnreadableKeyCount; ++n) {
        const std::string key = UnreadableKeyName(n);
        if (!Prefs::HasKey(key)) {
            Prefs::SetString(key, text);
            Prefs::Flush();
            Log::Warning("Unreadable game progress kept under " + key);
            return;
        }
        if (Prefs::GetString(key) == text) return;
    }
    Log::Error("Unreadable game progress not kept: " + UnreadableKeyName(1) + " to " +
               UnreadableKeyName(GameProgress::UnreadableKeyCount) + " are all in use");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The text form

std::string GameProgress::GameToString() const {
    std::string out;
    out.reserve(64 + 300 * progress->size() + 200);
    out += '{';
    AppendMember(out, *this, kGameMembers[0]);
    out += ",\"progress\":[";
    for (size_t i = 0; i < progress->size(); ++i) {
        if (i > 0) out += ',';
        out += '{';
        for (size_t m = 0; m < kLevelMembers.size(); ++m) {
            if (m > 0) out += ',';
            AppendMember(out, (*progress)[i], kLevelMembers[m]);
        }
        out += '}';
    }
    out += ']';
    for (size_t m = 1; m < kGameMembers.size(); ++m) {
        out += ',';
        AppendMember(out, *this, kGameMembers[m]);
    }
    out += '}';
    return out;
}

std::vector<uint8_t> GameProgress::ToBytes() const {
    const std::string text = GameToString();
    return {text.begin(), text.end()};
}

std::optional<GameProgress> GameProgress::TryGameFromString(std::string_view s) {
    GameProgress game;
    Reader reader(game);
    // The parser stops at a NUL byte as at the end of the text; no JSON text holds one, so
    // whatever follows it must not be dropped unseen.
    const size_t nul = s.find('\0');
    if (nul != std::string_view::npos ||
        !nlohmann::json::sax_parse(s.data(), s.data() + s.size(), &reader)) {
        Log::Error("Failed to parse game progress from: " + std::string(s));
        Log::Error("Error: " + (nul != std::string_view::npos
                                    ? "a NUL byte at offset " + std::to_string(nul)
                                    : reader.Error()));
        return std::nullopt;
    }
    game._loadedTime = Clock::Now();
    return game;
}

GameProgress GameProgress::GameFromString(std::string_view s) {
    if (std::optional<GameProgress> game = TryGameFromString(s)) return std::move(*game);
    GameProgress game;
    game._playingTime = TimeSpan{};
    return game;
}

// ---------------------------------------------------------------------------------------------
// The local store

GameProgress GameProgress::LoadGameFromDisk() {
    const std::string text = Prefs::GetString(SaveKey);
    if (IsBlank(text)) return GameProgress();
    if (std::optional<GameProgress> game = TryGameFromString(text)) return std::move(*game);
    KeepUnreadable(text);
    return GameProgress();
}

void GameProgress::SaveGameToDisk() const {
    Prefs::SetString(SaveKey, GameToString());
    Prefs::Flush();  // a save is the moment progress must reach the disk
}

void GameProgress::DeleteGameFromDisk() const { Prefs::DeleteKey(SaveKey); }

}  // namespace qm
