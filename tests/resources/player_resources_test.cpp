/*
 * Checks that the main dialog, File menu, strings, icons and bitmaps load with the expected
 * geometry, text, states and pixels. The fixture registers the resources before each test body,
 * which then looks them up by id. Dialog tests build a window through MakePlayerDialog and
 * question its controls; ClientRect puts their rectangles into one co-ordinate system so that
 * Inside and Overlap can compare them. Image tests paint an icon or bitmap into a PixelImage and
 * read single pixels through At and Drawn.
 */
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_window.h"
#include "platform/ui/window.h"
#include "player/resources/player_images.h"
#include "player/resources/player_resources.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

namespace {

// A control's rectangle in the dialog's client co-ordinates.
RECT ClientRect(HWND dialog, int id) {
    // GetWindowRect answers in screen co-ordinates. Mapping from the null window, which stands for
    // the screen, treats the RECT as two POINTs, hence the count of 2.
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Shared edges count as inside, so a control may reach right up to the border of the client area.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The comparisons are strict, so rectangles that merely touch do not overlap: with a.right = 10
// and b.left = 10, the test 10 < 10 fails.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// GoogleTest builds a new fixture for each test, so windows and registration checks start from a
// new Application each time.
class PlayerResourcesTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to look up
    // resources that were not registered.
    void SetUp() override { ASSERT_TRUE(resources::RegisterPlayerResources()); }

    // Returns null when the template is not found, so callers assert the handle before using it.
    // The dialog has no owner, and its procedure hands each message to DefWindowProc; the states
    // the tests see therefore come from the template and not from player code.
    HWND MakePlayerDialog() {
        const DialogTemplate* t = ui::FindDialogResource(IDD_PLAYER_DIALOG);
        if (!t) {
            return nullptr;
        }
        return CreateDialogIndirectParam(
            *t, nullptr,
            [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }, 0);
    }

    // As a member it is constructed before SetUp runs and destroyed after the test body, so it
    // exists whenever a test makes a window.
    ui::Application app;
};

TEST_F(PlayerResourcesTest, MainDialogTilesItsPanesAboveTheControlsItNames) {
    const HWND dialog = MakePlayerDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::GetWindowTextString(dialog), "Ruzer Aved");
    const LONG_PTR style = GetWindowLongPtr(dialog, GWL_STYLE);
    // The masked value is compared with the whole constant because WS_CAPTION is made of two bits
    // (WS_BORDER and WS_DLGFRAME); a non-zero test would pass with one of them missing.
    for (const DWORD bit :
         {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
        EXPECT_EQ(style & bit, static_cast<LONG_PTR>(bit)) << std::hex << bit;
    }
    EXPECT_TRUE(GetWindowLongPtr(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    // Every item makes a control of its own id, inside the window.
    RECT client{};
    GetClientRect(dialog, &client);
    std::set<int> ids;
    // The template pointer is used unchecked because MakePlayerDialog has already found the same
    // template, or the assertion above would have ended the test.
    for (const DialogItemTemplate& item : ui::FindDialogResource(IDD_PLAYER_DIALOG)->items) {
        SCOPED_TRACE(item.id);
        // GetDlgItem gives back a single control for an id, so a duplicate would go unnoticed
        // there; insert reports it by returning false in second.
        EXPECT_TRUE(ids.insert(item.id).second) << "a second control with the id";
        ASSERT_TRUE(GetDlgItem(dialog, item.id));
        EXPECT_TRUE(Inside(ClientRect(dialog, item.id), client));
    }

    // The four channel panes are the quarters of the single large pane, in reading order.
    const RECT area = ClientRect(dialog, IDC_VIDEO_AREA);
    const LONG midX = (area.left + area.right) / 2;
    const LONG midY = (area.top + area.bottom) / 2;
    const RECT quarters[] = {{area.left, area.top, midX, midY},
                             {midX, area.top, area.right, midY},
                             {area.left, midY, midX, area.bottom},
                             {midX, midY, area.right, area.bottom}};
    // The loop reaches panes and numbers by adding 0 to 3 to the first id, so the four ids of each
    // kind must stay consecutive and in reading order.
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel + 1);
        const RECT pane = ClientRect(dialog, IDC_CHANNEL1_PANE + channel);
        // One pixel of slack absorbs rounding: an area from 0 to 101 gives midX = 50, and a pane
        // edge placed at 51 still passes.
        EXPECT_LE(std::abs(pane.left - quarters[channel].left), 1);
        EXPECT_LE(std::abs(pane.top - quarters[channel].top), 1);
        EXPECT_LE(std::abs(pane.right - quarters[channel].right), 1);
        EXPECT_LE(std::abs(pane.bottom - quarters[channel].bottom), 1);
        // Its number stands beside it, on the outer side, at its top.
        const RECT number = ClientRect(dialog, IDC_CHANNEL1_NUMBER + channel);
        EXPECT_EQ(ui::GetWindowTextString(GetDlgItem(dialog, IDC_CHANNEL1_NUMBER + channel)),
                  std::to_string(channel + 1));
        EXPECT_FALSE(Overlap(number, area));
        // Even indexes (0 and 2) are the left column, whose numbers end at or before the pane's
        // left edge; odd ones (1 and 3) are the right column, whose numbers start at or after its
        // right edge.
        EXPECT_TRUE(channel % 2 == 0 ? number.right <= pane.left : number.left >= pane.right);
        // "At its top" means less than a quarter of the pane's height away: for a pane 200 pixels
        // high, under 50.
        EXPECT_LT(std::abs(number.top - pane.top), (pane.bottom - pane.top) / 4);
    }

    // Below the pictures, the transport reads left to right in one row.
    const int transport[] = {IDC_PLAY, IDC_PAUSE,        IDC_STOP,       IDC_PRE,
                             IDC_NEXT, IDC_ROTATE_RIGHT, IDC_ROTATE_LEFT};
    const char* captions[] = {"Play", "Pause", "Stop", "Pre", "Next", "Right", "Left"};
    // Holds the button of the preceding pass. It is still all zeros on the first pass, which is
    // why the comparisons wait for i > 0.
    RECT previous{};
    for (size_t i = 0; i < std::size(transport); ++i) {
        SCOPED_TRACE(captions[i]);
        const RECT button = ClientRect(dialog, transport[i]);
        EXPECT_EQ(ui::GetWindowTextString(GetDlgItem(dialog, transport[i])), captions[i]);
        EXPECT_GE(button.top, area.bottom);
        if (i > 0) { // dialog units rounded to pixels may meet a pixel early
            EXPECT_GE(button.left, previous.right - 1);
            EXPECT_EQ(button.top, previous.top);
        }
        previous = button;
    }
    for (const int id : {IDC_SEEK_BAR, IDC_LOAD, IDC_REPLAY, IDC_AUDIO_CHECK, IDC_FILE_COMBO,
                         IDC_START, IDC_DEL, IDC_MUTE_CHECK, IDC_VOLUME}) {
        EXPECT_GE(ClientRect(dialog, id).top, area.bottom) << id;
    }
}

// Covers the enabled, visible and style states that the template gives the controls, then the
// combo box's ordering and the button images, which are tried out by sending messages.
TEST_F(PlayerResourcesTest, MainDialogStartsWithTheListedStates) {
    const HWND dialog = MakePlayerDialog();
    ASSERT_TRUE(dialog);
    // IsWindowVisible is true for a child only while its parents are visible too, so without this
    // call the check on the video area would fail.
    ShowWindow(dialog, SW_SHOW);
    // Walks the numeric range between the two ids, so a control given an id in between is expected
    // to start disabled as well.
    for (int id = IDC_CHANNEL1_CHECK; id <= IDC_AUDIO_CHECK; ++id) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, id))) << id;
    }
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_PLAY_LIST)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_PLAY_LIST)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_VIDEO_AREA)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_PLAY)));
    EXPECT_TRUE(GetWindowLongPtr(GetDlgItem(dialog, IDC_SEEK_BAR), GWL_STYLE) & TBS_NOTICKS);

    // The recording list keeps insertion order.
    const HWND combo = GetDlgItem(dialog, IDC_FILE_COMBO);
    EXPECT_FALSE(GetWindowLongPtr(combo, GWL_STYLE) & CBS_SORT);
    // An index of -1 appends at the end. The names go in reverse alphabetical order, so a sorting
    // list would put "a.qvr" first and the check on entry 0 would notice.
    for (const char* name : {"b.qvr", "a.qvr"}) {
        SendMessage(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                    reinterpret_cast<LPARAM>(name));
    }
    char first[16] = {};
    SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "b.qvr");

    // Every icon the buttons carry loads and goes on its button.
    const std::pair<int, int> buttonIcons[] = {
        {IDC_PLAY, IDI_PLAY},
        {IDC_PAUSE, IDI_PAUSE},
        {IDC_STOP, IDI_STOP},
        {IDC_PRE, IDI_PREVIOUS},
        {IDC_NEXT, IDI_NEXT},
        {IDC_ROTATE_RIGHT, IDI_ROTATE_RIGHT},
        {IDC_ROTATE_LEFT, IDI_ROTATE_LEFT},
    };
    for (const auto& [button, iconId] : buttonIcons) {
        SCOPED_TRACE(iconId);
        const HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(iconId));
        ASSERT_TRUE(icon);
        SendDlgItemMessage(dialog, button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        // Reading the image back must give the same handle, which shows that the button kept the
        // icon it was sent.
        EXPECT_EQ(SendDlgItemMessage(dialog, button, BM_GETIMAGE, IMAGE_ICON, 0),
                  reinterpret_cast<LRESULT>(icon));
    }
}

TEST_F(PlayerResourcesTest, FileMenuLoadsWithItsItemsAndIds) {
    const HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_FILE_MENU));
    ASSERT_TRUE(menu);
    // With exactly one top-level item, 0 is the one valid position, so FILE_MENU_POSITION has to
    // be 0 for the lookups below to succeed.
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(ui::GetMenuItemText(menu, FILE_MENU_POSITION, MF_BYPOSITION), "File");
    const HMENU file = GetSubMenu(menu, FILE_MENU_POSITION);
    ASSERT_TRUE(file);

    struct Item {
        const char* text;
        UINT id; // (UINT)-1: a sub-menu
    };
    // GetMenuItemID returns -1 for an item that opens a sub-menu, so UINT(-1) serves both as the
    // expected id and as the mark that GetSubMenu must find something.
    const Item items[] = {
        {"Load File..", 32772},   {"Close File", 32773},      {"Close All File", 32776},
        {"File List", UINT(-1)},  {"Audio Device", UINT(-1)}, {"Snapshot (JPEG)", 1036},
        {"Snapshot (BMP)", 1035}, {"Export AVI...", 1031},    {"Exit", 32771},
    };
    // Fatal on purpose: the loop runs to the menu's own count and indexes items with it, so the
    // two lengths must agree first.
    ASSERT_EQ(GetMenuItemCount(file), static_cast<int>(std::size(items)));
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ui::GetMenuItemText(file, i, MF_BYPOSITION), items[i].text);
        EXPECT_EQ(GetMenuItemID(file, i), items[i].id);
        const HMENU sub = GetSubMenu(file, i);
        EXPECT_EQ(sub != nullptr, items[i].id == UINT(-1));
        if (sub) {
            EXPECT_EQ(GetMenuItemCount(sub), 0); // filled by the dialog
        }
    }
    EXPECT_EQ(ui::GetMenuItemText(file, FILE_LIST_MENU_POSITION, MF_BYPOSITION), "File List");
    EXPECT_EQ(ui::GetMenuItemText(file, AUDIO_DEVICE_MENU_POSITION, MF_BYPOSITION), "Audio Device");
    // A menu that is not attached to a window must be destroyed by its holder. The call also
    // destroys the sub-menus, so file needs no call of its own.
    DestroyMenu(menu);
}

TEST_F(PlayerResourcesTest, StringTableAndFileFilter) {
    ASSERT_TRUE(resources::LoadPlayerString(IDS_APP_TITLE));
    EXPECT_STREQ(resources::LoadPlayerString(IDS_APP_TITLE), "Quenlo");
    // An id without a string gives null and not an empty string.
    EXPECT_EQ(resources::LoadPlayerString(157), nullptr);
    EXPECT_STREQ(resources::kRecordingFileFilter, "QVR File (*.qvr;*.asf)|*.qvr;*.asf|");
}

// Pixel at (x, y) of an image, and whether it is drawn (mostly opaque).
uint32_t At(const resources::PixelImage& image, int x, int y) {
    // Pixels lie row after row: for a width of 32, (1, 2) is index 2 * 32 + 1 = 65. There is no
    // bounds check, so callers must keep x and y within the image.
    return image.argb[static_cast<size_t>(y) * image.width + x];
}
bool Drawn(const resources::PixelImage& image, int x, int y) {
    // The top byte is alpha. The threshold 0xC0 is 192 of 255, so faint edge pixels count as not
    // drawn.
    return (At(image, x, y) >> 24) >= 0xC0;
}

TEST_F(PlayerResourcesTest, ImagesLoadAndShowTheirShapes) {
    for (const int id : resources::IconIds()) {
        SCOPED_TRACE(id);
        const HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(id));
        ASSERT_TRUE(icon);
        EXPECT_EQ(ui::ImageSize(icon).cx, 32);
        EXPECT_EQ(ui::ImageSize(icon).cy, 32);
        const resources::PixelImage image = resources::PaintIcon(id);
        EXPECT_FALSE(Drawn(image, 0, 0)); // transparent around the glyph
    }
    for (const int id : resources::BitmapIds()) {
        SCOPED_TRACE(id);
        const HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(id));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(ui::ImageSize(bitmap).cx, 32);
        EXPECT_EQ(ui::ImageSize(bitmap).cy, 32);
        // LoadBitmap hands over a bitmap that the caller must delete, whereas icons from LoadIcon
        // are shared, so the loop above destroys none.
        DeleteObject(bitmap);
    }
    // An unknown id yields an image without pixels, so At must not be called on it.
    EXPECT_EQ(resources::PaintIcon(999).argb.size(), 0u);

    // Points inside (true) and outside (false) each glyph.
    struct Probe {
        int id;
        int x, y;
        bool drawn;
    };
    // The points for next and previous mirror each other about the middle of a 32-pixel row: 31 -
    // 23 = 8 for the bar and 31 - 14 = 17 for the empty spot.
    const Probe probes[] = {
        {IDI_PLAY, 12, 16, true},         {IDI_PLAY, 24, 8, false},   // triangle pointing right
        {IDI_PAUSE, 10, 16, true},        {IDI_PAUSE, 16, 16, false}, // two bars, a gap between
        {IDI_PAUSE, 21, 16, true},        {IDI_STOP, 16, 16, true},   // a filled square
        {IDI_STOP, 5, 16, false},         {IDI_NEXT, 23, 8, true},    // bar on the right
        {IDI_NEXT, 14, 8, false},         {IDI_PREVIOUS, 8, 8, true}, // bar on the left
        {IDI_PREVIOUS, 17, 8, false},     {IDI_ROTATE_RIGHT, 16, 17, false}, // a ring round
        {IDI_ROTATE_RIGHT, 16, 26, true}, {IDI_APP, 16, 16, true},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(Drawn(resources::PaintIcon(p.id), p.x, p.y), p.drawn)
            << p.id << " at " << p.x << "," << p.y;
    }

    // Turning left mirrors turning right; the two faces of the Play List button differ.
    const resources::PixelImage right = resources::PaintIcon(IDI_ROTATE_RIGHT);
    const resources::PixelImage left = resources::PaintIcon(IDI_ROTATE_LEFT);
    // Without this check, a glyph that is its own mirror image would pass the loop below even if
    // both ids painted the same picture.
    EXPECT_NE(right.argb, left.argb);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Column 0 is compared with column 31, column 1 with 30, and so on. A fatal assertion
            // stops at the first mismatch instead of reporting up to 1024 of them.
            ASSERT_EQ(At(right, x, y), At(left, 31 - x, y)) << x << "," << y;
        }
    }
    EXPECT_NE(resources::PaintBitmap(IDB_PLAY_LIST_UP).argb,
              resources::PaintBitmap(IDB_PLAY_LIST_DOWN).argb);
    EXPECT_EQ(At(resources::PaintBitmap(IDB_PLAY_LIST_UP), 16, 16) >> 24, 0xFFu);
}

} // namespace
