// What a user of the window meets besides the transport: Esc and Enter leave it open,
// the times read as a clock, the entry counter as "1 / 5".
#include "app_environment.h"

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_window.h"
#include "platform/ui/window.h"
#include "player/app/time_text.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <fstream>

using namespace app_test;

namespace {

// Delivers the key straight to the widget that has the focus inside the window, or to the window
// itself when none has, so no real keyboard or active window is needed. The closing processEvents
// lets whatever the key posted run before the caller checks the outcome.
void PressKey(PlayerWindow& window, Qt::Key key) {
    QWidget* top = ui::WidgetFromHwnd(window.hwnd());
    ASSERT_NE(top, nullptr);
    // focusWidget() of the top widget is the child the window itself remembers, which exists even
    // while the window is not the active one.
    QWidget* target = top->focusWidget() ? top->focusWidget() : top;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

} // namespace

TEST(TimeText, ReadsAsAClock) {
    // The time is rounded to tenths before it is split into fields, so the carry goes all the way
    // up: 59.96 gives 600 tenths and reads 1:00.0, not 0:60.0, and 3599.96 gains an hour. Halves
    // go up (61.25 reads 1:01.3). Negative input and NaN (0.0 / 0.0) read as zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00.0"},          {-3, "0:00.0"},         {0.04, "0:00.0"},
                 {0.05, "0:00.1"},       {12.5, "0:12.5"},       {59.96, "1:00.0"},
                 {61.25, "1:01.3"},      {3356.95, "55:57.0"},   {3599.94, "59:59.9"},
                 {3599.96, "1:00:00.0"}, {6551.96, "1:49:12.0"}, {36000, "10:00:00.0"},
                 {0.0 / 0.0, "0:00.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerTimeText(c.seconds), c.text) << c.seconds;
    }
}

// Esc and Enter, wherever the focus is, close nothing and keep the list and the
// recording open; the close button and Exit still close.
TEST(WindowKeys, EscAndEnterLeaveTheWindowOpen) {
    PlayerWindow window;
    window.Load({FourChannelRecording(4), FourChannelRecording(6)});
    auto& dialog = window.dialog();
    ASSERT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0);
    // 0 leaves the focus where loading put it, so it has to come first: the later rounds move the
    // focus.
    for (const int focus : {0, IDC_PLAY, IDC_FILE_COMBO, IDC_SEEK_BAR}) {
        SCOPED_TRACE(focus);
        if (focus) {
            SetFocus(window.Item(focus));
        }
        // Key_Return is the main Enter key and Key_Enter the one on the number pad; Qt reports
        // them as different keys.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            PressKey(window, key);
        }
        // A Win32 dialog turns Esc and Enter into these two commands, so they are sent directly as
        // well, to cover that route whatever the focused widget did with the keys.
        window.Command(IDCANCEL);
        window.Command(IDOK);
        // A close could be posted instead of done at once; 50 ms of events gives it time to show
        // before the checks.
        ui::ProcessEventsFor(50);
        EXPECT_TRUE(IsWindowVisible(window.hwnd()));
        EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), 0);
        EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).size(), 2u);
        EXPECT_EQ(PlayerDialogTestAccess::WorkFolders(dialog).size(), 1u);
    }
    // SendMessage returns after the handler has run, so no waiting is needed. It also proves that
    // this window can close, without which the checks above would mean little.
    SendMessage(window.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window.hwnd()));
}

// The labels read h:mm:ss.t (m:ss.t under an hour) and the counter "1 / 2".
TEST(WindowLabels, TimesAndCounterAreReadable) {
    PlayerWindow window;
    EXPECT_EQ(window.Text(IDC_POSITION), "0:00.0");
    EXPECT_EQ(window.Text(IDC_DURATION), "0:00.0");
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER), "");
    window.Load({FourChannelRecording(6), FourChannelRecording(4)});
    // The first entry of the list is the open one, hence its 6 seconds and not the 4 of the
    // second.
    EXPECT_EQ(window.Text(IDC_DURATION), "0:06.0");
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER), "1 / 2");
    // Paused first, or playback could move the position between the drag and the reading of the
    // label.
    window.Click(IDC_PAUSE);
    // The bar runs from 0 to 1000 whatever the length: 500 of a 6 second recording is 3.0 seconds.
    window.DragBarTo(500);
    EXPECT_EQ(window.Text(IDC_POSITION), "0:03.0");
    window.Click(IDC_NEXT);
    EXPECT_EQ(window.Text(IDC_ENTRY_NUMBER), "2 / 2");
    EXPECT_EQ(window.Text(IDC_DURATION), "0:04.0");
}

// A click on the seek bar seeks every shown channel to the click; a drag still tracks.
TEST(WindowSeekBar, AClickSeeksToTheClick) {
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({FourChannelRecording(8)});
    window.Click(IDC_PAUSE);
    QWidget* bar = ui::WidgetFromHwnd(window.Item(IDC_SEEK_BAR));
    ASSERT_NE(bar, nullptr);
    // As in real Qt mouse events, `button` is the one that changed and `buttons` those still down
    // afterwards, so a release names the left button but holds none.
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                           Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(bar->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    // Forward first and then back, so a bar that only steps towards the click, or only moves
    // ahead, fails one of the rounds.
    for (const double fraction : {0.75, 0.25}) {
        SCOPED_TRACE(fraction);
        const QPoint at(static_cast<int>(bar->width() * fraction), bar->height() / 2);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_NEAR(window.BarPosition(), fraction * 1000, 40);
        // The target comes from where the bar really went, not from the fraction, so the tolerance
        // of 40 steps (0.32 s of 8 s) does not leak into the time checks. At 750 the target is 6.0
        // s.
        const double target = dialog.Playback().TotalSeconds() * window.BarPosition() / 1000.0;
        // The label is rounded to a tenth, which alone can put it 0.05 s off.
        EXPECT_NEAR(LabelSeconds(window.Text(IDC_POSITION)), target, 0.051);
        for (int slot = 0; slot < 4; ++slot) {
            // No position is negative, so a call that leaves the variable alone fails the
            // comparison.
            double position = -1;
            ASSERT_NE(dialog.Playback().Slot(slot), nullptr);
            dialog.Playback().Slot(slot)->GetCurrentPosition(&position);
            EXPECT_NEAR(position, target, 0.05) << "slot " << slot;
        }
        EXPECT_EQ(dialog.Playback().PlayingSlots(), 0) << "a click does not start playing";
    }
}

// A recording the container reader refuses: the message names the file on a line of its
// own, and nothing is then shown as if it played.
TEST(WindowErrors, ARefusedRecordingIsNamedAndNotPlayed) {
    const std::filesystem::path broken = ScratchFolder() / "broken-header.qvr";
    {
        // The block closes the stream, which puts the bytes on disk before the window opens the
        // file.
        std::ofstream out(broken, std::ios::binary);
        out << std::string(4096, '\x11'); // no ASF header: the container check refuses it
    }
    PlayerWindow window;
    auto& dialog = window.dialog();
    window.Load({broken});
    ASSERT_EQ(window.Messages().size(), 1u);
    const std::string& message = window.Messages().front();
    // rfind with start 0 can match only at the very beginning, so this tests a prefix.
    EXPECT_EQ(message.rfind("The QVR File Parse Error (", 0), 0u) << message;
    EXPECT_NE(message.find(".....\n" + broken.string()), std::string::npos) << message;
    EXPECT_EQ(PlayerDialogTestAccess::CurrentEntry(dialog), -1);
    EXPECT_TRUE(dialog.Playback().Sets().empty());
    for (CDXGraph* graph : dialog.Playback().Slots()) {
        EXPECT_EQ(graph, nullptr);
    }
    EXPECT_EQ(dialog.Playback().PlayingSlots(), 0);
    EXPECT_EQ(PlayerDialogTestAccess::Playlist(dialog).size(), 1u) << "the list is kept";
}

// Every button that shows only an icon says what it does when the mouse rests on it.
TEST(WindowTips, IconButtonsAndTheBarHaveTips) {
    PlayerWindow window;
    const struct {
        int id;
        const char* tip;
    } tips[] = {{IDC_PLAY, "Play Video File"},    {IDC_PAUSE, "Pause Video File"},
                {IDC_STOP, "Stop Video File"},    {IDC_SEEK_BAR, "Video Progress Bar"},
                {IDC_NEXT, "Next Video File"},    {IDC_PRE, "Previous Video File"},
                {IDC_ROTATE_RIGHT, "Turn right"}, {IDC_ROTATE_LEFT, "Turn left"}};
    for (const auto& t : tips) {
        EXPECT_EQ(ui::WidgetFromHwnd(window.Item(t.id))->toolTip().toStdString(), t.tip) << t.id;
    }
}

// The Mute box and the volume bar set the level of the graph that plays the sound, and
// a new window starts with what the user set last.
TEST(WindowSound, MuteAndVolumeAreAppliedAndRemembered) {
    // The file is removed first, so that the first window starts from the defaults and not from
    // what an earlier run stored.
    const std::filesystem::path settings = ScratchFolder() / "config" / "quenlo" / "player.ini";
    std::filesystem::remove(settings);
    // DirectShow volumes are hundredths of a decibel, from -10000 (silence) to 0 (full). The
    // starting value 1 lies outside that range, so a failed read cannot pass for a level.
    const auto level = [](CDXGraph* graph) {
        LONG value = 1;
        EXPECT_TRUE(graph && graph->BasicAudio() &&
                    SUCCEEDED(graph->BasicAudio()->get_Volume(&value)));
        return value;
    };
    {
        // This window is gone before the second is made, so the second can know the settings only
        // from what was stored.
        PlayerWindow window;
        auto& dialog = window.dialog();
        EXPECT_EQ(SendMessage(window.Item(IDC_VOLUME), TBM_GETPOS, 0, 0), 100) << "full at first";
        EXPECT_FALSE(window.Checked(IDC_MUTE_CHECK));
        window.Load({FourChannelRecording(4)});
        ASSERT_NE(dialog.Playback().AudioGraph(), nullptr);
        EXPECT_EQ(level(dialog.Playback().AudioGraph()), 0);

        SendMessage(window.Item(IDC_VOLUME), TBM_SETPOS, TRUE, 50);
        // TBM_SETPOS moves the thumb without telling the parent. The scroll message with the bar's
        // handle is what the end of a user's drag sends, and it makes the dialog apply the level.
        SendMessage(window.hwnd(), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                    reinterpret_cast<LPARAM>(window.Item(IDC_VOLUME)));
        // 2000 * log10(50 / 100) is -602.06, cut to whole hundredths.
        EXPECT_EQ(level(dialog.Playback().AudioGraph()), -602) << "half the amplitude";
        window.Click(IDC_MUTE_CHECK);
        EXPECT_TRUE(window.Checked(IDC_MUTE_CHECK));
        EXPECT_EQ(level(dialog.Playback().AudioGraph()), -10000);
    }
    EXPECT_TRUE(std::filesystem::exists(settings));
    {
        PlayerWindow window;
        auto& dialog = window.dialog();
        EXPECT_EQ(SendMessage(window.Item(IDC_VOLUME), TBM_GETPOS, 0, 0), 50);
        EXPECT_TRUE(window.Checked(IDC_MUTE_CHECK));
        window.Load({FourChannelRecording(4)});
        EXPECT_EQ(level(dialog.Playback().AudioGraph()), -10000)
            << "the next recording starts muted";
        window.Click(IDC_MUTE_CHECK);
        // Unmuting returns to the level of the slider, which shows that muting did not overwrite
        // the stored volume.
        EXPECT_EQ(level(dialog.Playback().AudioGraph()), -602);
    }
    std::filesystem::remove(settings);
}
