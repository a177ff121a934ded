#include "platform/base/float_text.h"
#include "platform/base/bit_cast.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace qm {
namespace {

#if defined(__GLIBCXX__)
std::string StandardText(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// The desktop build's standard library has the reference: ours must write the same bytes, for
// random bit patterns and for every power of two (where the read-back interval is lopsided).
TEST(FloatText, WritesWhatTheStandardLibraryWrites) {
    std::mt19937 random(20261223);
    for (int i = 0; i < 200000; ++i) {
        const float value = qm::BitCast<float>(std::uint32_t(random()));
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(FloatText(value), StandardText(value)) << qm::BitCast<std::uint32_t>(value);
    }
    for (int e = -149; e <= 127; ++e) {
        const float value = std::ldexp(1.0f, e);
        ASSERT_EQ(FloatText(value), StandardText(value)) << "2^" << e;
        ASSERT_EQ(FloatText(std::nextafter(value, 0.0f)),
                  StandardText(std::nextafter(value, 0.0f)));
    }
}
#endif

TEST(FloatText, KnownTexts) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1"},
        {100.0f, "100"},
        {1e10f, "1e+10"},
        {0.0001f, "1e-04"},
        {0.00012f, "0.00012"},
        {1442211692544.0f, "1442211692544"},
        {0.00001f, "1e-05"},
        {123.456f, "123.456"},
        {-2.5f, "-2.5"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {0.0f, "0"},
        {-0.0f, "-0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatText(c.value), c.text) << c.text;
}

TEST(FloatText, EveryTextReadsBackAsTheSameFloat) {
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        const float value = qm::BitCast<float>(std::uint32_t(random()));
        if (!std::isfinite(value)) continue;
        const auto back = ParseFloat(FloatText(value));
        ASSERT_TRUE(back) << FloatText(value);
        ASSERT_EQ(qm::BitCast<std::uint32_t>(*back), qm::BitCast<std::uint32_t>(value));
    }
}

TEST(ParseFloat, AcceptsJsonNumbersThatRoundToAFiniteFloat) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0", 0.0f},
        {"-0", -0.0f},
        {"1.5", 1.5f},
        {"-12e2", -1200.0f},
        {"2E-3", 0.002f},
        {"3.4028235e+38", std::numeric_limits<float>::max()},
        // Above the largest float but still rounding down to it.
        {"3.40282356e38", std::numeric_limits<float>::max()},
        {"1e-50", 0.0f},
    };
    for (const auto& c : cases) {
        const auto value = ParseFloat(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
}

TEST(ParseFloat, RejectsWhatIsNotAWholeFiniteJsonNumber) {
    for (const char* text : {"", "-", "+1", "01", "1.", ".5", "1e", "1e+", " 1", "1 ", "1x", "inf",
                             "nan", "0x10", "3.5e38", "1e39", "-1e39"})
        EXPECT_FALSE(ParseFloat(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The driver's numbers: what std::from_chars takes for a double, finite only.
TEST(ParseDouble, TakesWhatFromCharsTakes) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"0", true},      {"-3", true},   {"1.", true},   {".5", true},    {"-.5", true},
                 {"2e3", true},    {"2E-3", true}, {"007", true},  {"", false},     {"-", false},
                 {".", false},     {"+1", false},  {" 1", false},  {"1 ", false},   {"1e", false},
                 {"0x1p3", false}, {"inf", false}, {"nan", false}, {"1e400", false}};
    for (const auto& c : cases) {
        const auto value = ParseDouble(c.text);
        EXPECT_EQ(value.has_value(), c.ok) << '"' << c.text << '"';
#if defined(__GLIBCXX__)
        if (!value) continue;
        double expected = 0;
        const std::string_view text = c.text;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        EXPECT_EQ(*value, expected) << c.text;
#endif
    }
    // Rounded once: this text lies just above a float halfway point, and rounding by way of
    // a double would land on the halfway point and round to even, below.
    EXPECT_EQ(ParseFloatLoose("1.00000005960464477550"), std::nextafter(1.0f, 2.0f));
}

}  // namespace
}  // namespace qm
