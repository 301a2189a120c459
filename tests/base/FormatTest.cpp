#include "base/Format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "support/Locale.h"

namespace ojovela {
namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

TEST(FormatTest, FixedMatchesPrintf) {
    const FixedCase cases[] = {
        {3.25, 1, "3.2"},   {3.26, 1, "3.3"},     {20.0, 1, "20.0"},     {0.1234, 2, "0.12"},
        {-0.05, 1, "-0.1"}, {0.4567, 3, "0.457"}, {1e6, 1, "1000000.0"}, {0, 3, "0.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixed(c.value, c.decimals), c.expected) << c.value;
    }
    EXPECT_EQ(fixed1(2.25), "2.2");
    EXPECT_EQ(fixed2(0.555), "0.56");
    EXPECT_EQ(fixed3(1.0), "1.000");
}

TEST(FormatTest, ShortestFloatIsTheShortestFormThatReadsBack) {
    EXPECT_EQ(shortest(0.1f), "0.1");
    EXPECT_EQ(shortest(0.096f), "0.096");
    EXPECT_EQ(shortest(std::numeric_limits<float>::max()), "3.4028235e+38");
    EXPECT_EQ(shortest(0.0f), "0");
    EXPECT_EQ(shortest(-1.5f), "-1.5");

    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        std::uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = shortest(value);
        float back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(back, value) << text;
    }
}

// A toolkit sets the process locale at start-up; log lines and files must still use a point.
TEST(FormatTest, NumbersUseAPointUnderALocaleWithADecimalComma) {
    test::ScopedLocale spanish(test::commaLocale);
    if (!spanish.active()) GTEST_SKIP() << test::commaLocaleMissing;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 0.3);
    ASSERT_STREQ(printed, "0,30") << "the locale does not write a decimal comma";

    EXPECT_EQ(fixed2(0.3), "0.30");
    EXPECT_EQ(fixed(1234567.5, 1), "1234567.5");  // no thousands grouping either
    EXPECT_EQ(fixed3(-0.0625), "-0.062");
    EXPECT_EQ(shortest(0.096f), "0.096");
}

TEST(FormatTest, FixedKeepsEveryDigitOfExtremeValues) {
    EXPECT_EQ(fixed(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
    EXPECT_EQ(fixed(1e-7, 3), "0.000");
    EXPECT_EQ(fixed(2.5, 0), "2");  // ties go to even, as printf does
    EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 1), "inf");
}

TEST(FormatTest, BooleansAreWrittenInFull) {
    EXPECT_STREQ(boolText(true), "true");
    EXPECT_STREQ(boolText(false), "false");
}

}  // namespace
}  // namespace ojovela
