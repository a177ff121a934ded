#pragma once
// Local date and time, separate from game time. DateTime counts 100-nanosecond ticks from
// 0001-01-01 00:00:00 local time (proleptic Gregorian), so the minimum date is tick 0.
// The clock is the system's by default; tests and the scripted driver set and advance it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A span of time in ticks (100 ns).
struct TimeSpan {
    int64_t ticks = 0;
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static TimeSpan FromSeconds(double s) { return {static_cast<int64_t>(s * kTicksPerSecond)}; }
    double TotalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }
    friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return {a.ticks + b.ticks}; }
    friend TimeSpan operator-(TimeSpan a, TimeSpan b) { return {a.ticks - b.ticks}; }
    friend auto operator<=>(TimeSpan, TimeSpan) = default;
};

struct DateTime {
    int64_t ticks = 0;  // since 0001-01-01 00:00:00

    static DateTime MinValue() { return {0}; }
    // Returns nullopt for a date or time that does not exist (month 13, 30 February, hour 24...).
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0);
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;

    DateTime AddSeconds(double s) const { return {ticks + TimeSpan::FromSeconds(s).ticks}; }
    friend TimeSpan operator-(DateTime a, DateTime b) { return {a.ticks - b.ticks}; }
    friend DateTime operator+(DateTime a, TimeSpan b) { return {a.ticks + b.ticks}; }
    friend auto operator<=>(DateTime, DateTime) = default;
};

namespace Clock {
DateTime Now();                // local time
void SetManual(DateTime now);  // freeze the clock at `now` (tests, scripts)
void Advance(TimeSpan by);     // move a manual clock on (no effect on the system clock)
void UseSystem();
bool IsManual();
}  // namespace Clock

// The culture's general date-and-time text form ("G"): date, hours, minutes and seconds,
// parsed back in the same culture. United States English ("en-US") by default:
// "1/1/0001 12:00:00 AM" is the minimum date. The culture comes from LC_ALL, LC_TIME or LANG.
// It is kept in the engine context: a reset goes back to en-US.
namespace Culture {
void Set(std::string_view name);  // "en-US", "de-DE", "en-GB", ... unknown names fall back to en-US
std::string Current();
void FromEnvironment();
std::string FormatGeneral(DateTime t);
std::optional<DateTime> TryParseGeneral(std::string_view text);
// Text that does not parse reads as the minimum date.
inline DateTime ParseGeneral(std::string_view text) {
    return TryParseGeneral(text).value_or(DateTime::MinValue());
}
}  // namespace Culture

}  // namespace qm
