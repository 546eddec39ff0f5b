/*
 * Covers the open-file call from its filter string to its result buffer. Parsing of filters is
 * tested alone; then a handler replaces the dialog so that requests can be inspected and answers
 * scripted, including cancellation and a buffer that is too small. The last test leaves the
 * handler out and drives the real Qt dialog from a timer, since the call that opens it blocks
 * until it is answered.
 */
#include "ui_fixture.h"

#include "platform/ui/file_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

namespace {

using uitest::UiTest;

// Filters come as description and pattern pairs, separated by either '|' or NUL. Blanks around
// patterns are trimmed, a pair with no patterns is dropped, and an empty string gives no filters.
TEST(FileFilter, BothClassicFormsParse) {
    using Patterns = std::vector<std::string>;
    const struct {
        std::string filter;
        std::vector<std::pair<std::string, Patterns>> expected;
    } cases[] = {
        {"QVR File (*.qvr;*.asf)|*.qvr;*.asf|", {{"QVR File (*.qvr;*.asf)", {"*.qvr", "*.asf"}}}},
        {"A|*.a|All files|*.*||", {{"A", {"*.a"}}, {"All files", {"*.*"}}}},
        {std::string("A\0*.a\0B\0 *.b ; *.c \0\0", 21), {{"A", {"*.a"}}, {"B", {"*.b", "*.c"}}}},
        {"No patterns||Some|*.s|", {{"Some", {"*.s"}}}},
        {"", {}},
    };
    // The NUL-separated case is built with an explicit length of 21, because a plain C string
    // would end at its first NUL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto filters = ui::ParseFileFilter(c.filter);
        ASSERT_EQ(filters.size(), c.expected.size());
        for (size_t i = 0; i < filters.size(); ++i) {
            EXPECT_EQ(filters[i].description, c.expected[i].first);
            EXPECT_EQ(filters[i].patterns, c.expected[i].second);
        }
    }
    // The pointer form gets no length, so for the NUL style it has to find the end by the double
    // NUL: the one written plus the literal's own.
    EXPECT_EQ(ui::ParseFileFilterList("A\0*.a\0B\0*.b\0").size(), 2u);
    EXPECT_EQ(ui::ParseFileFilterList("QVR File|*.qvr|").size(), 1u);
    EXPECT_TRUE(ui::ParseFileFilterList(nullptr).empty());
}

class OpenFileTest : public UiTest {
protected:
    void SetUp() override {
        // The handler keeps the request for later checks and returns whatever the test put in
        // answer; nullopt stands for a cancelled dialog.
        previous = ui::SetOpenFileHandler([this](const ui::OpenFileRequest& request) {
            seen = request;
            return answer;
        });
    }
    // The handler captures this fixture, so the earlier one must be back before the fixture is
    // destroyed.
    void TearDown() override { ui::SetOpenFileHandler(previous); }

    OPENFILENAME Request(DWORD flags) {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "QVR File (*.qvr;*.asf)|*.qvr;*.asf|";
        // The result is written into the fixture's buffer, so it stays readable after the
        // OPENFILENAME is gone.
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = sizeof buffer;
        ofn.lpstrTitle = "Open";
        ofn.Flags = flags;
        return ofn;
    }

    ui::OpenFileHandler previous;
    ui::OpenFileRequest seen;
    std::optional<std::vector<std::string>> answer;
    char buffer[4001] = {};
};

TEST_F(OpenFileTest, SeveralFilesComeBackAsTheFolderAndTheirNames) {
    answer = std::vector<std::string>{"/rec/day 1/b.qvr", "/rec/day 1/a.asf", "/rec/day 1/č.qvr"};
    OPENFILENAME ofn = Request(OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                               OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].patterns, (std::vector<std::string>{"*.qvr", "*.asf"}));
    EXPECT_EQ(seen.title, "Open");
    EXPECT_TRUE(seen.flags & OFN_ALLOWMULTISELECT);

    const char raw[] = "/rec/day 1\0b.qvr\0a.asf\0\xC4\x8D.qvr\0"; // and the literal's NUL
    // sizeof counts the literal's implicit NUL, so the expected text ends in two: one closes the
    // last name, the other closes the list.
    const std::string expected(raw, sizeof raw);
    EXPECT_EQ(std::string(buffer, expected.size()), expected);
    // "/rec/day 1" has 10 characters and a NUL, so the first name starts at 11. The extension
    // offset points past its dot.
    EXPECT_EQ(ofn.nFileOffset, 11);
    EXPECT_EQ(std::string(buffer + ofn.nFileExtension), "qvr");
}

TEST_F(OpenFileTest, OneFileComesBackAsItsFullPath) {
    answer = std::vector<std::string>{"/rec/only.qvr"};
    // A single choice has the same layout with or without multi-select: one full path, not folder
    // and name apart.
    for (DWORD flags : {DWORD{0}, OFN_ALLOWMULTISELECT}) {
        OPENFILENAME ofn = Request(flags);
        ASSERT_TRUE(GetOpenFileName(&ofn));
        EXPECT_STREQ(buffer, "/rec/only.qvr");
        // The second NUL lets a caller that walks a list stop after this one entry.
        EXPECT_EQ(buffer[std::strlen(buffer) + 1], '\0');
        EXPECT_EQ(ofn.nFileOffset, 5);
    }
}

TEST_F(OpenFileTest, CancelAndAShortBufferAnswerFalse) {
    answer = std::nullopt;
    OPENFILENAME ofn = Request(OFN_ALLOWMULTISELECT);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // Cancelling returns false with error 0, which is how a caller tells it from a real failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    answer = std::vector<std::string>{"/rec/a-long-name.qvr", "/rec/b-long-name.qvr"};
    ofn.nMaxFile = 20;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // On a short buffer, its first two bytes receive the size required, as a WORD.
    WORD needed = 0;
    std::memcpy(&needed, buffer, sizeof needed);
    // "/rec" takes 5 with its NUL, each 15-letter name takes 16, and the list's final NUL adds 1:
    // 38 in total, against the 20 offered.
    EXPECT_EQ(needed, 5 + 16 + 16 + 1);
}

TEST_F(UiTest, TheToolkitsDialogOffersTheFilterAndReturnsTheChosenFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The upper-case name checks that matching ignores case: "*.qvr" must also be offered as
    // "*.QVR", or this file would not fit the filter on a case-sensitive file system.
    const QString a = folder.filePath("A.QVR");
    const QString b = folder.filePath("b.asf");
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList offered;
    // Held in a named std::function so that it can schedule itself again, every 10 ms, until the
    // dialog is visible.
    std::function<void()> answerDialog = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog && dialog->isVisible()) {
                offered = dialog->nameFilters();
                // Several names are given quoted in one string, as a user would type them into the
                // name field.
                dialog->selectFile(QStringLiteral("\"A.QVR\" \"b.asf\""));
                // QFileDialog's accept() is protected, so it is invoked by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
        }
        QTimer::singleShot(10, answerDialog);
    };
    // Queued before AskOpenFiles, whose own event loop then runs it.
    QTimer::singleShot(0, answerDialog);

    ui::OpenFileRequest request;
    request.filters = ui::ParseFileFilter("QVR File (*.qvr;*.asf)|*.qvr;*.asf|");
    request.initialFolder = folder.path().toStdString();
    request.flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
    const auto chosen = ui::AskOpenFiles(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(offered, QStringList{"QVR File (*.qvr *.QVR *.asf *.ASF)"});
    EXPECT_EQ(*chosen, (std::vector<std::string>{a.toStdString(), b.toStdString()}));
}

} // namespace
