// Snapshot file names: the local time stamp, and a suffix when the name is taken.
#include "player/engine/snapshot_names.h"

#include "engine_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(SnapshotNames, NamesAreTheLocalTimeAndNeverTaken) {
    const fs::path folder = ScratchFolder() / "Pic";
    fs::create_directories(folder);
    const std::wstring pic = Wide(folder) + L"/";
    const std::time_t may7 = LocalTime(2024, 5, 7, 9, 5, 3);
    CSnapshotNamer namer;
    EXPECT_EQ(namer.Next(pic, 0, true, may7), pic + L"20240507090503.jpg");
    // Another channel of the same command in the same second.
    EXPECT_EQ(namer.Next(pic, 0, true, may7), pic + L"20240507090503-2.jpg");
    EXPECT_EQ(namer.Next(pic, 0, true, may7), pic + L"20240507090503-3.jpg");
    EXPECT_EQ(namer.Next(pic, 0, false, may7), pic + L"20240507090503.bmp");

    // A file already there (an earlier run of the program) is not replaced.
    const std::time_t later = LocalTime(2024, 12, 31, 23, 59, 59);
    std::ofstream(folder / "20241231235959.bmp") << "taken";
    std::ofstream(folder / "20241231235959-2.bmp") << "taken";
    EXPECT_EQ(namer.Next(pic, 0, false, later), pic + L"20241231235959-3.bmp");
    // A new namer knows nothing handed out, but still sees the files.
    EXPECT_EQ(CSnapshotNamer().Next(pic, 0, false, later), pic + L"20241231235959-3.bmp");
    EXPECT_EQ(CSnapshotNamer().Next(pic, 0, true, later), pic + L"20241231235959.jpg");

    // With the channel in the name, two channels of one second need no number.
    EXPECT_EQ(namer.Next(pic, 1, false, later), pic + L"20241231235959_ch1.bmp");
    EXPECT_EQ(namer.Next(pic, 3, false, later), pic + L"20241231235959_ch3.bmp");
    EXPECT_EQ(namer.Next(pic, 3, false, later), pic + L"20241231235959_ch3-2.bmp");
}

} // namespace
