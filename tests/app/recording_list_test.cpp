// The list of loaded recordings: Load, drop, Start, Pre, Next, Del, Close File and Close
// All File with the combo box and the entry labels; the checks before a recording is
// opened; the channel mask of a work folder; the File menu and its File List.
#include "app_environment.h"

#include "platform/com/runtime.h"
#include "platform/media/graph_manager.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_window.h"
#include "platform/ui/window.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace app_test;

namespace {

constexpr const char* kSmall = "--fps 10 --gop 10 --width 176 --height 144 --seconds 3";

// Five small recordings: the first, third and fifth one channel without sound (played
// directly), the second and fourth two channels with sound (split).
std::vector<fs::path> FiveRecordings() {
    std::vector<fs::path> files;
    for (int i = 0; i < 5; ++i) {
        const bool split = i % 2 == 1;
        files.push_back(
            Recording("list-" + std::to_string(i),
                      std::string(split ? "--channels 2 --audio " : "--channels 1 --no-audio ") +
                          kSmall + " --seed " + std::to_string(i + 1)));
    }
    return files;
}

std::vector<std::string> ComboItems(const PlayerWindow& window) {
    const HWND combo = window.Item(IDC_FILE_COMBO);
    std::vector<std::string> items;
    const int count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        items.push_back(ui::GetComboBoxItemText(combo, i));
    }
    return items;
}

std::vector<std::string> Strings(const std::vector<fs::path>& files) {
    std::vector<std::string> texts;
    for (const fs::path& file : files) {
        texts.push_back(file.string());
    }
    return texts;
}

int ComboSelection(const PlayerWindow& window) {
    return static_cast<int>(SendMessage(window.Item(IDC_FILE_COMBO), CB_GETCURSEL, 0, 0));
}

void SelectInCombo(PlayerWindow& window, int index) {
    SendMessage(window.Item(IDC_FILE_COMBO), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string Caption(const PlayerWindow& window) {
    return ui::GetWindowTextString(window.hwnd());
}

// Work folders that exist under the application-data folder.
size_t WorkFoldersOnDisk() {
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator it(WorkRoot(), error), end; !error && it != end; ++it) {
        count += it->is_directory() ? 1 : 0;
    }
    return count;
}

// What is open: the entry index, the caption, a playing graph, the labels.
void ExpectOpen(const PlayerWindow& window, int index, const fs::path& file, int count) {
    const auto& dialog = const_cast<PlayerWindow&>(window).dialog();
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), index);
    EXPECT_EQ(Caption(window), file.string());
    EXPECT_EQ(ComboSelection(window), index);
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER),
              std::to_string(index + 1) + " / " + std::to_string(count));
    EXPECT_EQ(window.Text(IDC_ENTRY_COUNT), std::to_string(count));
    ASSERT_EQ(dialog.Playback().Sets().size(), 1u);
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).at(index)->setIndex, 0);
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).at(index)->opened, 1);
    ASSERT_NE(dialog.Playback().Slot(0), nullptr);
    EXPECT_NE(dialog.Playback().PlayingSlots(), 0);
    EXPECT_TRUE(window.Enabled(IDC_SEEK_BAR));
}

void ExpectNothingOpen(const PlayerWindow& window) {
    const auto& dialog = const_cast<PlayerWindow&>(window).dialog();
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), -1);
    EXPECT_EQ(Caption(window), "Quenlo");
    EXPECT_EQ(ComboSelection(window), -1) << "the box shows what is open: nothing";
    EXPECT_FALSE(window.Enabled(IDC_SEEK_BAR));
    EXPECT_EQ(window.BarPosition(), 0);
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);
    for (CDXGraph* graph : dialog.Playback().Slots()) {
        EXPECT_EQ(graph, nullptr);
    }
    EXPECT_EQ(dialog.Playback().AudioGraph(), nullptr);
    EXPECT_TRUE(dialog.Playback().Sets().empty());
    EXPECT_EQ(WorkFoldersOnDisk(), 0u);
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a file manager delivers when files are dropped on the window: their URLs.
void DropUrls(PlayerWindow& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = ui::WidgetFromHwnd(window.hwnd());
    QDragEnterEvent enter(QPoint(40, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

void DropOn(PlayerWindow& window, const std::vector<fs::path>& files) {
    QList<QUrl> urls;
    for (const fs::path& file : files) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    DropUrls(window, urls);
}

// Records every File menu the dialog tracks and answers `choice`.
struct MenuRecorder {
    struct Shown {
        int x;
        int y;
        std::vector<std::string> items;
        std::vector<std::string> fileList;
        std::vector<bool> fileListChecked;
    };
    explicit MenuRecorder(UINT answer = 0) : choice(answer) {
        ui::SetPopupMenuHandler([this](HMENU menu, int x, int y, HWND) {
            Shown shown{x, y, {}, {}, {}};
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                shown.items.push_back(ui::GetMenuItemText(menu, i, MF_BYPOSITION));
            }
            if (const HMENU list = GetSubMenu(menu, FILE_LIST_MENU_POSITION)) {
                for (int i = 0; i < GetMenuItemCount(list); ++i) {
                    shown.fileList.push_back(ui::GetMenuItemText(list, i, MF_BYPOSITION));
                    shown.fileListChecked.push_back(
                        (GetMenuState(list, i, MF_BYPOSITION) & MF_CHECKED) != 0);
                }
            }
            menus.push_back(shown);
            return choice;
        });
    }
    ~MenuRecorder() { ui::SetPopupMenuHandler({}); }
    UINT choice;
    std::vector<Shown> menus;
};

} // namespace

TEST(RecordingList, LoadingFiveFilesOpensTheFirst) {
    const std::vector<fs::path> files = FiveRecordings();
    PlayerWindow window;
    window.Load(files);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(ComboItems(window), Strings(files)) << "in the order given, never sorted";
    ExpectOpen(window, 0, files[0], 5);
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_TRUE(window.Enabled(IDC_NEXT));
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(PlayerDialogTestAccess::Playlist(window.dialog())[i]->setIndex, -1);
        EXPECT_EQ(PlayerDialogTestAccess::Playlist(window.dialog())[i]->opened, 0);
    }

    // A second Load replaces the list: one file, Pre and Next both disabled.
    window.Load({files[1]});
    ExpectOpen(window, 0, files[1], 1);
    EXPECT_EQ(ComboItems(window), Strings({files[1]}));
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_FALSE(window.Enabled(IDC_NEXT));
    EXPECT_EQ(WorkFoldersOnDisk(), 0u) << "the recording is read straight: no folder";
}

TEST(RecordingList, DroppedFilesAreLoadedAsALoadWould) {
    const std::vector<fs::path> files = FiveRecordings();
    PlayerWindow window;
    window.Load(files);
    DropOn(window, {files[3], files[4]});
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(ComboItems(window), Strings({files[3], files[4]}));
    ExpectOpen(window, 0, files[3], 2);
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_TRUE(window.Enabled(IDC_NEXT));
    EXPECT_EQ(WorkFoldersOnDisk(), 0u);
}

TEST(RecordingList, PreAndNextStepThroughTheList) {
    const std::vector<fs::path> files = FiveRecordings();
    PlayerWindow window;
    window.Load(files);
    auto& dialog = window.dialog();

    window.Click(IDC_NEXT);
    ExpectOpen(window, 1, files[1], 5);
    EXPECT_FALSE(window.Enabled(IDC_NEXT)) << "until timer 2 fires";
    ASSERT_EQ(PlayerDialogTestAccess::WorkFolders(dialog).size(), 1u);
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog)[0].empty()) << "no work folder";
    ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_NEXT) && window.Enabled(IDC_PRE); }));

    // Pre then Next at once: both stay disabled until timer 2 fires.
    window.Click(IDC_PRE);
    ExpectOpen(window, 0, files[0], 5);
    EXPECT_EQ(WorkFoldersOnDisk(), 0u) << "nothing of the closed recording stays";
    window.Click(IDC_NEXT);
    ExpectOpen(window, 1, files[1], 5);
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_FALSE(window.Enabled(IDC_NEXT));
    ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_NEXT) && window.Enabled(IDC_PRE); }));

    // To the end: Next is disabled there, and its command does nothing.
    for (int i = 2; i < 5; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_NEXT); }));
        window.Click(IDC_NEXT);
        ExpectOpen(window, i, files[i], 5);
    }
    // Timer 2 gives Pre back; Next stays disabled at the end.
    EXPECT_TRUE(WaitUntil([&] { return window.Enabled(IDC_PRE); }));
    EXPECT_FALSE(window.Enabled(IDC_NEXT));
    window.Command(IDC_NEXT);
    ExpectOpen(window, 4, files[4], 5);

    // Start opens the combo's selection; Pre on the first entry does nothing.
    SelectInCombo(window, 0);
    window.Click(IDC_START);
    ExpectOpen(window, 0, files[0], 5);
    window.Command(IDC_PRE);
    ExpectOpen(window, 0, files[0], 5);
    EXPECT_TRUE(window.Messages().empty());
}

TEST(RecordingList, DelRemovesTheSelectedEntry) {
    const std::vector<fs::path> files = FiveRecordings();
    PlayerWindow window;
    window.Load(files);
    auto& dialog = window.dialog();
    SelectInCombo(window, 3);
    window.Click(IDC_START);
    ExpectOpen(window, 3, files[3], 5);
    ASSERT_EQ(WorkFoldersOnDisk(), 0u);

    // An entry before the open one: the same recording stays open, one place up.
    SelectInCombo(window, 1);
    window.Click(IDC_DEL);
    EXPECT_EQ(ComboItems(window), Strings({files[0], files[2], files[3], files[4]}));
    ExpectOpen(window, 2, files[3], 4);
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog)[2]->path,
              media::Utf8ToWide(files[3].string()));
    EXPECT_EQ(WorkFoldersOnDisk(), 0u) << "it plays on, from the recording";

    // The open entry: its playback stops, its folder goes, nothing is open.
    SelectInCombo(window, 2);
    window.Click(IDC_DEL);
    EXPECT_EQ(ComboItems(window), Strings({files[0], files[2], files[4]}));
    ExpectNothingOpen(window);
    EXPECT_EQ(window.Text(IDC_ENTRY_COUNT), "3");
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER), "- / 3");
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).size(), 3u);

    // The rest can still be opened. Deleting the entry that was open first (before
    // Start) leaves the open recording playing.
    SelectInCombo(window, 1);
    window.Click(IDC_START);
    ExpectOpen(window, 1, files[2], 3);
    SelectInCombo(window, 0);
    window.Click(IDC_DEL);
    ExpectOpen(window, 0, files[2], 2);
    EXPECT_EQ(WorkFoldersOnDisk(), 0u);
    ui::ProcessEventsFor(300); // the graphs go on playing

    // The last one deleted empties the box.
    for (int left = 2; left > 0; --left) {
        SelectInCombo(window, 0);
        window.Click(IDC_DEL);
    }
    EXPECT_TRUE(ComboItems(window).empty());
    EXPECT_TRUE(PlayerDialogTestAccess::Playlist(dialog).empty());
    ExpectNothingOpen(window);
    EXPECT_TRUE(window.Messages().empty());
}

TEST(RecordingList, CloseFileAndCloseAllFile) {
    const std::vector<fs::path> files = FiveRecordings();
    PlayerWindow window;
    window.Load(files);
    auto& dialog = window.dialog();
    window.Click(IDC_NEXT);
    ExpectOpen(window, 1, files[1], 5);
    ASSERT_EQ(WorkFoldersOnDisk(), 0u);

    window.Command(ID_FILE_CLOSE);
    ExpectNothingOpen(window);
    EXPECT_EQ(ComboItems(window), Strings({files[0], files[2], files[3], files[4]}));
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).size(), 4u);
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).empty());
    EXPECT_EQ(window.Text(IDC_ENTRY_COUNT), "4");

    SelectInCombo(window, 2);
    window.Click(IDC_START);
    ExpectOpen(window, 2, files[3], 4);
    window.Command(ID_FILE_CLOSE_ALL);
    ExpectNothingOpen(window);
    EXPECT_TRUE(ComboItems(window).empty());
    EXPECT_TRUE(PlayerDialogTestAccess::Playlist(dialog).empty());
    EXPECT_TRUE(PlayerDialogTestAccess::WorkFolders(dialog).empty());
    // The labels count the empty list.
    EXPECT_EQ(window.Text(IDC_ENTRY_COUNT), "0");
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER), "") << "an empty list counts nothing";
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_FALSE(window.Enabled(IDC_NEXT));
    // Nothing open: both do nothing more.
    window.Command(ID_FILE_CLOSE);
    window.Command(ID_FILE_CLOSE_ALL);
    ExpectNothingOpen(window);
    EXPECT_TRUE(window.Messages().empty());
}

// A refused file: one message, the list kept, nothing open, the channel boxes disabled.
TEST(RecordingList, OpeningChecksTheFileFirst) {
    // The files of one Load come from one folder, as the file dialog gives them.
    const fs::path folder = ScratchFolder() / "checks";
    fs::create_directories(folder);
    const fs::path good = folder / "good.qvr";
    fs::copy_file(FiveRecordings()[1], good, fs::copy_options::overwrite_existing);
    const fs::path wrongExtension = folder / "clip.mp4";
    fs::copy_file(good, wrongExtension, fs::copy_options::overwrite_existing);
    struct Case {
        std::string name;
        fs::path file;
        const char* message; // null: opens
    };
    std::vector<Case> cases = {
        {"extension", wrongExtension, "Not supported file format !!!"},
        {"missing file", folder / "missing.qvr",
         "Failed to open the file to read, please check it !"},
        // Not a file to read: a FIFO no one writes would block the window for good.
        {"FIFO", folder / "fifo.qvr", "Failed to open the file to read, please check it !"},
        {"folder", folder / "folder.qvr", "Failed to open the file to read, please check it !"},
    };
    fs::remove(folder / "fifo.qvr");
    ASSERT_EQ(mkfifo((folder / "fifo.qvr").c_str(), 0600), 0);
    fs::create_directories(folder / "folder.qvr");
    const std::string bytes = ReadBytes(good);
    for (int byte : {0x05, 0x09, 0x0F, 0x1D, 0x04, 0xF4, 0x30}) {
        std::string patched = bytes;
        patched[649] = static_cast<char>(byte);
        const fs::path file = folder / ("definition-" + std::to_string(byte) + ".qvr");
        WriteBytes(file, patched);
        const bool refused = (byte & 0x0F) > 4;
        cases.push_back(
            {"definition byte " + std::to_string(byte), file,
             refused ? "The Audio channel definition isn't correct, please check it !" : nullptr});
    }
    // Written by the recorder simulator itself.
    for (int definition : {5, 15}) {
        const fs::path file = folder / ("simulated-" + std::to_string(definition) + ".qvr");
        fs::copy_file(Recording("definition-" + std::to_string(definition),
                                std::string("--channels 2 --audio --audio-definition ") +
                                    std::to_string(definition) + " " + kSmall),
                      file, fs::copy_options::overwrite_existing);
        cases.push_back({"simulator definition " + std::to_string(definition), file,
                         "The Audio channel definition isn't correct, please check it !"});
    }
    // The path is opened as given: upper-case letters in the name are no obstacle.
    const fs::path upper = folder / "Upper.QVR";
    fs::copy_file(good, upper, fs::copy_options::overwrite_existing);
    cases.push_back({"upper-case name", upper, nullptr});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWindow window;
        window.Load({c.file, good});
        auto& dialog = window.dialog();
        EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).size(), 2u);
        EXPECT_EQ(ComboItems(window).size(), 2u);
        if (!c.message) {
            EXPECT_TRUE(window.Messages().empty());
            ExpectOpen(window, 0, c.file, 2);
            continue;
        }
        EXPECT_EQ(window.Messages(),
                  std::vector<std::string>{std::string(c.message) + "\n" + c.file.string()})
            << "the system's text, then the file's name on a line of its own";
        ExpectNothingOpen(window);
        EXPECT_TRUE(dialog.Playback().Sets().empty());
        EXPECT_EQ(WorkFoldersOnDisk(), 0u);
        for (int id = IDC_CHANNEL1_CHECK; id <= IDC_CHANNEL4_CHECK; ++id) {
            EXPECT_FALSE(window.Enabled(id)) << id;
            EXPECT_FALSE(window.Checked(id)) << id;
        }
        EXPECT_FALSE(window.Checked(IDC_AUDIO_CHECK));
        // The other entry still opens.
        window.ClearMessages();
        SelectInCombo(window, 1);
        window.Click(IDC_START);
        ExpectOpen(window, 1, good, 2);
        EXPECT_TRUE(window.Messages().empty());
    }
}

// A user's drag of the seek bar from its left end to `fraction` of its width.
void DragBarWithMouse(PlayerWindow& window, double fraction) {
    QWidget* bar = ui::WidgetFromHwnd(window.Item(IDC_SEEK_BAR));
    ASSERT_NE(bar, nullptr);
    const QPointF from(4, bar->height() / 2.0);
    const QPointF to(bar->width() * fraction, bar->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, from, bar->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QApplication::sendEvent(bar, &move);
    QApplication::sendEvent(bar, &release);
}

// After a refused entry Pre and Next step from its place, are disabled at the ends of
// the list, and nothing seems open: no caption, no selection, no bar to drag.
TEST(RecordingList, AfterARefusalPreAndNextStepOnFromItsPlace) {
    // The files of one Load come from one folder, as the file dialog gives them.
    const fs::path folder = ScratchFolder() / "refusals";
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (const fs::path& file : FiveRecordings()) {
        files.push_back(folder / file.filename());
        fs::copy_file(file, files.back(), fs::copy_options::overwrite_existing);
    }
    const fs::path badDefinition = folder / "bad-definition.qvr";
    std::string bytes = ReadBytes(files[1]);
    bytes[649] = 0x05;
    WriteBytes(badDefinition, bytes);
    // Passes the checks of the list, but neither the reader nor the player can use it.
    const fs::path junk = folder / "junk.qvr";
    WriteBytes(junk, std::string(2000, 'q'));

    PlayerWindow window;
    window.Load({badDefinition, files[0], junk, files[2]});
    EXPECT_EQ(
        window.Messages(),
        std::vector<std::string>{"The Audio channel definition isn't correct, please check it !\n" +
                                 badDefinition.string()});
    ExpectNothingOpen(window);
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_TRUE(window.Enabled(IDC_NEXT));

    // Nothing open: the user cannot drag the bar, and a position put on it by other
    // means is not where the next recording starts.
    DragBarWithMouse(window, 0.75);
    EXPECT_EQ(window.BarPosition(), 0);
    window.DragBarTo(750);

    // Next opens the entry after the refused one.
    window.ClearMessages();
    window.Click(IDC_NEXT);
    ExpectOpen(window, 1, files[0], 4);
    EXPECT_EQ(window.BarPosition(), 0);
    double position = -1;
    ASSERT_TRUE(window.dialog().Playback().Slot(0)->GetCurrentPosition(&position));
    EXPECT_LT(position, 1.0) << "the recording starts at its beginning";
    ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_NEXT) && window.Enabled(IDC_PRE); }));

    // A file of which nothing can be built: its container message alone, and no pane
    // that seems to play.
    window.Click(IDC_NEXT);
    ASSERT_EQ(window.Messages().size(), 1u);
    EXPECT_EQ(window.Messages()[0].rfind("The QVR File Parse Error", 0), 0u)
        << window.Messages()[0];
    ExpectNothingOpen(window);
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER), "- / 4");
    ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_NEXT) && window.Enabled(IDC_PRE); }));
    window.ClearMessages();
    window.Click(IDC_NEXT);
    ExpectOpen(window, 3, files[2], 4);
    // Timer 2 gives Pre back; Next stays disabled at the end of the list.
    EXPECT_TRUE(WaitUntil([&] { return window.Enabled(IDC_PRE); }));
    EXPECT_FALSE(window.Enabled(IDC_NEXT)) << "the end of the list";

    // Pre onto the refused entry, and Pre again from its place.
    window.Click(IDC_PRE);
    ExpectNothingOpen(window);
    ASSERT_TRUE(WaitUntil([&] { return window.Enabled(IDC_PRE); }));
    window.ClearMessages();
    window.Click(IDC_PRE);
    ExpectOpen(window, 1, files[0], 4);

    // Start on the last entry: Next is disabled at once; on the first, Pre.
    SelectInCombo(window, 3);
    window.Click(IDC_START);
    ExpectOpen(window, 3, files[2], 4);
    EXPECT_FALSE(window.Enabled(IDC_NEXT));
    EXPECT_TRUE(window.Enabled(IDC_PRE));
    SelectInCombo(window, 0);
    window.Click(IDC_START);
    ExpectNothingOpen(window);
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    EXPECT_TRUE(window.Enabled(IDC_NEXT));

    // Deleting the refused entry: Next opens what followed it.
    window.ClearMessages();
    SelectInCombo(window, 0);
    window.Click(IDC_DEL);
    EXPECT_FALSE(window.Enabled(IDC_PRE));
    window.Click(IDC_NEXT);
    ExpectOpen(window, 0, files[0], 3);
    EXPECT_TRUE(window.Messages().empty());
}

// Names are bytes: a Latin-1 name from old media opens as chosen or dropped (the split
// one and the one played directly alike), and the window shows it readably.
TEST(RecordingList, ANameThatIsNotUtf8OpensAndShowsReadably) {
    const fs::path folder = ScratchFolder() / "latin-1";
    fs::create_directories(folder);
    const std::string split = folder.string() + "/caf\xE9 \xE0 l'entr\xE9"
                                                "e.qvr";
    const std::string direct = folder.string() + "/r\xE9sum\xE9.qvr";
    fs::copy_file(FiveRecordings()[1], split, fs::copy_options::overwrite_existing);
    fs::copy_file(FiveRecordings()[0], direct, fs::copy_options::overwrite_existing);
    const std::string splitShown = folder.string() + "/caf\u00E9 \u00E0 l'entr\u00E9"
                                                     "e.qvr";
    const std::string directShown = folder.string() + "/r\u00E9sum\u00E9.qvr";

    PlayerWindow window;
    auto& dialog = window.dialog();
    const auto expectOpen = [&](int index, const std::string& bytes, const std::string& shown) {
        EXPECT_TRUE(window.Messages().empty()) << window.Messages()[0];
        EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), index);
        ASSERT_LT(static_cast<size_t>(index), PlayerDialogTestAccess::Playlist(dialog).size());
        EXPECT_EQ(media::WideToUtf8(PlayerDialogTestAccess::Playlist(dialog)[index]->path), bytes);
        EXPECT_EQ(Caption(window), shown);
        ASSERT_FALSE(dialog.Playback().Sets().empty());
        EXPECT_NE(dialog.Playback().Slot(0), nullptr);
        EXPECT_NE(dialog.Playback().PlayingSlots(), 0);
    };

    window.Load({split, direct});
    expectOpen(0, split, splitShown);
    EXPECT_EQ(ComboItems(window), (std::vector<std::string>{splitShown, directShown}));
    EXPECT_EQ(dialog.Playback().ChannelMask(), 0x03) << "split into its two channels";
    window.Click(IDC_NEXT);
    expectOpen(1, direct, directShown);

    // Dropped: the file manager percent-encodes the bytes of the name.
    const QUrl url = QUrl::fromEncoded(QByteArray("file://") +
                                       QByteArray::fromStdString(split).toPercentEncoding("/"));
    ASSERT_TRUE(url.isValid());
    DropUrls(window, {url});
    expectOpen(0, split, splitShown);
}

// Mask bits follow the listing order of the work folder, not the digits in the names:
// Video1, Video2 and Video4 are channels 1, 2 and 3.
TEST(RecordingList, MaskBitsFollowTheListingOrder) {
    const fs::path recording = FourChannelRecording(2);
    struct Case {
        const char* name;
        std::vector<std::string> remove;
        uint8_t mask;
        size_t graphs;
        bool audio;
        bool audioGraphFails = false; // the sound's graph cannot be created
    };
    const Case cases[] = {
        {"all four", {}, 0x0F, 4, true},
        {"no Video3", {"Video3.qvr"}, 0x07, 3, true},
        {"no Video1, no sound", {"Video1.qvr", "Audio1.wav"}, 0x07, 3, false},
        {"Video4 alone", {"Video1.qvr", "Video2.qvr", "Video3.qvr"}, 0x01, 1, true},
        {"all four, no graph for the sound", {}, 0x0F, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = ScratchFolder() / "by-hand";
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(RunCommand(std::string(QUENLO_SPLIT) + " --no-sync '" + recording.string() +
                               "' '" + folder.string() + "' >/dev/null"));
        for (const std::string& name : c.remove) {
            fs::remove(folder / name);
        }
        PlayerWindow window;
        auto& dialog = window.dialog();
        PlayerDialogTestAccess::WorkFolders(dialog).push_back(media::Utf8ToWide(folder.string()));
        if (c.audioGraphFails) {
            // The folder lists Audio1.wav first: the first graph made is the sound's. Its
            // creation fails, and puts the graph manager back for the channels.
            com::RegisterBuiltinClass(CLSID_FilterGraph, [](IUnknown*, REFIID, void**) {
                media::RegisterGraphClasses();
                return E_OUTOFMEMORY;
            });
        }
        const OpenedSlots opened = dialog.Playback().OpenSlots(
            PreparedRecording{media::Utf8ToWide(folder.string()), true, {}}, window.hwnd());
        media::RegisterGraphClasses();
        EXPECT_EQ(dialog.Playback().ChannelMask(), c.mask);
        EXPECT_EQ(static_cast<size_t>(opened.playable), c.graphs);
        ASSERT_NE(opened.set, nullptr);
        const RecordingSet* set = opened.set;
        ASSERT_EQ(set->graphs.size(), c.graphs);
        EXPECT_EQ(set->audioGraph != nullptr, c.audio);
        if (c.remove == std::vector<std::string>{"Video3.qvr"}) {
            EXPECT_NE(set->graphs[2]->mFileName.find(L"Video4.qvr"), std::wstring::npos)
                << "channel 3's slot holds Video4";
        }
        dialog.CloseAllSets();
        EXPECT_FALSE(fs::exists(folder)) << "the folder goes with its set";
    }
}

// The File menu opens at a right click (as WM_USER+120 at the click point), lists the
// loaded files in its File List with the open one checked, and its items work.
TEST(RecordingList, FileMenuAndItsFileList) {
    const std::vector<fs::path> files = FiveRecordings();
    PlayerWindow window;
    window.Load({files[0], files[1], files[2]});
    window.Click(IDC_NEXT);
    ExpectOpen(window, 1, files[1], 3);

    {
        MenuRecorder menu;
        POINT at{120, 90};
        SendMessage(window.hwnd(), WM_USER + 120, 0, reinterpret_cast<LPARAM>(&at));
        ASSERT_EQ(menu.menus.size(), 1u);
        POINT screen = at;
        ClientToScreen(window.hwnd(), &screen);
        EXPECT_EQ(menu.menus[0].x, screen.x - 3);
        EXPECT_EQ(menu.menus[0].y, screen.y - 7);
        EXPECT_EQ(menu.menus[0].items,
                  (std::vector<std::string>{"Load File..", "Close File", "Close All File",
                                            "File List", "Audio Device", "Snapshot (JPEG)",
                                            "Snapshot (BMP)", "Export AVI...", "Exit"}));
        EXPECT_EQ(menu.menus[0].fileList, (std::vector<std::string>{files[0].filename().string(),
                                                                    files[1].filename().string(),
                                                                    files[2].filename().string()}));
        EXPECT_EQ(menu.menus[0].fileListChecked, (std::vector<bool>{false, true, false}));
    }

    // A right click on the dialog, as the user makes it: the menu at the click point;
    // choosing the third file opens it.
    {
        MenuRecorder menu(ID_FILE_LIST_FIRST + 2);
        QWidget* widget = ui::WidgetFromHwnd(window.hwnd());
        const QPointF local(200, 150);
        const QPointF global = widget->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        ASSERT_EQ(menu.menus.size(), 1u);
        EXPECT_EQ(menu.menus[0].x, static_cast<int>(global.x()) - 3);
        EXPECT_EQ(menu.menus[0].y, static_cast<int>(global.y()) - 7);
        ASSERT_TRUE(
            WaitUntil([&] { return PlayerDialogTestAccess::CurrentEntry(window.dialog()) == 2; }));
        ExpectOpen(window, 2, files[2], 3);
    }

    // The menu follows the list: after Close File two files, none checked.
    window.Command(ID_FILE_CLOSE);
    {
        MenuRecorder menu(ID_FILE_CLOSE_ALL);
        POINT at{10, 10};
        SendMessage(window.hwnd(), WM_USER + 120, 0, reinterpret_cast<LPARAM>(&at));
        ASSERT_EQ(menu.menus.size(), 1u);
        EXPECT_EQ(menu.menus[0].fileList.size(), 2u);
        EXPECT_EQ(menu.menus[0].fileListChecked, (std::vector<bool>{false, false}));
        EXPECT_TRUE(WaitUntil([&] {
            return PlayerDialogTestAccess::Playlist(window.dialog()).empty();
        })) << "Close All File chosen from the menu";
    }
    ExpectNothingOpen(window);
    EXPECT_TRUE(window.Messages().empty());
}
