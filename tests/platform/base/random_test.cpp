/*
 * Checks that Random::Range gives integers from min up to but not including max, that an empty or
 * reversed range gives min, and that Random::Seed fixes the sequence. The two share generator
 * state, so seeding again replays the same draws.
 */
#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

TEST(Random, RangeStaysInsideHalfOpenBounds) {
    struct Case {
        int min, max;
    };
    for (const Case c : {Case{0, 1}, Case{0, 2}, Case{-5, 5}, Case{1, 100}, Case{-3, -1},
                         Case{2147483600, 2147483647}, Case{-2147483647 - 1, -2147483647 + 9}}) {
        SCOPED_TRACE(::testing::Message() << "[" << c.min << ", " << c.max << ")");
        bool sawMin = false, sawLast = false;
        for (int i = 0; i < 2000; ++i) {
            const int v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            sawMin |= v == c.min;
            sawLast |= v == c.max - 1;
        }
        // Subtracting as long long cannot overflow. Both ends are demanded only of ranges with at
        // most 10 values, where 2000 even draws miss a given one with a chance of about 0.9^2000.
        if (static_cast<long long>(c.max) - c.min <= 10) {
            EXPECT_TRUE(sawMin);
            EXPECT_TRUE(sawLast);
        }
    }
}

TEST(Random, EmptyRangeReturnsMin) {
    EXPECT_EQ(Random::Range(7, 7), 7);
    EXPECT_EQ(Random::Range(7, 3), 7);
    EXPECT_EQ(Random::Range(-1, -1), -1);
}

TEST(Random, SeedRepeatsSequence) {
    auto draw = [] {
        std::vector<int> v;
        for (int i = 0; i < 50; ++i)
            v.push_back(Random::Range(0, 1000));
        return v;
    };
    Random::Seed(42);
    const auto first = draw();
    Random::Seed(42);
    EXPECT_EQ(draw(), first);
    Random::Seed(43);
    EXPECT_NE(draw(), first);
}

}  // namespace
}  // namespace qm
