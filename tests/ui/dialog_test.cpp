/*
 * Creates dialogs from templates, both modeless and modal, and checks their layout, their results,
 * access to controls by id, and key filtering. Handlers passed through Logging act from inside the
 * dialog's own procedure, which is how a modal run is ended while the call that started it is
 * still waiting. SampleDialog does the same for the class-based route by queueing an action from
 * its initialisation. Expected sizes are worked out from the font's base units, not fixed in
 * pixels.
 */
#include "dialog_fixture.h"

#include "platform/ui/dialog_units.h"
#include "platform/ui/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

using uitest::DialogTest;
using uitest::SampleTemplate;

// The control's rectangle in the dialog's client co-ordinates, through the window calls.
RECT InDialog(HWND dialog, HWND control) {
    RECT r{};
    EXPECT_TRUE(GetWindowRect(control, &r));
    // A RECT is laid out as two points, so mapping 2 of them converts both corners. The null
    // source stands for the screen.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(DialogTest, ControlsAreCreatedAtTheirTemplateRectanglesBeforeWmInitDialog) {
    const DialogTemplate t = SampleTemplate();
    size_t controlsAtInit = 0;
    // The handler runs during creation, before the handle is returned, so it looks the controls up
    // through its own window argument.
    const HWND dialog = MakeDialog(t, [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_INITDIALOG) {
            for (const auto& item : t.items) {
                controlsAtInit += GetDlgItem(h, item.id) ? 1 : 0;
            }
        }
        return false;
    });
    ASSERT_TRUE(dialog);
    ASSERT_EQ(Messages(dialog, WM_INITDIALOG).size(), 1u);
    EXPECT_EQ(controlsAtInit, t.items.size());
    EXPECT_EQ(ui::GetWindowTextString(dialog), "Sample");
    EXPECT_FALSE(IsWindowVisible(dialog)); // no WS_VISIBLE in the template

    // The dialog font's base units, as a template in "MS Shell Dlg" 8 is laid out.
    QFont font = QApplication::font();
    font.setPointSize(8);
    // Measured separately from the dialog, so the check does not merely compare the dialog with
    // itself.
    const ui::DialogBaseUnits units = ui::DialogBaseUnitsOf(font);
    const ui::DialogBaseUnits used = ui::GetDialogBaseUnitsOf(dialog);
    EXPECT_EQ(used.x, units.x);
    EXPECT_EQ(used.y, units.y);

    RECT client{};
    GetClientRect(dialog, &client);
    // Dialog units are quarters of the base width and eighths of the base height. If the base
    // units were 6 by 13, 220 by 130 would make 330 by 211, as MulDiv rounds to the nearest.
    EXPECT_EQ(client.right, MulDiv(220, units.x, 4));
    EXPECT_EQ(client.bottom, MulDiv(130, units.y, 8));

    for (const auto& item : t.items) {
        SCOPED_TRACE(item.id);
        const HWND control = GetDlgItem(dialog, item.id);
        ASSERT_TRUE(control);
        EXPECT_EQ(GetParent(control), dialog);
        const RECT r = InDialog(dialog, control);
        EXPECT_EQ(r.left, MulDiv(item.x, units.x, 4));
        EXPECT_EQ(r.top, MulDiv(item.y, units.y, 8));
        EXPECT_EQ(r.right - r.left, MulDiv(item.cx, units.x, 4));
        if (item.id == 1037) {
            // A drop-down list's window is its selection field; the template's height
            // is that of the open list.
            EXPECT_LT(r.bottom - r.top, MulDiv(item.cy, units.y, 8));
            EXPECT_GT(r.bottom - r.top, 0);
        } else {
            EXPECT_EQ(r.bottom - r.top, MulDiv(item.cy, units.y, 8));
        }
        EXPECT_EQ(ui::GetWindowTextString(control), item.text);
        // Only the owner-drawn button, 1032, has WS_DISABLED in the template.
        EXPECT_EQ(IsWindowEnabled(control), (item.style & WS_DISABLED) ? FALSE : TRUE);
    }

    // Each class made its kind of widget.
    EXPECT_TRUE(qobject_cast<QPushButton*>(W(GetDlgItem(dialog, 1016))));
    EXPECT_TRUE(qobject_cast<QCheckBox*>(W(GetDlgItem(dialog, 1025))));
    EXPECT_TRUE(qobject_cast<QLabel*>(W(GetDlgItem(dialog, 1027))));
    EXPECT_TRUE(qobject_cast<QComboBox*>(W(GetDlgItem(dialog, 1037))));
    EXPECT_TRUE(qobject_cast<QListView*>(W(GetDlgItem(dialog, 1050))));
    EXPECT_TRUE(qobject_cast<QSlider*>(W(GetDlgItem(dialog, 1029))));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(W(GetDlgItem(dialog, 1060))));

    // Shown, every control but the one without WS_VISIBLE shows.
    ShowWindow(dialog, SW_SHOW);
    // A child counts as visible only while its parent is, so this could not hold before the dialog
    // was shown.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1016)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1032)));
}

TEST_F(DialogTest, AControlOfAnUnknownClassFailsTheDialog) {
    DialogTemplate t = SampleTemplate();
    t.items.push_back({"", 2000, "NoSuchClass", WS_VISIBLE, 0, 0, 10, 10});
    // One bad control among good ones makes the whole creation fail: null for the modeless call
    // and -1 for the modal one.
    EXPECT_EQ(MakeDialog(t), nullptr);
    EXPECT_EQ(DialogBoxIndirectParam(t, nullptr, Logging(), 0), -1);
}

TEST_F(DialogTest, AModalRunEndsWithEndDialogsResultWithItsOwnerDisabled) {
    const HWND owner = MakeTopLevel(0, 0, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    BOOL ownerEnabledDuringRun = TRUE;
    HWND dialog = nullptr;
    const INT_PTR result = DialogBoxIndirectParam(
        SampleTemplate(), owner, Logging([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m == WM_INITDIALOG) {
                dialog = h;
                // The modal call returns only once the dialog ends, so a timer provides the moment
                // to look at the owner and then end the run.
                SetTimer(h, 5, 10, nullptr);
            } else if (m == WM_TIMER) {
                ownerEnabledDuringRun = IsWindowEnabled(owner);
                // The template lacks WS_VISIBLE, so it is the modal run that shows the dialog.
                EXPECT_TRUE(IsWindowVisible(h));
                EndDialog(h, 42);
            }
            return false;
        }),
        0);
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(ownerEnabledDuringRun);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(dialog)); // the modal run destroys its dialog
}

TEST_F(DialogTest, EndDialogDuringInitialisationSkipsTheModalRun) {
    const INT_PTR result = DialogBoxIndirectParam(
        SampleTemplate(), nullptr, Logging([](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
            if (m == WM_INITDIALOG) {
                // Nothing else here would end the dialog, so the call can return only if the early
                // result, 7, is kept and noticed.
                EndDialog(h, 7);
            }
            return false;
        }),
        0);
    EXPECT_EQ(result, 7);
}

// A dialog class as the player's dialog derives it.
class SampleDialog : public ui::Dialog {
public:
    SampleDialog(const DialogTemplate* t, std::function<void(HWND)> whileRunning)
        : Dialog(t, nullptr), m_whileRunning(std::move(whileRunning)) {}
    bool initialised = false;

protected:
    BOOL OnInitDialog() override {
        initialised = true;
        SetDlgItemText(GetSafeHwnd(), 1027, "ready");
        const HWND self = GetSafeHwnd();
        // Initialisation comes before the modal loop, so the action is queued with a zero timer
        // and runs once the loop is turning.
        QTimer::singleShot(0, [this, self] { m_whileRunning(self); });
        return TRUE;
    }

private:
    std::function<void(HWND)> m_whileRunning;
};

TEST_F(DialogTest, ClosingEscapeAndEnterEndADialogAsCancelAndOk) {
    const DialogTemplate t = SampleTemplate();
    // Ways to end a dialog and the result of each. The template has no Cancel button, yet closing
    // and Escape give IDCANCEL; Enter gives IDOK although the key goes to a check box.
    const struct {
        const char* what;
        std::function<void(HWND)> act;
        INT_PTR result;
    } cases[] = {
        {"close", [](HWND h) { SendMessage(h, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"system close", [](HWND h) { PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"escape in a control",
         [](HWND h) { QTest::keyClick(W(GetDlgItem(h, 1025)), Qt::Key_Escape); }, IDCANCEL},
        {"enter in a control",
         [](HWND h) { QTest::keyClick(W(GetDlgItem(h, 1025)), Qt::Key_Return); }, IDOK},
        {"end dialog", [](HWND h) { EndDialog(h, 9); }, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so initialised starts out false and must be set by this run.
        SampleDialog dialog(&t, c.act);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_TRUE(dialog.initialised);
        // The object lets go of its window handle once the run is over.
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    }
}

TEST_F(DialogTest, RegisteredTemplatesAreFoundById) {
    ui::RegisterDialogResource(130, SampleTemplate());
    ASSERT_TRUE(ui::FindDialogResource(130));
    // No template was registered under 131, so the lookup gives null, and a dialog made from that
    // id ends at once with -1.
    EXPECT_EQ(ui::FindDialogResource(131), nullptr);
    SampleDialog byId(ui::FindDialogResource(130), [](HWND h) { EndDialog(h, 3); });
    EXPECT_EQ(byId.DoModal(), 3);
    ui::Dialog none(131, nullptr);
    EXPECT_EQ(none.DoModal(), -1);
}

TEST_F(DialogTest, ControlsAreReachedByIdFromTheDialog) {
    const HWND dialog = MakeDialog(SampleTemplate());
    ASSERT_TRUE(dialog);
    char buffer[64];

    EXPECT_TRUE(SetDlgItemText(dialog, 1027, "12.5"));
    // The count leaves out the terminator: 4 for "12.5".
    EXPECT_EQ(GetDlgItemText(dialog, 1027, buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "12.5");
    // A size of 3 has room for two characters and the terminator.
    EXPECT_EQ(GetDlgItemText(dialog, 1027, buffer, 3), 2u); // truncated, terminated
    EXPECT_STREQ(buffer, "12");

    // The last argument asks for signed text, so -15 passes through an unsigned parameter and
    // comes back whole.
    EXPECT_TRUE(SetDlgItemInt(dialog, 1060, static_cast<UINT>(-15), TRUE));
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, 1060, &ok, TRUE)), -15);
    EXPECT_TRUE(ok);
    SetDlgItemText(dialog, 1060, "abc");
    // 0 is also a valid number, so only the flag tells a failure from a field holding 0.
    EXPECT_EQ(GetDlgItemInt(dialog, 1060, &ok, TRUE), 0u);
    EXPECT_FALSE(ok);

    EXPECT_EQ(IsDlgButtonChecked(dialog, 1025), BST_UNCHECKED);
    EXPECT_TRUE(CheckDlgButton(dialog, 1025, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1025), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessage(dialog, 1025, BM_GETCHECK, 0, 0), BST_CHECKED);

    // A missing control answers nothing.
    EXPECT_FALSE(SetDlgItemText(dialog, 4242, "x"));
    EXPECT_EQ(GetDlgItemText(dialog, 4242, buffer, sizeof buffer), 0u);
    // The buffer still held "12", so the failed call has to empty it.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(SendDlgItemMessage(dialog, 4242, BM_GETCHECK, 0, 0), 0);

    // Labels show '&' marks as mnemonics unless SS_NOPREFIX says otherwise.
    SetDlgItemText(dialog, 1027, "Save && &Close");
    EXPECT_EQ(qobject_cast<QLabel*>(W(GetDlgItem(dialog, 1027)))->text(), QString("Save & Close"));
    // The window text keeps the marks as they were set; only the label's display turns "&&" into
    // "&" and drops the single one.
    EXPECT_EQ(ui::GetWindowTextString(GetDlgItem(dialog, 1027)), "Save && &Close");

    // 4 by 8 dialog units are one base unit each way, so the mapped corner must equal the base
    // units themselves.
    RECT r{0, 0, 4, 8};
    EXPECT_TRUE(MapDialogRect(dialog, &r));
    EXPECT_EQ(r.right, ui::GetDialogBaseUnitsOf(dialog).x);
    EXPECT_EQ(r.bottom, ui::GetDialogBaseUnitsOf(dialog).y);
}

} // namespace

namespace {

// The fields of a key message copied out, so they can be checked after the filter has returned.
struct SeenKey {
    HWND target;
    UINT message;
    WPARAM key;
};

} // namespace

// A key filter sees every key of the dialog once, where it starts (the focused
// control), before the control; a key it takes never reaches the control. Keys of
// another top-level window, even one the dialog owns, are not its own.
TEST_F(DialogTest, AKeyFilterSeesTheKeysOfEveryControlFirstAndTakesThoseItWants) {
    const HWND dialog = MakeDialog(SampleTemplate());
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
    std::vector<SeenKey> seen;
    // Takes Space and lets the other keys through; returning true is what withholds a key.
    ASSERT_TRUE(ui::SetKeyFilter(dialog, [&](const MSG& msg) {
        seen.push_back({msg.hwnd, msg.message, msg.wParam});
        return msg.wParam == VK_SPACE;
    }));
    const HWND button = GetDlgItem(dialog, 1016);
    const HWND box = GetDlgItem(dialog, 1025);
    // Watching the controls shows what gets past the filter, while seen shows what the filter was
    // offered.
    Watch(box);
    Watch(button);

    // Space on a focused check box: taken, so the box is not toggled.
    SetFocus(box);
    QTest::keyClick(W(box), Qt::Key_Space);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1025), BST_UNCHECKED);
    // Press and release are offered separately, and the press being taken does not hide the
    // release.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, box);
    EXPECT_EQ(seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(seen[1].message, WM_KEYUP);
    EXPECT_TRUE(Messages(box, WM_KEYDOWN).empty());

    // A key it leaves goes on to the control (and is seen once, not by every parent).
    seen.clear();
    SetFocus(button);
    QTest::keyClick(W(button), Qt::Key_A);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, button);
    EXPECT_EQ(seen[0].key, WPARAM{'A'});
    EXPECT_EQ(Messages(button, WM_KEYDOWN).size(), 1u);

    // An owned top-level window keeps its keys.
    ui::WindowSpec spec;
    // A popup with the dialog as its parent: owned by it, yet a top-level window in its own right.
    spec.style = WS_POPUP | WS_VISIBLE;
    spec.parent = dialog;
    spec.x = spec.y = 0;
    spec.width = spec.height = 50;
    const HWND owned = ui::CreateWindowFrom(spec);
    ASSERT_TRUE(owned);
    seen.clear();
    QTest::keyClick(W(owned), Qt::Key_Space);
    EXPECT_TRUE(seen.empty());

    // Removed, the control gets Space again.
    ui::SetKeyFilter(dialog, {});
    SetFocus(box);
    QTest::keyClick(W(box), Qt::Key_Space);
    // The box was still unchecked, so this one Space turns it on, which also confirms that the
    // earlier one was withheld.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1025), BST_CHECKED);
    EXPECT_TRUE(seen.empty());
    DestroyWindow(owned);
    // The window is gone by now, so setting a filter on it reports failure.
    EXPECT_FALSE(ui::SetKeyFilter(owned, {}));
}
