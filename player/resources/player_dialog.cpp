#include "player/resources/player_dialog.h"

#include "platform/ui/controls.h"
#include "player/resources/resource_ids.h"

namespace resources {
namespace {

constexpr DWORD kVisible = WS_VISIBLE;
constexpr DWORD kPane = SS_BLACKRECT | kVisible;
constexpr DWORD kLabel = SS_LEFT | kVisible;
constexpr DWORD kNumber = SS_CENTER | kVisible;
constexpr DWORD kIconButton = BS_PUSHBUTTON | BS_ICON | WS_TABSTOP | kVisible;
constexpr DWORD kTextButton = BS_PUSHBUTTON | WS_TABSTOP | kVisible;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED | kVisible;

} // namespace

DialogTemplate PlayerDialogTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
              DS_SHELLFONT;
    t.exStyle = WS_EX_ACCEPTFILES | WS_EX_APPWINDOW;
    t.cx = 465;
    t.cy = 439;
    t.caption = "Ruzer Aved";
    t.fontFace = "MS Shell Dlg";
    t.fontPointSize = 8;
    t.items = {
        // Video panes, then the video area over them (measured, hidden at start).
        {"", IDC_CHANNEL1_PANE, WC_STATIC, kPane, 20, 1, 213, 190},
        {"", IDC_CHANNEL2_PANE, WC_STATIC, kPane, 233, 1, 213, 190},
        {"", IDC_CHANNEL3_PANE, WC_STATIC, kPane, 20, 191, 213, 190},
        {"", IDC_CHANNEL4_PANE, WC_STATIC, kPane, 233, 191, 213, 190},
        {"", IDC_VIDEO_AREA, WC_STATIC, SS_BLACKRECT | SS_SUNKEN | kVisible, 20, 1, 426, 380},
        {"1", IDC_CHANNEL1_NUMBER, WC_STATIC, kNumber, 7, 1, 8, 8},
        {"2", IDC_CHANNEL2_NUMBER, WC_STATIC, kNumber, 449, 1, 8, 8},
        {"3", IDC_CHANNEL3_NUMBER, WC_STATIC, kNumber, 7, 194, 8, 8},
        {"4", IDC_CHANNEL4_NUMBER, WC_STATIC, kNumber, 449, 194, 8, 8},

        // Seek bar and the position / duration labels.
        // The times read h:mm:ss.t, so the unit label stays empty.
        // A click on the seek bar seeks to the click.
        {"", IDC_SEEK_BAR, TRACKBAR_CLASS,
         TBS_HORZ | TBS_NOTICKS | TBS_CLICKTOPOSITION | WS_TABSTOP | kVisible, 5, 382, 334, 15},
        {"0:00.0", IDC_POSITION, WC_STATIC, SS_RIGHT | kVisible, 341, 385, 48, 8},
        {"/", IDC_TIME_SEPARATOR, WC_STATIC, kNumber, 390, 385, 6, 8},
        {"0:00.0", IDC_DURATION, WC_STATIC, kLabel, 397, 385, 48, 8},
        {"", IDC_SECONDS_UNIT, WC_STATIC, kLabel, 446, 385, 7, 8},

        // Transport, list stepping and rotation buttons.
        {"Play", IDC_PLAY, WC_BUTTON, kIconButton, 21, 397, 31, 20},
        {"Pause", IDC_PAUSE, WC_BUTTON, kIconButton, 53, 397, 31, 20},
        {"Stop", IDC_STOP, WC_BUTTON, kIconButton, 85, 397, 30, 20},
        {"Pre", IDC_PRE, WC_BUTTON, kIconButton, 116, 397, 30, 20},
        {"Next", IDC_NEXT, WC_BUTTON, kIconButton, 146, 397, 30, 20},
        {"Right", IDC_ROTATE_RIGHT, WC_BUTTON, kIconButton, 176, 397, 28, 20},
        {"Left", IDC_ROTATE_LEFT, WC_BUTTON, kIconButton, 204, 397, 28, 20},
        {"Load", IDC_LOAD, WC_BUTTON, kTextButton, 259, 398, 29, 19},
        {"Replay", IDC_REPLAY, WC_BUTTON, kTextButton, 289, 398, 29, 19},

        // Audio and channel check boxes, enabled once a recording is open.
        {"Audio", IDC_AUDIO_CHECK, WC_BUTTON, kCheck, 339, 403, 30, 10},
        {"1", IDC_CHANNEL1_CHECK, WC_BUTTON, kCheck, 370, 403, 20, 10},
        {"2", IDC_CHANNEL2_CHECK, WC_BUTTON, kCheck, 391, 403, 20, 10},
        {"3", IDC_CHANNEL3_CHECK, WC_BUTTON, kCheck, 411, 403, 20, 10},
        {"4", IDC_CHANNEL4_CHECK, WC_BUTTON, kCheck, 434, 403, 20, 10},

        {"", IDC_PLAY_LIST, WC_BUTTON, BS_OWNERDRAW | WS_TABSTOP | WS_DISABLED, 423, 415, 25, 20},

        // The recording list: unsorted, so items stay in the order they are inserted.
        {"", IDC_FILE_COMBO, WC_COMBOBOX,
         CBS_DROPDOWNLIST | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | kVisible, 54, 420, 263, 82},
        {"Start", IDC_START, WC_BUTTON, kTextButton, 319, 420, 26, 15},
        {"Del", IDC_DEL, WC_BUTTON, kTextButton, 345, 420, 25, 15},
        // "1 / 5": the open entry's number of the count, in one label; the count's own
        // label is kept, hidden, for whoever reads it.
        {"", IDC_ENTRY_NUMBER, WC_STATIC, SS_RIGHT | kVisible, 14, 423, 38, 8},
        {"", IDC_ENTRY_COUNT, WC_STATIC, kLabel, 40, 423, 12, 8},

        // The sound's volume, remembered between runs.
        {"Mute", IDC_MUTE_CHECK, WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP | kVisible, 375, 422, 29,
         10},
        {"", IDC_VOLUME, TRACKBAR_CLASS,
         TBS_HORZ | TBS_NOTICKS | TBS_CLICKTOPOSITION | WS_TABSTOP | kVisible, 404, 420, 50, 15},
    };
    return t;
}

} // namespace resources
