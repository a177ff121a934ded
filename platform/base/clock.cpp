/*
 * Converts between calendar fields and ticks, and supplies the current local time. FromParts
 * checks the fields, then joins a day number and the seconds of the day; the accessors go the
 * other way, splitting ticks into day and time of day. Now takes the system time through
 * FromParts, or the manual ticks kept in the engine context, so an engine reset returns to the
 * system clock.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/base/engine.h"

namespace qm {
namespace {
constexpr int64_t kTicksPerDay = 86'400 * TimeSpan::kTicksPerSecond;
constexpr int64_t kDaysTo1970 = 719'162;  // from 0001-01-01 to 1970-01-01

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 0001-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm, shifted
// from the Unix epoch).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years start in March here, so the leap day comes last and shifts no later month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before it: 31 for April, 61 for
    // May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 0001-01-01 doe is 306, and 306 - 719468 + 719162 gives day 0.
    return era * 146'097 + doe - 719'468 + kDaysTo1970;
}

struct Civil {
    int year, month, day;
};
Civil CivilFromDays(int64_t days) {
    const int64_t z = days - kDaysTo1970 + 719'468;
    const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const int64_t doe = z - era * 146'097;
    // Leap days are taken out before dividing: day 1460, the 29 February ending year 3, gives 1459
    // / 365 = 3, not 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// Plain division rounds toward zero; rounding down puts tick -1 in day -1, at 23:59:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
int64_t DayOf(int64_t ticks) { return FloorDiv(ticks, kTicksPerDay); }
int64_t TimeOfDay(int64_t ticks) { return ticks - DayOf(ticks) * kTicksPerDay; }

// The local clock: the system's, or a manual one that moves only when told (the driver, tests).
struct Manual {
    std::atomic<bool> on{false};
    std::atomic<int64_t> ticks{0};
};
Manual& M() { return Engine::Current().Get<Manual>(); }
}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute,
                                            int second) {
    // The month is checked first because DaysInMonth uses it as an array index.
    if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const int64_t seconds = (hour * 60 + minute) * 60 + second;
    return DateTime{DaysFromCivil(year, month, day) * kTicksPerDay +
                    seconds * TimeSpan::kTicksPerSecond};
}

int DateTime::Year() const { return CivilFromDays(DayOf(ticks)).year; }
int DateTime::Month() const { return CivilFromDays(DayOf(ticks)).month; }
int DateTime::Day() const { return CivilFromDays(DayOf(ticks)).day; }
int DateTime::Hour() const {
    return static_cast<int>(TimeOfDay(ticks) / (3600 * TimeSpan::kTicksPerSecond));
}
int DateTime::Minute() const {
    return static_cast<int>(TimeOfDay(ticks) / (60 * TimeSpan::kTicksPerSecond) % 60);
}
int DateTime::Second() const {
    return static_cast<int>(TimeOfDay(ticks) / TimeSpan::kTicksPerSecond % 60);
}

namespace Clock {
DateTime Now() {
    if (M().on.load()) return {M().ticks.load()};
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto since = now.time_since_epoch();
    // The tm fields hold whole seconds only, so the fraction is added apart: 0.25 s is 2,500,000
    // ticks.
    const int64_t subTicks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - std::chrono::seconds(t))
            .count() /
        100;
    const auto base = DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                          local.tm_hour, local.tm_min,
                                          local.tm_sec > 59 ? 59 : local.tm_sec);  // leap second
    return {base.value_or(DateTime::MinValue()).ticks + (subTicks > 0 ? subTicks : 0)};
}
void SetManual(DateTime now) {
    // The time is stored before the flag, so a thread that sees the manual clock on does not read
    // the ticks from before this call.
    M().ticks.store(now.ticks);
    M().on.store(true);
}
void Advance(TimeSpan by) {
    if (M().on.load()) M().ticks.fetch_add(by.ticks);
}
void UseSystem() { M().on.store(false); }
bool IsManual() { return M().on.load(); }
}  // namespace Clock

}  // namespace qm
