#include "base/JsonNesting.h"

#include <gtest/gtest.h>

namespace ojovela {
namespace {

TEST(JsonNestingTest, CountsBracketsOutsideStringsOnly) {
    struct Case {
        const char* json;
        int limit;
        bool within;
    };
    const Case cases[] = {
        {"{\"a\": [[1], {\"b\": 2}]}", 3, true},
        {"{\"a\": [[1], {\"b\": 2}]}", 2, false},
        {"[1, 2, 3]", 1, true},
        {"[[]]", 1, false},
        {"\"[[[[\"", 0, true},
        {"[\"\\\"[[\"]", 1, true},        // an escaped quote does not end the string
        {"[\"\\\\\", [[1]]]", 2, false},  // an escaped backslash does
        {"", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonNestingAtMost(c.json, c.limit), c.within) << c.json << " " << c.limit;
    }
}

}  // namespace
}  // namespace ojovela
