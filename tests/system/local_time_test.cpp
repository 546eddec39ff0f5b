/*
 * Checks the 14-digit local time stamp against known times in several zones, and the stamp of the
 * current time against the clock. Each test sets TZ through Zone; the fixture saves the variable
 * beforehand and puts it back afterwards.
 */
#include "platform/system/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class LocalTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Kept apart from the value, because an unset TZ and an empty one are different states to
        // restore.
        hadTz_ = tz != nullptr;
        savedTz_ = tz ? tz : "";
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void Zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(LocalTimeTest, AStampIsTheLocalYearMonthDayHourMinuteSecond) {
    const struct {
        const char* zone;
        std::time_t when;
        const char* stamp;
    } cases[] = {
        {"UTC0", 1700000000, "20231114221320"},
        {"UTC0", 946684800, "20000101000000"},   // every field padded
        {"XYZ-2", 1700000000, "20231115001320"}, // east of Greenwich: the next day
        {"XYZ+5", 946684800, "19991231190000"},  // west: the year before
    };
    for (const auto& c : cases) {
        Zone(c.zone);
        EXPECT_EQ(sys::LocalTimeStamp(c.when), c.stamp) << c.zone << " " << c.when;
    }
}

TEST_F(LocalTimeTest, TheCurrentStampIsTheStampOfNow) {
    Zone("UTC0");
    // The second may change during the call, so the stamp may match the clock reading from before
    // or after it.
    const std::time_t before = std::time(nullptr);
    const std::string now = sys::LocalTimeStamp();
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(now.size(), 14u);
    EXPECT_TRUE(now == sys::LocalTimeStamp(before) || now == sys::LocalTimeStamp(after)) << now;
}

} // namespace
