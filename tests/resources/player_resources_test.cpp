#include "resources/player_images.h"
#include "resources/player_resources.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/gdi.h"
#include "ui/menu.h"
#include "ui/qt_window.h"
#include "ui/window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

enum class Kind { Static, Button, Check, Trackbar, Combo };

struct ExpectedControl {
    int id;
    Kind kind;
    const char* text;
    int x, y, cx, cy; // dialog units
};

// The main dialog's controls as the window's layout lists them.
const ExpectedControl kControls[] = {
    {1004, Kind::Static, "", 20, 1, 213, 190},
    {1005, Kind::Static, "", 233, 1, 213, 190},
    {1006, Kind::Static, "", 20, 191, 213, 190},
    {1007, Kind::Static, "", 233, 191, 213, 190},
    {1008, Kind::Static, "", 20, 1, 426, 380},
    {1000, Kind::Static, "1", 7, 1, 8, 8},
    {1001, Kind::Static, "2", 449, 1, 8, 8},
    {1002, Kind::Static, "3", 7, 194, 8, 8},
    {1003, Kind::Static, "4", 449, 194, 8, 8},
    {1029, Kind::Trackbar, "", 5, 382, 334, 15},
    {1027, Kind::Static, "0:00.0", 341, 385, 48, 8},
    {1018, Kind::Static, "/", 390, 385, 6, 8},
    {1028, Kind::Static, "0:00.0", 397, 385, 48, 8},
    {1015, Kind::Static, "", 446, 385, 7, 8},
    {1016, Kind::Button, "Play", 21, 397, 31, 20},
    {1017, Kind::Button, "Pause", 53, 397, 31, 20},
    {1020, Kind::Button, "Stop", 85, 397, 30, 20},
    {1030, Kind::Button, "Pre", 116, 397, 30, 20},
    {1026, Kind::Button, "Next", 146, 397, 30, 20},
    {1043, Kind::Button, "Right", 176, 397, 28, 20},
    {1047, Kind::Button, "Left", 204, 397, 28, 20},
    {1009, Kind::Button, "Load", 259, 398, 29, 19},
    {1011, Kind::Button, "Replay", 289, 398, 29, 19},
    {1025, Kind::Check, "Audio", 339, 403, 30, 10},
    {1021, Kind::Check, "1", 370, 403, 20, 10},
    {1022, Kind::Check, "2", 391, 403, 20, 10},
    {1023, Kind::Check, "3", 411, 403, 20, 10},
    {1024, Kind::Check, "4", 434, 403, 20, 10},
    {1032, Kind::Button, "", 423, 415, 25, 20},
    {1037, Kind::Combo, "", 54, 420, 263, 82},
    {1039, Kind::Button, "Start", 319, 420, 26, 15},
    {1038, Kind::Button, "Del", 345, 420, 25, 15},
    {1042, Kind::Static, "", 14, 423, 38, 8},
    {1041, Kind::Static, "", 40, 423, 12, 8},
    {1048, Kind::Check, "Mute", 375, 422, 29, 10},
    {1049, Kind::Trackbar, "", 404, 420, 50, 15},
};

bool IsKind(QWidget* widget, Kind kind) {
    switch (kind) {
    case Kind::Static:
        return qobject_cast<QLabel*>(widget) != nullptr;
    case Kind::Button:
        return qobject_cast<QPushButton*>(widget) != nullptr;
    case Kind::Check:
        return qobject_cast<QCheckBox*>(widget) != nullptr;
    case Kind::Trackbar:
        return qobject_cast<QSlider*>(widget) != nullptr;
    case Kind::Combo:
        return qobject_cast<QComboBox*>(widget) != nullptr;
    }
    return false;
}

class PlayerResourcesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(resources::RegisterPlayerResources()); }

    HWND MakePlayerDialog() {
        const DialogTemplate* t = ui::FindDialogResource(IDD_PLAYER_DIALOG);
        if (!t) {
            return nullptr;
        }
        return CreateDialogIndirectParam(
            *t, nullptr,
            [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }, 0);
    }

    ui::Application app;
};

TEST_F(PlayerResourcesTest, MainDialogHasEveryControlAtItsConvertedRectangle) {
    const HWND dialog = MakePlayerDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(ui::GetWindowTextString(dialog), "Ruzer Aved");
    const LONG_PTR style = GetWindowLongPtr(dialog, GWL_STYLE);
    for (const DWORD bit :
         {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
        EXPECT_EQ(style & bit, static_cast<LONG_PTR>(bit)) << std::hex << bit;
    }
    EXPECT_TRUE(GetWindowLongPtr(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    const ui::DialogBaseUnits units = ui::GetDialogBaseUnitsOf(dialog);
    // The conversion scales origin and size alike, as a dialog's controls are placed.
    const auto pixels = [&](int x, int y, int cx, int cy) {
        return ui::DialogUnitsToPixels(RECT{x, y, cx, cy}, units);
    };
    RECT client{};
    GetClientRect(dialog, &client);
    const RECT size = pixels(0, 0, 465, 439);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    std::set<int> expectedIds;
    for (const ExpectedControl& c : kControls) {
        SCOPED_TRACE(c.id);
        expectedIds.insert(c.id);
        const HWND control = GetDlgItem(dialog, c.id);
        ASSERT_TRUE(control);
        EXPECT_TRUE(IsKind(ui::WidgetFromHwnd(control), c.kind));
        EXPECT_EQ(ui::GetWindowTextString(control), c.text);

        RECT r{};
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        const RECT want = pixels(c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(r.left, want.left);
        EXPECT_EQ(r.top, want.top);
        EXPECT_EQ(r.right - r.left, want.right);
        if (c.kind != Kind::Combo) { // a drop-down list's window is its selection field
            EXPECT_EQ(r.bottom - r.top, want.bottom);
        }
    }
    std::set<int> templateIds;
    for (const DialogItemTemplate& item : ui::FindDialogResource(IDD_PLAYER_DIALOG)->items) {
        EXPECT_TRUE(templateIds.insert(item.id).second) << "duplicate id " << item.id;
    }
    EXPECT_EQ(templateIds, expectedIds);
}

TEST_F(PlayerResourcesTest, MainDialogStartsWithTheListedStates) {
    const HWND dialog = MakePlayerDialog();
    ASSERT_TRUE(dialog);
    ShowWindow(dialog, SW_SHOW);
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
        EXPECT_EQ(SendDlgItemMessage(dialog, button, BM_GETIMAGE, IMAGE_ICON, 0),
                  reinterpret_cast<LRESULT>(icon));
    }
}

TEST_F(PlayerResourcesTest, FileMenuLoadsWithItsItemsAndIds) {
    const HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(IDR_FILE_MENU));
    ASSERT_TRUE(menu);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(ui::GetMenuItemText(menu, FILE_MENU_POSITION, MF_BYPOSITION), "File");
    const HMENU file = GetSubMenu(menu, FILE_MENU_POSITION);
    ASSERT_TRUE(file);

    struct Item {
        const char* text;
        UINT id; // (UINT)-1: a sub-menu
    };
    const Item items[] = {
        {"Load File..", 32772},   {"Close File", 32773},      {"Close All File", 32776},
        {"File List", UINT(-1)},  {"Audio Device", UINT(-1)}, {"Snapshot (JPEG)", 1036},
        {"Snapshot (BMP)", 1035}, {"Export AVI...", 1031},    {"Exit", 32771},
    };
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
    DestroyMenu(menu);
}

TEST_F(PlayerResourcesTest, StringTableAndFileFilter) {
    ASSERT_TRUE(resources::LoadPlayerString(IDS_APP_TITLE));
    EXPECT_STREQ(resources::LoadPlayerString(IDS_APP_TITLE), "Quenlo");
    EXPECT_EQ(resources::LoadPlayerString(157), nullptr);
    EXPECT_STREQ(resources::kRecordingFileFilter, "QVR File (*.qvr;*.asf)|*.qvr;*.asf|");
}

// Pixel at (x, y) of an image, and whether it is drawn (mostly opaque).
uint32_t At(const resources::PixelImage& image, int x, int y) {
    return image.argb[static_cast<size_t>(y) * image.width + x];
}
bool Drawn(const resources::PixelImage& image, int x, int y) {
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
        DeleteObject(bitmap);
    }
    EXPECT_EQ(resources::PaintIcon(999).argb.size(), 0u);

    // Points inside (true) and outside (false) each glyph.
    struct Probe {
        int id;
        int x, y;
        bool drawn;
    };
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
    EXPECT_NE(right.argb, left.argb);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(At(right, x, y), At(left, 31 - x, y)) << x << "," << y;
        }
    }
    EXPECT_NE(resources::PaintBitmap(IDB_PLAY_LIST_UP).argb,
              resources::PaintBitmap(IDB_PLAY_LIST_DOWN).argb);
    EXPECT_EQ(At(resources::PaintBitmap(IDB_PLAY_LIST_UP), 16, 16) >> 24, 0xFFu);
}

} // namespace
