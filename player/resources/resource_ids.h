// Resource ids of the player: the main dialog and its controls, the File menu and its
// commands, the string table, the icons and the bitmaps.
#pragma once

// ---- Main dialog ---------------------------------------------------------------------
inline constexpr int IDD_PLAYER_DIALOG = 130;

// Channel numbers beside the panes, channels 1-4.
inline constexpr int IDC_CHANNEL1_NUMBER = 1000;
inline constexpr int IDC_CHANNEL2_NUMBER = 1001;
inline constexpr int IDC_CHANNEL3_NUMBER = 1002;
inline constexpr int IDC_CHANNEL4_NUMBER = 1003;
// Video panes of channels 1-4, and the video area that doubles as the single large pane.
inline constexpr int IDC_CHANNEL1_PANE = 1004;
inline constexpr int IDC_CHANNEL2_PANE = 1005;
inline constexpr int IDC_CHANNEL3_PANE = 1006;
inline constexpr int IDC_CHANNEL4_PANE = 1007;
inline constexpr int IDC_VIDEO_AREA = 1008;

inline constexpr int IDC_LOAD = 1009;
inline constexpr int IDC_REPLAY = 1011;
inline constexpr int IDC_SECONDS_UNIT = 1015; // "s"
inline constexpr int IDC_PLAY = 1016;
inline constexpr int IDC_PAUSE = 1017;
inline constexpr int IDC_TIME_SEPARATOR = 1018; // "/"
inline constexpr int IDC_STOP = 1020;
// Channel check boxes 1-4; channel c is IDC_CHANNEL1_CHECK + c - 1.
inline constexpr int IDC_CHANNEL1_CHECK = 1021;
inline constexpr int IDC_CHANNEL2_CHECK = 1022;
inline constexpr int IDC_CHANNEL3_CHECK = 1023;
inline constexpr int IDC_CHANNEL4_CHECK = 1024;
inline constexpr int IDC_AUDIO_CHECK = 1025;
inline constexpr int IDC_NEXT = 1026;
inline constexpr int IDC_POSITION = 1027; // position, seconds
inline constexpr int IDC_DURATION = 1028; // duration, seconds
inline constexpr int IDC_SEEK_BAR = 1029;
inline constexpr int IDC_PRE = 1030;
inline constexpr int IDC_PLAY_LIST = 1032; // owner-drawn, hidden and disabled
inline constexpr int IDC_FILE_COMBO = 1037;
inline constexpr int IDC_DEL = 1038;
inline constexpr int IDC_START = 1039;
inline constexpr int IDC_ENTRY_COUNT = 1041;
inline constexpr int IDC_ENTRY_NUMBER = 1042;
inline constexpr int IDC_ROTATE_RIGHT = 1043;
inline constexpr int IDC_ROTATE_LEFT = 1047;
// The sound: muted or not, and its volume (0..100).
inline constexpr int IDC_MUTE_CHECK = 1048;
inline constexpr int IDC_VOLUME = 1049;

// Commands of the main dialog that no control of its template sends.
inline constexpr int IDC_EXPORT_AVI = 1031;
inline constexpr int IDC_SNAPSHOT_BMP = 1035;
inline constexpr int IDC_SNAPSHOT_JPEG = 1036;

// ---- Progress window of long work -----------------------------------------------------
inline constexpr int IDD_PROGRESS_DIALOG = 140;
inline constexpr int IDC_PROGRESS_TEXT = 1101;
inline constexpr int IDC_PROGRESS_BAR = 1102;

// ---- File menu -----------------------------------------------------------------------
inline constexpr int IDR_FILE_MENU = 132;

inline constexpr int ID_FILE_EXIT = 32771;
inline constexpr int ID_FILE_LOAD = 32772;
inline constexpr int ID_FILE_CLOSE = 32773;
inline constexpr int ID_FILE_CLOSE_ALL = 32776;
// File List sub-menu: entry i of the list is ID_FILE_LIST_FIRST + i.
inline constexpr int ID_FILE_LIST_FIRST = 1640;
inline constexpr int ID_FILE_LIST_LAST = 1650;
// Audio Device sub-menu: device k is ID_AUDIO_DEVICE_FIRST + k.
inline constexpr int ID_AUDIO_DEVICE_FIRST = 1740;
inline constexpr int ID_AUDIO_DEVICE_LAST = 1750;
// The sub-menu's first item: the default output, which plays until a device is chosen.
inline constexpr int ID_AUDIO_DEVICE_DEFAULT = 1751;

// Positions in the menu: the "File" pop-up is the menu's first item; the two sub-menus
// sit inside it (GetSubMenu(GetSubMenu(menu, FILE_MENU_POSITION), ...)).
inline constexpr int FILE_MENU_POSITION = 0;
inline constexpr int FILE_LIST_MENU_POSITION = 3;
inline constexpr int AUDIO_DEVICE_MENU_POSITION = 4;

// ---- String table --------------------------------------------------------------------
inline constexpr unsigned IDS_APP_TITLE = 156; // "Quenlo"

// ---- Icons and bitmaps -----------------------------------------------------------------
inline constexpr int IDI_APP = 128; // window icon
inline constexpr int IDI_PAUSE = 134;
inline constexpr int IDI_PLAY = 135;
inline constexpr int IDI_STOP = 137;
inline constexpr int IDI_PREVIOUS = 146;
inline constexpr int IDI_NEXT = 147;
inline constexpr int IDI_ROTATE_RIGHT = 170;
inline constexpr int IDI_ROTATE_LEFT = 171;

// Play List button faces.
inline constexpr int IDB_PLAY_LIST_UP = 152;
inline constexpr int IDB_PLAY_LIST_DOWN = 153;
