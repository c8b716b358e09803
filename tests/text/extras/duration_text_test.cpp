/*
 * Checks seconds_to_text, which writes days, hours, minutes and seconds in words, leaves out zero
 * units and uses plural names above one; 0 and 0xFFFFFFFF both give an empty text.
 */
#include "text/extras/duration_text.h"

#include <gtest/gtest.h>

namespace duration_text_test {

namespace {

struct duration_case {
    const char* name;
    uint32 seconds;
    const char* expected;
};

class SecondsToText : public ::testing::TestWithParam<duration_case> {};

TEST_P(SecondsToText, WritesUnitsInWords) {
    EXPECT_EQ(seconds_to_text(GetParam().seconds), GetParam().expected);
}

// 0xFFFFFFFE is 4294967294 seconds: 49710 days take 4294944000, leaving 23294, which is 6 hours,
// 28 minutes and 14 seconds.
const duration_case duration_cases[] = {
    {"OneSecond", 1, "1 sec"},
    {"TwoMinutes", 120, "2 mins"},
    {"EachUnitOnce", 3661, "1 hour 1 min 1 sec"},
    {"OneDay", 86400, "1 day"},
    {"DayAndRest", 90061, "1 day 1 hour 1 min 1 sec"},
    {"Largest", 0xFFFFFFFE, "49710 days 6 hours 28 mins 14 secs"},
    {"Zero", 0, ""},
    {"Unset", 0xFFFFFFFF, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecondsToText, ::testing::ValuesIn(duration_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace duration_text_test
