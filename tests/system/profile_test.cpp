/*
 * Checks the Windows-style profile functions on real INI files: how values are parsed, when the
 * default is returned, and the exact text left after writes and deletions. The fixture gives each
 * test an empty folder and a path in it, with Write and Read passing raw bytes so that line
 * endings can be compared.
 */
#include "platform/system/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name is part of the folder name, which keeps tests that run side by side apart.
        // Leftovers of an earlier run are removed first.
        dir_ =
            std::filesystem::temp_directory_path() /
            ("profile_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "Config.INI").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
    std::string path_;
};

// The default of 9 is not among the expected results, so the rows with "abc" and with no text show
// that a key without a number reads as 0, not as the default. 4294967295 fills all 32 bits and
// becomes -1 as an int.
TEST_F(ProfileTest, IntegersReadAsTheProfileReaderReadsThem) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"1", 1},      {"  42  ", 42}, {"-7", -7}, {"+3", 3},
                 {"12abc", 12}, {"abc", 0},     {"", 0},    {"0x10", 16},
                 {"\"5\"", 5},  {"2", 2},       {"007", 7}, {"4294967295", -1}};
    for (const auto& c : cases) {
        Write("[SYS_SETTING]\r\niSupportAVSyncFunc=" + std::string(c.text) + "\r\n");
        EXPECT_EQ(static_cast<int>(
                      GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 9, path_.c_str())),
                  c.expected)
            << "value text: " << c.text;
    }
}

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    // No file has been written yet, so this covers the missing file.
    EXPECT_EQ(GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, path_.c_str()), 0u);
    Write("[Other]\nRotation=3\n[SYS_SETTING]\nsomething=1\n");
    // Rotation exists, but only under [Other]; the search must stay within the named section. The
    // -4 passes through an unsigned result and comes back with the cast.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("SYS_SETTING", "Rotation", -4, path_.c_str())),
              -4);
    char buffer[16];
    EXPECT_EQ(
        GetPrivateProfileString("None", "x", "fallback", buffer, sizeof buffer, path_.c_str()), 8u);
    EXPECT_STREQ(buffer, "fallback");
}

TEST_F(ProfileTest, SectionsAndKeysIgnoreLetterCaseAndCommentsAreSkipped) {
    // The commented line holds 5 and the live one 1, so reading 5 would mean the comment was not
    // skipped.
    Write("; settings\n[sys_setting]\n;iSupportAVSyncFunc=5\n ISUPPORTAVSYNCFUNC = 1 \n");
    EXPECT_EQ(GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, path_.c_str()), 1u);
}

TEST_F(ProfileTest, StringIsCutToTheBufferAndTerminated) {
    Write("[a]\nk=abcdefgh\n");
    char buffer[5];
    // One of the five bytes is for the terminator, which the returned length leaves out.
    EXPECT_EQ(GetPrivateProfileString("a", "k", "", buffer, sizeof buffer, path_.c_str()), 4u);
    EXPECT_STREQ(buffer, "abcd");
}

TEST_F(ProfileTest, WritesCreateReplaceAndDelete) {
    ASSERT_TRUE(WritePrivateProfileString("PelvorMediaPlayer", "Rotation", "2", path_.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("PelvorMediaPlayer", "Rotation", 0, path_.c_str()), 2u);
    ASSERT_TRUE(WritePrivateProfileString("pelvormediaplayer", "ROTATION", "3", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Second", "a", "1", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("PelvorMediaPlayer", "Other", "x", path_.c_str()));
    // The replaced line takes the new spelling of the key, while the section keeps its first
    // spelling. Other was written after [Second] existed, yet goes to the end of its own section.
    EXPECT_EQ(Read(), "[PelvorMediaPlayer]\r\nROTATION=3\r\nOther=x\r\n[Second]\r\na=1\r\n");
    // A null value deletes the key; a null key, as in the next call, deletes the section with its
    // heading.
    ASSERT_TRUE(WritePrivateProfileString("PelvorMediaPlayer", "Rotation", nullptr, path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Second", nullptr, nullptr, path_.c_str()));
    EXPECT_EQ(Read(), "[PelvorMediaPlayer]\r\nOther=x\r\n");
}

TEST_F(ProfileTest, AWriteIntoAMissingFolderFailsAndLeavesNothing) {
    const std::string missing = (dir_ / "gone" / "Rotate.ini").string();
    EXPECT_FALSE(WritePrivateProfileString("PelvorMediaPlayer", "Rotation", "1", missing.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
}

TEST_F(ProfileTest, ABareFileNameLivesInTheWindowsFolderStandIn) {
    // Points the lookup of bare names at the test's own folder, so TearDown removes bare.ini too.
    setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "7", "bare.ini"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "bare.ini"));
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 0, "bare.ini"), 7u);
}

} // namespace
