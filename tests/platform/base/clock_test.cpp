/*
 * Checks dates as tick counts, their text form in several cultures, the choice of culture from the
 * environment, and the clock that tests can set by hand. Dates are built from parts, formatted
 * under the current culture and parsed back, and ticks are compared so that nothing is lost on the
 * way. Culture and clock are global, so the fixture puts both back after each test.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

// For real dates only: the result of FromParts is unwrapped without a check, so impossible parts
// belong in a direct call to FromParts.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime::FromParts(y, mo, d, h, mi, s).value();
}

// Restores the culture and clock each test may change.
class DateTimeTest : public ::testing::Test {
protected:
    void TearDown() override {
        Culture::Set("en-US");
        Clock::UseSystem();
    }
};

TEST_F(DateTimeTest, PartsRoundTripAndCountTicksFromYearOne) {
    EXPECT_EQ(At(1, 1, 1).ticks, 0);
    // One tick is 100 ns, so a day is 86,400 seconds times 10,000,000 ticks.
    EXPECT_EQ(At(1, 1, 2).ticks, 864'000'000'000);
    // .NET's DateTime(2000, 1, 1).Ticks
    EXPECT_EQ(At(2000, 1, 1).ticks, 630'822'816'000'000'000);
    // The last whole second of year 9999, one second's 10,000,000 ticks short of the start of year
    // 10000.
    EXPECT_EQ(At(9999, 12, 31, 23, 59, 59).ticks, 3'155'378'975'990'000'000);
    // These include both ends of the range, a leap day, and 1 March 1900, which follows 28
    // February because 1900 is not a leap year.
    for (const DateTime t : {At(1, 1, 1), At(2024, 2, 29, 13, 5, 9), At(1900, 3, 1, 23, 59, 59),
                             At(9999, 12, 31, 23, 59, 59), At(1970, 1, 1)}) {
        const auto back =
            DateTime::FromParts(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->ticks, t.ticks);
    }
    EXPECT_EQ((At(2026, 3, 1) - At(2026, 2, 28)).TotalSeconds(), 86400.0);
    EXPECT_EQ(At(2026, 1, 1).AddSeconds(90).Minute(), 1);
}

TEST_F(DateTimeTest, ImpossiblePartsAreRejected) {
    // Each row breaks a single part. 1900 divides by 100 but not by 400, so it has no 29 February,
    // while 2000 below does.
    const int cases[][6] = {{2023, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {2026, 13, 1, 0, 0, 0},
                            {2026, 0, 1, 0, 0, 0},  {2026, 4, 31, 0, 0, 0}, {2026, 1, 0, 0, 0, 0},
                            {2026, 1, 1, 24, 0, 0}, {2026, 1, 1, 0, 60, 0}, {2026, 1, 1, 0, 0, 60},
                            {0, 1, 1, 0, 0, 0},     {10000, 1, 1, 0, 0, 0}, {2026, 1, 1, -1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c[0] << "-" << c[1] << "-" << c[2] << " " << c[3]
                                          << ":" << c[4] << ":" << c[5]);
        EXPECT_FALSE(DateTime::FromParts(c[0], c[1], c[2], c[3], c[4], c[5]));
    }
    EXPECT_TRUE(DateTime::FromParts(2000, 2, 29));
}

TEST_F(DateTimeTest, GeneralFormRoundTripsInEveryCulture) {
    struct Case {
        const char* culture;
        DateTime t;
        const char* text;
    };
    // The 12-hour rows cover both meanings of 12: noon is 12 PM, and seven minutes past midnight
    // is written 12:07 AM. Years are padded to four digits everywhere, but the hour is padded only
    // in some cultures: 7 o'clock is "07" in en-GB and "7" in ja-JP.
    const Case cases[] = {
        {"en-US", DateTime::MinValue(), "1/1/0001 12:00:00 AM"},
        {"en-US", At(2026, 1, 13, 12, 0, 0), "1/13/2026 12:00:00 PM"},
        {"en-US", At(2026, 11, 5, 0, 7, 3), "11/5/2026 12:07:03 AM"},
        {"en-US", At(2024, 2, 29, 23, 59, 59), "2/29/2024 11:59:59 PM"},
        {"en-US", At(9999, 12, 31, 9, 30, 0), "12/31/9999 9:30:00 AM"},
        {"de-DE", DateTime::MinValue(), "01.01.0001 00:00:00"},
        {"de-DE", At(2026, 1, 13, 12, 0, 0), "13.01.2026 12:00:00"},
        {"de-DE", At(2024, 2, 29, 23, 59, 59), "29.02.2024 23:59:59"},
        {"en-GB", At(2026, 1, 13, 7, 8, 9), "13/01/2026 07:08:09"},
        {"en-GB", At(9999, 12, 31, 23, 59, 59), "31/12/9999 23:59:59"},
        {"ja-JP", At(2026, 1, 13, 7, 8, 9), "2026/01/13 7:08:09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.culture << " " << c.text);
        Culture::Set(c.culture);
        // An unknown culture name falls back to en-US, so without this check a row could be tested
        // against the wrong form.
        ASSERT_EQ(Culture::Current(), c.culture);
        EXPECT_EQ(Culture::FormatGeneral(c.t), c.text);
        const auto parsed = Culture::TryParseGeneral(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->ticks, c.t.ticks);
    }
}

TEST_F(DateTimeTest, TextThatDoesNotParseReadsAsMinimum) {
    struct Case {
        const char* culture;
        const char* text;
    };
    const Case cases[] = {
        {"en-US", ""},
        {"en-US", "garbage"},
        {"en-US", "13/1/2026 12:00:00 PM"},   // a de/en-GB day first
        {"en-US", "2/30/2026 1:00:00 PM"},    // no 30 February
        {"en-US", "2/29/2025 1:00:00 PM"},    // not a leap year
        {"en-US", "1/1/2026 13:00:00 PM"},    // no hour 13 on a 12-hour clock
        {"en-US", "1/1/2026 0:00:00 AM"},     // nor hour 0
        {"en-US", "1/1/2026 12:00:00"},       // no AM/PM
        {"en-US", "1/1/2026 12:00:00 AM "},   // trailing text
        {"en-US", "1/1/26 12:00:00 AM"},      // two-digit year
        {"en-US", "001/1/2026 12:00:00 AM"},  // too many digits
        {"en-US", "1/1/2026 12:0:00 AM"},     // minutes are always two digits
        {"de-DE", "1/13/2026 12:00:00 PM"},   // en-US text read in German
        {"de-DE", "13.01.2026 24:00:00"},     // no hour 24
        {"de-DE", "32.01.2026 10:00:00"},
        {"de-DE", "13.1.2026 10:00:00"},  // the German form writes two-digit months
        {"en-GB", "13.01.2026 10:00:00"},
        {"en-GB", "01/13/2026 10:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.culture << " '" << c.text << "'");
        Culture::Set(c.culture);
        // TryParseGeneral reports failure as an empty result, while ParseGeneral turns it into
        // MinValue. MinValue also has a valid text of its own, so only TryParseGeneral can tell
        // the two apart.
        EXPECT_FALSE(Culture::TryParseGeneral(c.text));
        EXPECT_EQ(Culture::ParseGeneral(c.text), DateTime::MinValue());
    }
}

TEST_F(DateTimeTest, TextWrittenInOneCultureReadInAnother) {
    Culture::Set("en-US");
    const std::string us =
        Culture::FormatGeneral(At(2026, 1, 5, 15, 4, 5));  // "1/5/2026 3:04:05 PM"
    Culture::Set("de-DE");
    // The German form wants dots and two-digit parts, so the American text fails as a whole and no
    // part of it is used.
    EXPECT_EQ(Culture::ParseGeneral(us), DateTime::MinValue());
    const std::string de = Culture::FormatGeneral(At(2026, 1, 5, 15, 4, 5));  // "05.01.2026 ..."
    Culture::Set("en-GB");
    EXPECT_EQ(Culture::ParseGeneral(de), DateTime::MinValue());
    // Day and month both fit, but the American form wants AM/PM: rejected, not misread.
    const std::string gb = Culture::FormatGeneral(At(2026, 3, 4, 10, 0, 0));  // "04/03/2026 ..."
    Culture::Set("en-US");
    EXPECT_FALSE(Culture::TryParseGeneral(gb));
}

TEST_F(DateTimeTest, CultureFromEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* culture;
    };
    // The first variable that is set and not empty decides, in the order LC_ALL, LC_TIME, LANG.
    // Encoding and modifier are dropped, so "de_DE@euro" gives de-DE. A "C.UTF-8" in LC_ALL still
    // wins over a German LANG and gives en-US, as do unknown locales and no setting at all.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
        {nullptr, "en_GB.UTF-8", "de_DE.UTF-8", "en-GB"},
        {"de_DE@euro", "en_GB.UTF-8", "en_US.UTF-8", "de-DE"},
        {"", "", "en_GB", "en-GB"},
        {nullptr, nullptr, "C", "en-US"},
        {nullptr, nullptr, "POSIX", "en-US"},
        {"C.UTF-8", nullptr, "de_DE.UTF-8", "en-US"},
        {nullptr, nullptr, "xx_YY.UTF-8", "en-US"},
        {nullptr, nullptr, nullptr, "en-US"},
    };
    // A null removes the variable, whereas "" leaves it set but empty; the table needs both.
    auto set = [](const char* var, const char* value) {
        if (value)
            setenv(var, value, 1);
        else
            unsetenv(var);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.lcAll ? c.lcAll : "-") << " " << (c.lcTime ? c.lcTime : "-") << " "
                     << (c.lang ? c.lang : "-"));
        set("LC_ALL", c.lcAll);
        set("LC_TIME", c.lcTime);
        set("LANG", c.lang);
        // No row expects ja-JP, so a call that left the culture alone would be noticed.
        Culture::Set("ja-JP");
        Culture::FromEnvironment();
        EXPECT_EQ(Culture::Current(), c.culture);
    }
    Culture::Set("nonsense");
    EXPECT_EQ(Culture::Current(), "en-US");
}

TEST_F(DateTimeTest, ManualClockIsSetAndAdvanced) {
    Clock::SetManual(At(2026, 1, 1, 23, 59, 30));
    EXPECT_TRUE(Clock::IsManual());
    Clock::Advance(TimeSpan::FromSeconds(45));
    // 45 seconds after 23:59:30 is 15 seconds into the next day, so the date has to move too.
    EXPECT_EQ(Clock::Now(), At(2026, 1, 2, 0, 0, 15));
    Clock::UseSystem();
    EXPECT_FALSE(Clock::IsManual());
    Clock::Advance(TimeSpan::FromSeconds(1e6));  // no effect on the system clock
    // The real time is not known here, so a wide range of years has to do.
    EXPECT_GT(Clock::Now().Year(), 2000);
    EXPECT_LT(Clock::Now().Year(), 2200);
}

}  // namespace
}  // namespace qm
