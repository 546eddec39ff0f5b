/*
 * Checks that MessageBox calls show a QMessageBox with matching buttons and icon and return the
 * matching ID, and that an installed handler takes their place. Since the call blocks while the
 * box is up, a click is scheduled beforehand and runs inside the box's own event loop. Further
 * tests cover which handler wins when the application starts, and a call made from a worker
 * thread.
 */
#include "deadline.h"
#include "ui_fixture.h"

#include "platform/ui/message_box.h"
#include "platform/ui/qt_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

using uitest::UiTest;

// A copy of what the box showed, since the box itself can't be relied on once it has been
// answered.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

// Once the box is up, notes what it shows and clicks `button`.
void ClickWhenShown(QMessageBox::StandardButton button, Seen* seen) {
    // Has to be scheduled before the blocking call. It holds a plain pointer to the caller's Seen,
    // which must therefore stay alive until the box has been answered.
    QTimer::singleShot(0, [button, seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Hidden boxes are skipped, so a box that isn't on screen is never clicked.
            if (box && box->isVisible()) {
                *seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                         box->parentWidget()};
                // The values are copied above first, because the click ends the box and lets the
                // blocked call return.
                box->button(button)->click();
                return;
            }
        }
        ClickWhenShown(button, seen); // not up yet
    });
}

TEST_F(UiTest, TheDialogFormShowsTheBoxAndAnswersTheButtonClicked) {
    ui::InstallDialogMessageBoxes();
    const HWND owner = MakeTopLevel(0, 0, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const struct {
        unsigned type;
        QMessageBox::StandardButton click;
        int answer;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK, QMessageBox::Ok, QMessageBox::NoIcon},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Ok, IDOK, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Warning},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, IDCANCEL,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning},
        {MB_YESNO | MB_ICONINFORMATION, QMessageBox::Yes, IDYES, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Information},
        {MB_YESNO, QMessageBox::No, IDNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon},
        {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Ok, QMessageBox::Critical},
    };
    // The pairs that share a type, such as OK and Cancel with the warning icon, differ in the
    // click alone, so the answer must follow the button pressed.
    for (const auto& c : cases) {
        // Fresh for each case, so a value left from an earlier box can't satisfy the checks.
        Seen seen;
        ClickWhenShown(c.click, &seen);
        EXPECT_EQ(MessageBox(owner, "Not supported file format !!!", "Warning!!!", c.type),
                  c.answer)
            << c.type;
        EXPECT_EQ(seen.title, "Warning!!!");
        EXPECT_EQ(seen.text, "Not supported file format !!!");
        EXPECT_EQ(seen.buttons, c.buttons) << c.type;
        EXPECT_EQ(seen.icon, c.icon) << c.type;
        EXPECT_EQ(seen.parent, ui::WidgetFromHwnd(owner));
    }
}

TEST_F(UiTest, TheApplicationInstallsTheDialogFormOnlyWhenNoHandlerIsSet) {
    // The fixture's application found no handler and installed the dialog form.
    Seen seen;
    ClickWhenShown(QMessageBox::Cancel, &seen);
    EXPECT_EQ(MessageBox(nullptr, "text", "Quenlo", MB_OKCANCEL), IDCANCEL);
    // A null owner gives a box without a parent.
    EXPECT_EQ(seen.parent, nullptr);
}

TEST(MessageBoxHandlerTest, ARecorderInstalledBeforeTheApplicationStaysInPlace) {
    std::vector<std::string> shown;
    // Installed before any application object exists; the application's constructor must find it
    // and leave it in place.
    auto previous =
        ui::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, unsigned) {
            shown.push_back(text);
            return IDCANCEL;
        });
    {
        ui::Application app;
        // The answer comes from the recorder, so no box opens and nothing needs to be clicked.
        EXPECT_EQ(MessageBox(nullptr, "recorded", "Quenlo", MB_OKCANCEL), IDCANCEL);
    }
    // The recorder outlives the application too. It answers IDCANCEL even for MB_OK, which a real
    // box with a single OK button wouldn't normally give.
    EXPECT_EQ(MessageBox(nullptr, "still recorded", "Quenlo", MB_OK), IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"recorded", "still recorded"}));
    // The recorder writes to a local vector, so it must be replaced before the test returns.
    ui::SetMessageBoxHandler(std::move(previous));
}

TEST_F(UiTest, AMessageBoxFromAnotherThreadIsShownOnTheGuiThread) {
    ui::InstallDialogMessageBoxes();
    int answer = 0;
    // The worker blocks in MessageBox until the GUI thread has shown the box and had it answered.
    std::thread worker([&] { answer = MessageBox(nullptr, "from a worker", "Quenlo", MB_YESNO); });
    Seen seen;
    ClickWhenShown(QMessageBox::Yes, &seen);
    // This thread must keep processing events, because the box and the click both run here.
    // Joining first would leave each thread waiting for the other.
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return !seen.text.isEmpty(); }, test_support::kDeadlineMs));
    // The worker writes answer, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(seen.text, "from a worker");
}

} // namespace
