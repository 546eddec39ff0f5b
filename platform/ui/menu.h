// Menus by handle: pop-up menus with command items, separators and sub-menus, built
// from a menu resource given as data or item by item, and shown at a screen point by
// TrackPopupMenu. GUI thread only. Texts are UTF-8 ('&' marks the mnemonic, "\t" the
// start of a shortcut shown on the right).
#pragma once

#include "platform/ui/window_types.h"

#include <functional>
#include <string>
#include <vector>

// Item flags (AppendMenu, InsertMenu, the menu resource) and the flags of the
// by-command / by-position functions.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010; // the id argument is the sub-menu's HMENU
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;  // no WM_INITMENUPOPUP, no WM_COMMAND
inline constexpr UINT TPM_RETURNCMD = 0x0100; // answer the chosen id instead of WM_COMMAND

inline constexpr UINT WM_UNINITMENUPOPUP = 0x0125;

// One item of a menu resource: a command (text, id, flags), a separator, or a
// sub-menu (text and its items).
struct MenuItemTemplate {
    MenuItemTemplate(std::string itemText, UINT itemId, UINT itemFlags = MF_STRING)
        : text(std::move(itemText)), id(itemId), flags(itemFlags) {}
    MenuItemTemplate(std::string itemText, std::vector<MenuItemTemplate> subItems,
                     UINT itemFlags = MF_POPUP)
        : text(std::move(itemText)), flags(itemFlags | MF_POPUP), items(std::move(subItems)) {}
    static MenuItemTemplate Separator() { return MenuItemTemplate("", 0, MF_SEPARATOR); }

    std::string text;
    UINT id = 0;
    UINT flags = MF_STRING;
    std::vector<MenuItemTemplate> items;
};

// A menu resource: the items of its top level (for a pop-up menu, usually one
// MF_POPUP item per menu, as a menu bar would hold them).
struct MenuTemplate {
    std::vector<MenuItemTemplate> items;
};

namespace ui {

// The program's menu resources by id, for LoadMenu.
void RegisterMenuResource(int id, MenuTemplate menuTemplate);
// A new menu built from the template.
HMENU LoadMenuIndirect(const MenuTemplate& menuTemplate);

// The text of an item (by command or by position); empty when there is none.
std::string GetMenuItemText(HMENU menu, UINT item, UINT flags);

// Test hook: called on the GUI thread instead of showing the menu, with the menu
// about to be tracked (after WM_INITMENUPOPUP); answers the chosen command id, 0 for
// none. An empty hook restores the real menu; answers the hook it replaces.
using PopupMenuHandler = std::function<UINT(HMENU menu, int x, int y, HWND owner)>;
PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler);

} // namespace ui

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A registered menu resource (MAKEINTRESOURCE(id)); null when not registered.
HMENU LoadMenu(HINSTANCE instance, const char* name);

// Sub-menu at `position`, null when that item has none.
HMENU GetSubMenu(HMENU menu, int position);
// -1 for a bad menu handle.
int GetMenuItemCount(HMENU menu);
// The command id at `position`; (UINT)-1 for a sub-menu or no item (0 for a separator).
UINT GetMenuItemID(HMENU menu, int position);

// With MF_POPUP, idOrSubMenu is the sub-menu's handle, which the menu then owns.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, const char* text);
// Inserts before the item given by `item` (MF_BYCOMMAND or MF_BYPOSITION); by
// position, -1 or past the end appends.
BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT_PTR idOrSubMenu, const char* text);
// DeleteMenu destroys a sub-menu it removes; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);

// By command the sub-menus are searched too. EnableMenuItem answers the previous
// state (MF_ENABLED / MF_GRAYED / MF_DISABLED), CheckMenuItem the previous check
// state (MF_CHECKED / MF_UNCHECKED); both answer (UINT)-1 when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags (MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR ...); (UINT)-1 when
// there is none.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// Shows the pop-up menu at (x, y) on the screen (aligned as `flags` say) and waits
// until the user chooses or dismisses it. WM_INITMENUPOPUP (wParam the menu, lParam
// MAKELPARAM(position, FALSE)) is sent to `owner` before the menu and before each
// sub-menu shows, so its handler can enable and check items. The choice is posted to
// the owner as WM_COMMAND (id, 0); with TPM_RETURNCMD it is answered instead.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);
