// The save-file dialog as the export asks for its folder, answered by the test hook.
#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// Runs GetSaveFileName without a real dialog: SetUp installs a handler that records the request in
// `seen` and returns `answer` as the user's choice. Each test sets `answer` before the call, then
// checks `seen`, the path written to `buffer` and the offsets in the OPENFILENAME. An empty
// optional stands for a cancelled dialog. TearDown puts the earlier handler back, since the
// installed one captures this fixture.
class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = ui::SetSaveFileHandler([this](const ui::SaveFileRequest& request) {
            seen = request;
            return answer;
        });
    }
    void TearDown() override { ui::SetSaveFileHandler(previous); }

    // What the export command passes.
    OPENFILENAME ExportRequest() {
        std::strcpy(buffer, "20240507090503");
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "Avi File|*.avi;|";
        // Points into the fixture, so the returned copy stays valid; every call resets the same
        // buffer to the initial name.
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = sizeof buffer;
        ofn.lpstrDefExt = "avi";
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_LONGNAMES;
        return ofn;
    }

    ui::SaveFileHandler previous;
    ui::SaveFileRequest seen;
    std::optional<std::string> answer;
    char buffer[260] = {};
};

TEST_F(SaveFileTest, TheRequestCarriesNameExtensionFilterAndFlags) {
    answer = "/clips/20240507090503.avi";
    OPENFILENAME ofn = ExportRequest();
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(seen.initialName, "20240507090503");
    EXPECT_EQ(seen.defaultExtension, "avi");
    // 0x4 for OFN_HIDEREADONLY, 0x800 for OFN_PATHMUSTEXIST and 0x200000 for OFN_LONGNAMES.
    EXPECT_EQ(seen.flags, 0x200804u);
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].description, "Avi File");
    EXPECT_EQ(seen.filters[0].patterns, std::vector<std::string>{"*.avi"});
}

TEST_F(SaveFileTest, TheDefaultExtensionGoesOnlyOnANameWithout) {
    struct Case {
        const char* chosen;
        const char* path;
        WORD fileOffset;
        WORD extensionOffset;
    };
    // Offsets count from zero: "/clips/" fills 0 to 6, so the name starts at 7, its dot is at 13
    // and the extension at 14. The dot in "/my.clips" belongs to the folder, so "take" still gets
    // ".avi".
    const Case cases[] = {
        {"/clips/export", "/clips/export.avi", 7, 14},
        {"/clips/export.avi", "/clips/export.avi", 7, 14},
        {"/clips/export.mkv", "/clips/export.mkv", 7, 14},
        {"/my.clips/take", "/my.clips/take.avi", 10, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        answer = c.chosen;
        OPENFILENAME ofn = ExportRequest();
        ASSERT_TRUE(GetSaveFileName(&ofn));
        EXPECT_STREQ(buffer, c.path);
        EXPECT_EQ(ofn.nFileOffset, c.fileOffset);
        EXPECT_EQ(ofn.nFileExtension, c.extensionOffset);
    }
}

TEST_F(SaveFileTest, CancelAndAShortBufferAnswerFalse) {
    answer = std::nullopt;
    OPENFILENAME ofn = ExportRequest();
    EXPECT_FALSE(GetSaveFileName(&ofn));
    // Zero tells a cancel from a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    answer = "/a/rather/long/folder/name/export";
    ofn = ExportRequest();
    // Room for the 14-character initial name and its terminator, but not for the 33-character
    // answer.
    ofn.nMaxFile = 16;
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

} // namespace
