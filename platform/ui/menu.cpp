// Menus: the item tree behind each handle, menu resources, and pop-up menus shown as
// QMenus built from the tree each time they open.
#include "platform/ui/menu.h"

#include "platform/ui/controls_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window_internal.h"

#include <QMenu>
#include <QPointer>

#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>

namespace ui {
namespace {

// Keeps each menu as a list of items in one table keyed by handle; a submenu is stored in its
// parent's item as a handle, so it is looked up afresh at each use. Registered templates become
// such trees when loaded, through the same insertion path that callers use. Functions that change
// or query an item by command id or position find it through Locate. TrackPopupMenu lets the owner
// update the tree first, then gives it to an installed handler or has Tracking show it as QMenus,
// and finally returns or posts the chosen id.
struct MenuItem {
    UINT flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, MF_DEFAULT
    UINT id = 0;
    std::string text;
    HMENU subMenu = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
};

// Bits that only steer a call, such as MF_BYPOSITION, are dropped, so they never show up in what
// GetMenuState returns.
constexpr UINT kKeptFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR |
                            MF_DEFAULT | MF_MENUBREAK | MF_MENUBARBREAK;

std::unordered_map<HMENU, std::unique_ptr<Menu>>& Menus() {
    static std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    return menus;
}

std::map<int, MenuTemplate>& Resources() {
    // A static inside the function is made on first use, so templates can be registered even while
    // other global objects are still being initialised.
    static std::map<int, MenuTemplate> resources;
    return resources;
}

PopupMenuHandler& Handler() {
    static PopupMenuHandler handler;
    return handler;
}

// Handles are counter values, not addresses, and must never be dereferenced. The handle of a
// destroyed menu is not handed out again short of a wrap-around, so an old one is simply not
// found.
std::atomic<uintptr_t> g_next{0x6100000};

Menu* MenuOf(HMENU handle) {
    auto it = Menus().find(handle);
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU NewMenu() {
    const auto handle = reinterpret_cast<HMENU>(g_next.fetch_add(4));
    Menus().emplace(handle, std::make_unique<Menu>());
    return handle;
}

// Good only until the next insertion or removal in that menu, which shifts the indexes. A null
// menu means nothing was found.
struct Position {
    Menu* menu = nullptr;
    size_t index = 0;
};

// The item that `item` names: by position in `handle`, or by command id anywhere
// below it (the first found, depth first).
Position Locate(HMENU handle, UINT item, UINT flags) {
    Menu* menu = MenuOf(handle);
    if (!menu) {
        return {};
    }
    // Positions count within this one menu; submenus are not searched.
    if (flags & MF_BYPOSITION) {
        return item < menu->items.size() ? Position{menu, item} : Position{};
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& entry = menu->items[i];
        // An item that opens a submenu is never matched by id itself, only searched. With a
        // submenu holding 10 at position 0 and command 11 at position 1, looking for 11 goes
        // through the submenu first and then returns position 1 of the outer menu.
        if (entry.subMenu) {
            if (Position inner = Locate(entry.subMenu, item, flags); inner.menu) {
                return inner;
            }
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            return Position{menu, i};
        }
    }
    return {};
}

bool MakeItem(UINT flags, UINT_PTR idOrSubMenu, const char* text, MenuItem* item) {
    // On failure the item may be half filled, so the caller must discard it.
    item->flags = flags & kKeptFlags;
    item->text = text && !(flags & MF_SEPARATOR) ? text : "";
    if (flags & MF_POPUP) {
        item->subMenu = reinterpret_cast<HMENU>(idOrSubMenu);
        // A submenu has to exist before it is attached; a null or destroyed handle is refused.
        if (!MenuOf(item->subMenu)) {
            return false;
        }
        item->id = 0;
    } else {
        item->id = static_cast<UINT>(idOrSubMenu);
    }
    return true;
}

void Fill(HMENU handle, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& item : items) {
        if (item.flags & MF_POPUP) {
            const HMENU sub = CreatePopupMenu();
            // Filled depth first: the submenu is complete by the time it is attached to its
            // parent.
            Fill(sub, item.items);
            AppendMenu(handle, item.flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                       item.text.c_str());
        } else {
            AppendMenu(handle, item.flags, item.id, item.text.c_str());
        }
    }
}

// One tracking of a pop-up menu.
class Tracking {
public:
    Tracking(HWND owner, bool notify) : m_owner(owner), m_notify(notify) {}

    UINT Run(HMENU menu, QPoint at, UINT flags) {
        QMenu root(WidgetFromHwnd(m_owner));
        m_shown.push_back(&root);
        // The menu has to be built before its size is asked for, since the alignment below shifts
        // the point by that size. With a width of 200 and x at 500, TPM_RIGHTALIGN opens at 300
        // and TPM_CENTERALIGN at 400.
        Build(&root, menu);
        const QSize size = root.sizeHint();
        if (flags & TPM_RIGHTALIGN) {
            at.rx() -= size.width();
        } else if (flags & TPM_CENTERALIGN) {
            at.rx() -= size.width() / 2;
        }
        if (flags & TPM_BOTTOMALIGN) {
            at.ry() -= size.height();
        } else if (flags & TPM_VCENTERALIGN) {
            at.ry() -= size.height() / 2;
        }
        // Blocks in an event loop of its own until the menu closes. m_chosen is still 0 if the
        // user picked nothing.
        root.exec(at);
        return m_chosen;
    }

private:
    void Build(QMenu* target, HMENU handle) {
        // Build runs again on the same QMenu each time a submenu opens, so the earlier entries
        // have to go first.
        target->clear();
        const Menu* menu = MenuOf(handle);
        if (!menu) {
            return;
        }
        for (size_t i = 0; i < menu->items.size(); ++i) {
            const MenuItem& item = menu->items[i];
            if (item.flags & MF_SEPARATOR) {
                target->addSeparator();
                continue;
            }
            const bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
            if (item.subMenu) {
                QMenu* sub = target->addMenu(detail::ToQt(item.text));
                sub->setEnabled(enabled);
                m_shown.push_back(sub);
                Build(sub, item.subMenu);
                // Copied out for the lambda: `item` refers into the menu's vector, which the
                // update handlers may change before the submenu opens.
                const HMENU subHandle = item.subMenu;
                const int position = static_cast<int>(i);
                // Build connects the children of its target, never the target itself, so
                // rebuilding does not add a second handler to the menu being opened. The low word
                // of lParam is the submenu's position in its parent.
                QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, subHandle, position] {
                    // The owner may have been destroyed while the menu was open.
                    if (m_notify && IsWindow(m_owner)) {
                        SendMessage(m_owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(subHandle),
                                    MAKELPARAM(static_cast<unsigned>(position), FALSE));
                    }
                    Build(sub, subHandle); // with what the update handlers changed
                });
                continue;
            }
            QAction* action = target->addAction(detail::ToQt(item.text));
            action->setEnabled(enabled);
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (item.flags & MF_DEFAULT) {
                target->setDefaultAction(action);
            }
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, target, [this, id] {
                // Stored before the menus close, because hiding the root ends exec and Run then
                // returns this value.
                m_chosen = id;
                CloseAll();
            });
        }
    }

    void CloseAll() {
        // A parent is added to m_shown before its submenus, so going backwards hides the inner
        // menus first and the root last. The QPointers turn null when their QMenu is deleted,
        // hence the test.
        for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
            if (*it) {
                (*it)->hide();
            }
        }
    }

    HWND m_owner;
    bool m_notify;
    UINT m_chosen = 0;
    std::vector<QPointer<QMenu>> m_shown;
};

} // namespace

void RegisterMenuResource(int id, MenuTemplate menuTemplate) {
    // Registering an id again replaces the earlier template; menus already loaded from it stay as
    // they are.
    Resources()[id] = std::move(menuTemplate);
}

HMENU LoadMenuIndirect(const MenuTemplate& menuTemplate) {
    // Each call builds a separate tree that the caller has to destroy, so changes to one loaded
    // menu do not reach the template or other copies.
    const HMENU menu = CreateMenu();
    Fill(menu, menuTemplate.items);
    return menu;
}

std::string GetMenuItemText(HMENU menu, UINT item, UINT flags) {
    const Position at = Locate(menu, item, flags);
    return at.menu ? at.menu->items[at.index].text : std::string();
}

PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler) {
    // Swapping gives the caller the previous handler, which can be passed back in to restore it.
    std::swap(Handler(), handler);
    return handler;
}

} // namespace ui

using namespace ui;

HMENU CreateMenu() {
    return NewMenu();
}

HMENU CreatePopupMenu() {
    return NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
    auto it = Menus().find(menu);
    if (it == Menus().end()) {
        return FALSE;
    }
    // The menu leaves the table before its submenus are destroyed: the recursion changes the
    // table, and a handle met a second time is just not found. The items stay alive in `owned` for
    // the loop.
    std::unique_ptr<Menu> owned = std::move(it->second);
    Menus().erase(it);
    for (const MenuItem& item : owned->items) {
        if (item.subMenu) {
            DestroyMenu(item.subMenu);
        }
    }
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return MenuOf(menu) ? TRUE : FALSE;
}

HMENU LoadMenu(HINSTANCE, const char* name) {
    // Only integer ids carried in the pointer value are supported; a real string name gives null.
    if (!name || !IS_INTRESOURCE(name)) {
        return nullptr;
    }
    auto it = Resources().find(static_cast<int>(reinterpret_cast<uintptr_t>(name)));
    return it == Resources().end() ? nullptr : LoadMenuIndirect(it->second);
}

HMENU GetSubMenu(HMENU handle, int position) {
    const Menu* menu = MenuOf(handle);
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) {
        return nullptr;
    }
    // Null for an ordinary command too, not only for a bad position.
    return menu->items[static_cast<size_t>(position)].subMenu;
}

int GetMenuItemCount(HMENU handle) {
    const Menu* menu = MenuOf(handle);
    return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
    const Menu* menu = MenuOf(handle);
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) {
        return static_cast<UINT>(-1);
    }
    const MenuItem& item = menu->items[static_cast<size_t>(position)];
    // A submenu has no command id and gives the same -1 as a bad position.
    return item.subMenu ? static_cast<UINT>(-1) : item.id;
}

BOOL AppendMenu(HMENU handle, UINT flags, UINT_PTR idOrSubMenu, const char* text) {
    // The largest UINT lies beyond any position, so InsertMenu clamps it to the end.
    return InsertMenu(handle, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrSubMenu, text);
}

BOOL InsertMenu(HMENU handle, UINT item, UINT flags, UINT_PTR idOrSubMenu, const char* text) {
    Menu* menu = MenuOf(handle);
    MenuItem entry;
    if (!menu || !MakeItem(flags, idOrSubMenu, text, &entry)) {
        return FALSE;
    }
    if (flags & MF_BYPOSITION) {
        // A position past the end appends: position 7 in a menu of 3 items inserts at 3.
        const size_t at = item >= menu->items.size() ? menu->items.size() : item;
        menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), entry);
        return TRUE;
    }
    // The item found by id may sit in a nested submenu; the new entry then goes into that submenu,
    // before it, and not into `handle`.
    const Position before = Locate(handle, item, flags);
    if (!before.menu) {
        return FALSE;
    }
    before.menu->items.insert(
        before.menu->items.begin() + static_cast<std::ptrdiff_t>(before.index), entry);
    return TRUE;
}

namespace {

BOOL Take(HMENU handle, UINT item, UINT flags, bool destroySubMenu) {
    const Position at = Locate(handle, item, flags);
    if (!at.menu) {
        return FALSE;
    }
    // Read before the erase, after which the index refers to the following item.
    const HMENU sub = at.menu->items[at.index].subMenu;
    at.menu->items.erase(at.menu->items.begin() + static_cast<std::ptrdiff_t>(at.index));
    if (sub && destroySubMenu) {
        DestroyMenu(sub);
    }
    return TRUE;
}

} // namespace

BOOL DeleteMenu(HMENU handle, UINT item, UINT flags) {
    return Take(handle, item, flags, true);
}

BOOL RemoveMenu(HMENU handle, UINT item, UINT flags) {
    // A detached submenu stays alive under its own handle; the caller can attach it elsewhere or
    // must destroy it.
    return Take(handle, item, flags, false);
}

UINT EnableMenuItem(HMENU handle, UINT item, UINT flags) {
    const Position at = Locate(handle, item, flags);
    if (!at.menu) {
        return static_cast<UINT>(-1);
    }
    UINT& state = at.menu->items[at.index].flags;
    const UINT previous = state & (MF_GRAYED | MF_DISABLED);
    // Replaces just these two bits. A checked, grayed item given MF_DISABLED ends up checked and
    // disabled, and MF_GRAYED is returned. Passing neither bit enables the item. An open QMenu
    // shows the change only when it is built again.
    state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CheckMenuItem(HMENU handle, UINT item, UINT flags) {
    const Position at = Locate(handle, item, flags);
    if (!at.menu) {
        return static_cast<UINT>(-1);
    }
    UINT& state = at.menu->items[at.index].flags;
    const UINT previous = state & MF_CHECKED;
    // Without MF_CHECKED in flags the mark is removed; the other bits stay.
    state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
    const Position at = Locate(handle, item, flags);
    // All bits are set in this value, so callers must compare with it before testing single flags.
    if (!at.menu) {
        return static_cast<UINT>(-1);
    }
    const MenuItem& entry = at.menu->items[at.index];
    return entry.flags | (entry.subMenu ? MF_POPUP : 0);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!MenuOf(menu) || !IsWindow(owner) || !detail::OnGuiThread()) {
        return FALSE;
    }
    const bool notify = !(flags & TPM_NONOTIFY);
    if (notify) {
        // Sent before anything is built, so the owner's changes to the tree are shown.
        SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    }
    // Checked again because the message handler may have destroyed the owner or the menu.
    if (!IsWindow(owner) || !MenuOf(menu)) {
        return FALSE;
    }
    UINT chosen = 0;
    // Works on a copy, so the handler can be replaced while it runs. It gets the point as passed
    // in; the alignment flags apply only to Tracking.
    if (const PopupMenuHandler handler = Handler()) {
        chosen = handler(menu, x, y, owner);
    } else {
        Tracking tracking(owner, notify);
        chosen = tracking.Run(menu, QPoint(x, y), flags);
    }
    if (notify && IsWindow(owner)) {
        SendMessage(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    // Here the result is the command id, with 0 for no choice, and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD) {
        return static_cast<BOOL>(chosen);
    }
    if (chosen != 0 && notify) {
        // Posted rather than sent, so the command runs after this call has returned. With
        // TPM_NONOTIFY a choice is reported only through TPM_RETURNCMD.
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
    return TRUE;
}
