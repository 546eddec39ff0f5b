/*
 * Drives the controls of a sample dialog with window messages and with Qt mouse and key events,
 * then checks both what the control answers and what its parent hears. Each test starts from a
 * shown dialog built in SetUp, whose procedure logs its messages; a control's own messages are
 * logged only after Watch is called on it. Counts from Commands run from the dialog's creation, so
 * the expected numbers grow through a test. The recurring rule is that a selection, check state or
 * position set by message is silent, while the same change made by the user is reported.
 */
#include "deadline.h"
#include "dialog_fixture.h"

#include "platform/ui/qt_gdi.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

using uitest::DialogTest;
using uitest::SampleTemplate;

class ControlsTest : public DialogTest {
protected:
    void SetUp() override {
        // The template has no WS_VISIBLE, so the dialog is created hidden and has to be shown
        // before the mouse and visibility checks mean anything.
        dialog = MakeDialog(SampleTemplate());
        ASSERT_TRUE(dialog);
        ShowWindow(dialog, SW_SHOW);
        // Lets the events raised by showing the window run first, so that the tests start from a
        // settled layout.
        ui::ProcessEventsFor(20);
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    // Without a position QTest clicks the centre of the widget, so the control must have its final
    // size by now.
    void Click(int id) { QTest::mouseClick(W(Item(id)), Qt::LeftButton); }

    HWND dialog = nullptr;
};

TEST_F(ControlsTest, ButtonClicksReachTheParentAsBnClicked) {
    Click(1016);
    ASSERT_EQ(Commands(dialog, 1016, BN_CLICKED), 1u);
    // The notification carries the control's window in lParam, beside the id and code that
    // Commands reads from wParam.
    EXPECT_EQ(Messages(dialog, WM_COMMAND).back().lParam, reinterpret_cast<LPARAM>(Item(1016)));

    // An automatic check box toggles and reports; setting it by message reports nothing.
    Click(1025);
    EXPECT_EQ(SendMessage(Item(1025), BM_GETCHECK, 0, 0), BST_CHECKED);
    Click(1025);
    EXPECT_EQ(SendMessage(Item(1025), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(Commands(dialog, 1025, BN_CLICKED), 2u);
    SendMessage(Item(1025), BM_SETCHECK, BST_CHECKED, 0);
    // Still two, one for each click above: BM_SETCHECK changed the state without adding a third.
    EXPECT_EQ(Commands(dialog, 1025, BN_CLICKED), 2u);

    // A plain BS_CHECKBOX reports the click and leaves its state to the program.
    Click(1026);
    EXPECT_EQ(Commands(dialog, 1026, BN_CLICKED), 1u);
    EXPECT_EQ(SendMessage(Item(1026), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // Disabled, a button hears nothing; BM_CLICK clicks as the user would.
    EnableWindow(Item(1016), FALSE);
    Click(1016);
    // The count still holds the click from the start of the test, so 1 means that the click on the
    // disabled button added nothing.
    EXPECT_EQ(Commands(dialog, 1016, BN_CLICKED), 1u);
    EnableWindow(Item(1016), TRUE);
    SendMessage(Item(1016), BM_CLICK, 0, 0);
    EXPECT_EQ(Commands(dialog, 1016, BN_CLICKED), 2u);
}

TEST_F(ControlsTest, AnIconButtonShowsItsImageInsteadOfItsText) {
    // Width and height differ so that swapping them anywhere on the way to the button's icon size
    // would show.
    const std::vector<uint32_t> pixels(20 * 16, 0xFF00FF00u);
    const HICON icon = CreateIconFromPixels(20, 16, pixels.data());
    ASSERT_TRUE(icon);
    auto* button = qobject_cast<QPushButton*>(W(Item(1016)));
    EXPECT_EQ(button->text(), QString("Play"));
    // BM_SETIMAGE answers with the image it replaces, which is 0 here because the button has only
    // its text so far.
    EXPECT_EQ(SendMessage(Item(1016), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(20, 16));
    EXPECT_TRUE(button->text().isEmpty());
    // The window text outlives the image: only the widget's label is emptied, which is how "Play"
    // can return once the image is gone.
    EXPECT_EQ(ui::GetWindowTextString(Item(1016)), "Play");
    EXPECT_EQ(SendMessage(Item(1016), BM_GETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
    // Setting a null image removes the icon and hands the old handle back. The test made the icon,
    // so it destroys it itself, and only after the button has let go of it.
    EXPECT_EQ(SendMessage(Item(1016), BM_SETIMAGE, IMAGE_ICON, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(button->text(), QString("Play"));
    DestroyIcon(icon);
}

TEST_F(ControlsTest, ComboBoxItemsAndSelectionFollowTheMessages) {
    const HWND combo = Item(1037);
    EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha")), 0);
    EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("gamma")), 1);
    // Inserting at 1 moves "gamma" to 2, and the append that follows lands at 3. The order from
    // here on is alpha, beta, gamma, délta.
    EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("beta")), 1);
    EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>("délta")),
              3);
    // An index past the end is refused rather than treated as an append, so the count below stays
    // at 4.
    EXPECT_EQ(SendMessage(combo, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 4);
    // Adding items chooses none.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(ui::GetWindowTextString(combo), "");

    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 3, 0), 6); // UTF-8 bytes
    char text[16];
    // The answer is the length without the terminator, so the buffer needs one byte more than
    // CB_GETLBTEXTLEN reports.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "beta");
    // Index 4 is one past the last of the four items, the nearest value that must fail.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 4, 0), CB_ERR);
    EXPECT_EQ(ui::GetComboBoxItemText(combo, 3), "délta");

    // Success answers with the index chosen, so CB_ERR cannot be mistaken for a valid selection.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(ui::GetWindowTextString(combo), "gamma");
    // Deleting before the selection keeps the same item chosen.
    EXPECT_EQ(SendMessage(combo, CB_DELETESTRING, 0, 0), 3);
    // The delete answered 3, the number of items left. "gamma" slid from index 2 to 1 and the
    // selection moved with it.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    // Deleting the chosen item leaves none chosen.
    SendMessage(combo, CB_DELETESTRING, 1, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Two items are left, beta and délta. One is chosen first so that the failing call after it
    // has a selection to clear.
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 7, 0), CB_ERR); // out of range clears it
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // A start of -1 searches from the top. The match ignores case, for the accented letter too,
    // and délta is now at index 1.
    EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>("DÉLTA")),
              1);
    EXPECT_EQ(Commands(dialog, 1037, CBN_SELCHANGE), 0u); // none of that was the user

    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(ControlsTest, TheComboBoxsListOpensAsAWindowOfItsOwnAndReportsTheUsersChoice) {
    const HWND combo = Item(1037);
    // The combo box has to be watched before its list opens, because the colour message checked
    // below is sent to the combo box and not to the dialog.
    Watch(combo);
    for (const char* name : {"one.qvr", "two.qvr", "three.qvr"}) {
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    COMBOBOXINFO info{};
    // The caller states the size of the structure before the call, as GetComboBoxInfo requires.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    const HWND list = info.hwndList;
    // The list already has a window while it is closed, so it can be watched before it first
    // opens.
    ASSERT_TRUE(IsWindow(list));
    EXPECT_EQ(GetParent(list), combo);
    EXPECT_LT(info.rcButton.left, info.rcButton.right);
    Watch(list);

    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // Opening may take some turns of the event loop, so the test waits for the list to become
    // visible, up to the deadline.
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return IsWindowVisible(list) != FALSE; },
                                       test_support::kDeadlineMs));
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    EXPECT_EQ(Commands(dialog, 1037, CBN_DROPDOWN), 1u);
    // The combo box hears of its list before it opens, with the list's window.
    const auto colour = Messages(combo, WM_CTLCOLORLISTBOX);
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(colour.front().lParam, reinterpret_cast<LPARAM>(list));
    // wParam carries the device context the parent may set colours on, so it must not be null.
    EXPECT_NE(colour.front().wParam, 0u);

    // The open list answers the list box queries in its own client co-ordinates.
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ui::GetListBoxItemText(list, 2), "three.qvr");
    RECT item{};
    ASSERT_EQ(SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)), LB_OKAY);
    EXPECT_GT(item.bottom, item.top);
    const POINT middle{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    // The low word of the answer is the item and the high word is 0 when the point lies inside the
    // list. The middle of row 1 therefore gives 1 and 0.
    EXPECT_EQ(SendMessage(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(middle.x, middle.y)),
              MAKELPARAM(1, 0));

    // Mouse moves over the list arrive as WM_MOUSEMOVE at those co-ordinates.
    QComboBox* box = qobject_cast<QComboBox*>(W(combo));
    QWidget* viewport = box->view()->viewport();
    // Item views take their mouse events on the viewport, whose origin can differ from that of the
    // list's window. The point is converted here, and the logged message must be back in window
    // co-ordinates.
    const QPoint inViewport = viewport->mapFrom(W(list), QPoint(middle.x, middle.y));
    Mouse(viewport, QEvent::MouseMove, inViewport);
    ASSERT_FALSE(Messages(list, WM_MOUSEMOVE).empty());
    const LPARAM where = Messages(list, WM_MOUSEMOVE).back().lParam;
    EXPECT_EQ(GET_X_LPARAM(where), middle.x);
    EXPECT_EQ(GET_Y_LPARAM(where), middle.y);

    // Choosing an item in the list closes it and reports the new selection.
    box->view()->setCurrentIndex(box->model()->index(2, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return !IsWindowVisible(list); }, test_support::kDeadlineMs));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    // One in all: the CB_SETCURSEL near the top of the test went unreported, and only the choice
    // from the open list counts.
    EXPECT_EQ(Commands(dialog, 1037, CBN_SELCHANGE), 1u);
    EXPECT_EQ(Commands(dialog, 1037, CBN_CLOSEUP), 1u);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(ui::GetWindowTextString(combo), "three.qvr");

    // Closed by the toolkit (a click elsewhere), the list only hides.
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return IsWindowVisible(list) != FALSE; },
                                       test_support::kDeadlineMs));
    W(list)->close();
    // The window survives the close, so the same handle serves the next opening. The visible bit
    // in its style has to be cleared as well, or the two ways of asking would disagree.
    EXPECT_TRUE(IsWindow(list));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_FALSE(GetWindowLongPtr(list, GWL_STYLE) & WS_VISIBLE);
    // The second close-up is reported although no item was chosen, so a program that waits for
    // CBN_CLOSEUP hears of a dismissal too.
    EXPECT_EQ(Commands(dialog, 1037, CBN_CLOSEUP), 2u);

    // Mouse moves on the closed combo box arrive too (a tip needs them).
    Mouse(W(combo), QEvent::MouseMove, QPoint(5, 6));
    ASSERT_FALSE(Messages(combo, WM_MOUSEMOVE).empty());
    EXPECT_EQ(Messages(combo, WM_MOUSEMOVE).back().lParam, MAKELPARAM(5, 6));

    // The list goes with its combo box.
    DestroyWindow(combo);
    EXPECT_FALSE(IsWindow(list));
}

TEST_F(ControlsTest, ListBoxItemsHitTestingAndNotifications) {
    const HWND list = Item(1050);
    Watch(list);
    for (const char* name : {"a", "b", "c"}) {
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // Chosen by message, so the dialog hears nothing, and the single LBN_SELCHANGE counted later
    // can only come from the click.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Commands(dialog, 1050, LBN_SELCHANGE), 0u);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 2, 0), 1);
    // The items are 0 to 2, so 3 is the first index that has to fail.
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 3, 0), LB_ERR);

    RECT client{};
    GetClientRect(list, &client);
    RECT first{};
    RECT last{};
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
    // Rows may touch but not overlap, because bottom is exclusive: a first row ending at 16 allows
    // the next to start at 16.
    EXPECT_LE(first.bottom, last.top);
    EXPECT_GE(first.left, client.left);
    EXPECT_LE(first.right, client.right);
    EXPECT_GT(first.right - first.left, (client.right - client.left) * 3 / 4); // the row's width

    // Points to probe and the packed answer for each, item in the low word and 1 in the high word
    // when no item is hit. A miss names the last item, 2, even for the point level with the first
    // row.
    const struct {
        POINT at;
        LRESULT answer;
    } points[] = {
        {{first.left + 2, (first.top + first.bottom) / 2}, MAKELPARAM(0, 0)},
        {{last.left + 2, last.bottom - 1}, MAKELPARAM(2, 0)},
        {{last.left + 2, last.bottom + 3}, MAKELPARAM(2, 1)},   // empty space below the items
        {{client.right + 20, first.top + 1}, MAKELPARAM(2, 1)}, // outside the list
    };
    for (const auto& p : points) {
        // Names the failing point by its height, since the rows share one check.
        SCOPED_TRACE(p.at.y);
        EXPECT_EQ(SendMessage(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.at.x, p.at.y)), p.answer);
    }

    // A click chooses and reports (LBS_NOTIFY); the mouse reaches the window.
    QListView* view = qobject_cast<QListView*>(W(list));
    // The item rectangles are in the list window's co-ordinates while the click goes to the
    // viewport, so the point is mapped across. WM_LBUTTONDOWN must then report the unmapped point.
    const QPoint onLast = view->viewport()->mapFrom(view, QPoint(last.left + 2, last.top + 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onLast);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Commands(dialog, 1050, LBN_SELCHANGE), 1u);
    ASSERT_FALSE(Messages(list, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(Messages(list, WM_LBUTTONDOWN).back().lParam,
              MAKELPARAM(last.left + 2, last.top + 2));

    // The answer is the number of items left, and the rest move up, so "b" becomes item 0.
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(ui::GetListBoxItemText(list, 0), "b");
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    // With no items there is no last one to name: the answer is item 0 with the outside flag set.
    EXPECT_EQ(SendMessage(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(2, 2)), MAKELPARAM(0, 1));
}

// Adds a trackbar of range 0 to 1000 and a dialog procedure that records each WM_HSCROLL in
// scrolls. Tests compare the position carried by the message with the one the bar itself gives at
// that moment.
class TrackbarTest : public ControlsTest {
protected:
    // One WM_HSCROLL as the dialog saw it: code and position are the low and high words of wParam.
    struct Scroll {
        WORD code;
        WORD position;
        LRESULT barPosition; // TBM_GETPOS while handling the message
    };
    void SetUp() override {
        ControlsTest::SetUp();
        // Has to be set before the procedure below is installed, since that procedure compares
        // each sender with it.
        bar = Item(1029);
        // The dialog answers each WM_HSCROLL by reading the bar, as the player's does.
        ui::SetWindowProcedure(
            dialog, Logging([this](HWND, UINT m, WPARAM w, LPARAM l, LRESULT*) {
                if (m == WM_HSCROLL) {
                    EXPECT_EQ(l, reinterpret_cast<LPARAM>(bar));
                    // Reading the bar inside the handler shows whether it has already moved when
                    // the message arrives, which is what a program updating on the spot relies on.
                    scrolls.push_back({LOWORD(w), HIWORD(w), SendMessage(bar, TBM_GETPOS, 0, 0)});
                }
                return false;
            }));
        // Done after the recorder is in place, so a notification caused by setting the range would
        // turn up in scrolls.
        SendMessage(bar, TBM_SETRANGE, FALSE, MAKELPARAM(0, 1000));
    }
    HWND bar = nullptr;
    std::vector<Scroll> scrolls;
};

TEST_F(TrackbarTest, RangePositionAndSizesAreSetWithoutNotifications) {
    EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMAX, 0, 0), 1000);
    EXPECT_EQ(SendMessage(bar, TBM_GETPAGESIZE, 0, 0), 200); // a fifth of the range
    SendMessage(bar, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 500);
    SendMessage(bar, TBM_SETPOS, TRUE, 5000);
    // Positions are clamped to the range, not refused: 5000 becomes 1000 and, below, -3 becomes 0.
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 1000);
    SendMessage(bar, TBM_SETPOS, TRUE, -3);
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 0);
    // The size setters answer with the value they replace, here the default page of 200 and the
    // default line of 1.
    EXPECT_EQ(SendMessage(bar, TBM_SETPAGESIZE, 0, 50), 200);
    EXPECT_EQ(SendMessage(bar, TBM_SETLINESIZE, 0, 5), 1);
    SendMessage(bar, TBM_SETRANGEMAX, TRUE, 400);
    EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMAX, 0, 0), 400);
    EXPECT_EQ(SendMessage(bar, TBM_GETPAGESIZE, 0, 0), 50); // set by the program: kept
    SendMessage(bar, TBM_SETRANGEMIN, TRUE, 100);
    // The bar stood at 0, and raising the minimum to 100 carries the position up with it.
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS, 0, 0), 100);
    EXPECT_TRUE(scrolls.empty());
}

TEST_F(TrackbarTest, KeysSendTheirScrollCodesAndEndTrack) {
    SendMessage(bar, TBM_SETPOS, TRUE, 500);
    // Each row starts where the one before left the bar, so the order matters: 500, 501, 500, 700,
    // 500, 1000, 0. The page step is the default 200.
    const struct {
        Qt::Key key;
        WORD code;
        LRESULT position;
    } keys[] = {
        {Qt::Key_Right, TB_LINEDOWN, 501},    {Qt::Key_Left, TB_LINEUP, 500},
        {Qt::Key_PageDown, TB_PAGEDOWN, 700}, {Qt::Key_PageUp, TB_PAGEUP, 500},
        {Qt::Key_End, TB_BOTTOM, 1000},       {Qt::Key_Home, TB_TOP, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.code);
        scrolls.clear();
        QTest::keyClick(W(bar), k.key);
        // A key press and release give exactly two messages: the one for the move, then
        // TB_ENDTRACK.
        ASSERT_EQ(scrolls.size(), 2u);
        EXPECT_EQ(scrolls[0].code, k.code);
        // The bar must already be at its new place while the dialog handles the message.
        EXPECT_EQ(scrolls[0].barPosition, k.position);
        EXPECT_EQ(scrolls[1].code, TB_ENDTRACK);
    }
}

TEST_F(TrackbarTest, DraggingTheThumbTracksThenGivesItsPosition) {
    auto* slider = qobject_cast<QSlider*>(W(bar));
    // The thumb's place in pixels depends on the style, so the test asks the style for it,
    // describing the slider as it stands now.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    const QPoint start = handle.center();
    const QPoint end(slider->width() * 3 / 4, start.y());

    // A whole drag: the press takes hold of the thumb, two moves pull it along, and the release
    // drops it. During the moves no button changes, but the left one is held.
    Mouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);

    // Four is the least possible: a TB_THUMBTRACK for each of the two moves, then TB_THUMBPOSITION
    // and TB_ENDTRACK.
    ASSERT_GE(scrolls.size(), 4u);
    const LRESULT final = SendMessage(bar, TBM_GETPOS, 0, 0);
    EXPECT_GT(final, 500);
    // All but the last two messages are tracking. Writing i + 2 on the left avoids subtracting
    // from an unsigned size.
    for (size_t i = 0; i + 2 < scrolls.size(); ++i) {
        EXPECT_EQ(scrolls[i].code, TB_THUMBTRACK);
        EXPECT_EQ(scrolls[i].position, scrolls[i].barPosition);
    }
    // The last tracking message already gives the final position, so a program that follows only
    // the tracking ends in the right place.
    EXPECT_EQ(scrolls[scrolls.size() - 3].position, final);
    EXPECT_EQ(scrolls[scrolls.size() - 2].code, TB_THUMBPOSITION);
    EXPECT_EQ(scrolls[scrolls.size() - 2].position, final);
    EXPECT_EQ(scrolls.back().code, TB_ENDTRACK);
}

// A click beside the thumb pages on the classic bar; with TBS_CLICKTOPOSITION it puts
// the thumb where it was clicked and says so as a drag that ends there.
TEST_F(TrackbarTest, ClickBesideTheThumbPagesOrGoesToTheClick) {
    // A second bar with the other style, sized in pixels and not in dialog units. For a child
    // window the menu argument holds its id.
    const HWND jumping =
        CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | TBS_CLICKTOPOSITION, 10, 120,
                       300, 24, dialog, reinterpret_cast<HMENU>(1100), nullptr, nullptr);
    ASSERT_NE(jumping, nullptr);
    SendMessage(jumping, TBM_SETRANGE, FALSE, MAKELPARAM(0, 1000));
    for (const HWND target : {bar, jumping}) {
        // At 0 the thumb is at the left end, so a click at three quarters of the width falls clear
        // of it, on the far side.
        SendMessage(target, TBM_SETPOS, TRUE, 0);
        std::vector<Scroll> seen;
        // Takes the place of the fixture's recorder, which expects every WM_HSCROLL to come from
        // bar and would fail for the second one.
        ui::SetWindowProcedure(
            dialog, Logging([&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT*) {
                if (m == WM_HSCROLL && l == reinterpret_cast<LPARAM>(target)) {
                    seen.push_back({LOWORD(w), HIWORD(w), SendMessage(target, TBM_GETPOS, 0, 0)});
                }
                return false;
            }));
        QWidget* slider = W(target);
        const QPoint at(slider->width() * 3 / 4, slider->height() / 2);
        Mouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen.back().code, TB_ENDTRACK);
        const LRESULT final = SendMessage(target, TBM_GETPOS, 0, 0);
        if (target == bar) {
            EXPECT_EQ(seen.front().code, TB_PAGEDOWN);
            // One page from 0 and no further, however far along the click was.
            EXPECT_EQ(final, 200) << "a fifth of the range";
        } else {
            // Three quarters of 0 to 1000 is 750. The margin allows for the thumb's width and for
            // rounding to pixels.
            EXPECT_NEAR(final, 750, 40) << "where it was clicked";
            EXPECT_EQ(seen.front().code, TB_THUMBTRACK);
            // The message before TB_ENDTRACK settles the position, as at the end of a real drag.
            EXPECT_EQ(seen[seen.size() - 2].code, TB_THUMBPOSITION);
            EXPECT_EQ(seen[seen.size() - 2].position, final);
        }
    }
}

} // namespace
