#include "platform/data/TextValues.h"
#include "support/ZoneScope.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace velna::data {
namespace {

// São Paulo's daylight saving began at midnight until 2019: on 4 November
// 2018 the clocks went from 00:00 straight to 01:00. A stored date of that
// day, or a time of its first hour, is the instant the clock showed that much
// later, never an invalid value (found by fuzz_text_values).
TEST(TextValuesTest, ATimeDaylightSavingSkippedIsTheInstantTheClockShowedLater) {
    test::ZoneScope zone("America/Sao_Paulo");
    struct Case {
        const char* stored;
        const char* read;
    };
    const Case cases[] = {
        {"2018-11-04 00:00:00", "2018-11-04 01:00:00"},
        {"2018-11-04", "2018-11-04 01:00:00"},
        {"2018-11-04 00:30:15.250", "2018-11-04 01:30:15.250"},
        {"2018-11-04T00:59:59", "2018-11-04 01:59:59"},
        {"2018-11-03 23:59:59", "2018-11-03 23:59:59"},
        {"2018-11-04 01:00:00", "2018-11-04 01:00:00"},
        // the change back: 23:00 to 23:59 come twice, each read once
        {"2019-02-16 23:30:00", "2019-02-16 23:30:00"},
    };
    for (const Case& c : cases) {
        const auto value = parseDateTimeText(c.stored);
        ASSERT_TRUE(value.has_value()) << c.stored;
        EXPECT_TRUE(value->isValid()) << c.stored;
        EXPECT_EQ(formatDateTimeText(*value), QByteArray(c.read)) << c.stored;
        EXPECT_EQ(parseDateTimeText(c.read), value) << c.stored;
    }
    const auto date = localDateTime(2018, 11, 4, 0, 0, 0, 0);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->date(), QDate(2018, 11, 4));
    EXPECT_FALSE(localDateTime(2018, 11, 31, 0, 0, 0, 0).has_value());
}

}  // namespace
}  // namespace velna::data
