// A dialog with the player's recording combo box and a list box, in a font larger
// than the application's, so a text measured in the wrong font shows.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace tiptest {

inline constexpr int kCombo = 1037;
inline constexpr int kList = 1050;
inline constexpr int kOther = 1060;

// Counts the messages a subclassed window gets, in front of its class's procedure,
// while it lives.
class MessageCounter {
public:
    explicit MessageCounter(HWND hwnd)
        : m_hwnd(hwnd), m_previous(std::make_shared<ui::WindowProcedure>()),
          m_counts(std::make_shared<std::map<UINT, int>>()) {
        *m_previous = ui::SetWindowProcedure(hwnd,
                                             [previous = m_previous, counts = m_counts](
                                                 HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                                                 ++(*counts)[m];
                                                 return CallWindowProc(*previous, h, m, w, l);
                                             });
    }
    ~MessageCounter() {
        if (IsWindow(m_hwnd)) {
            ui::SetWindowProcedure(m_hwnd, *m_previous);
        }
    }
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;

    int operator[](UINT message) const {
        const auto found = m_counts->find(message);
        return found == m_counts->end() ? 0 : found->second;
    }

private:
    HWND m_hwnd;
    std::shared_ptr<ui::WindowProcedure> m_previous;
    std::shared_ptr<std::map<UINT, int>> m_counts;
};

class TipTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | WS_VISIBLE;
        t.x = 10;
        t.y = 10;
        t.cx = 300;
        t.cy = 200;
        t.caption = "Tips";
        t.fontFace = "MS Shell Dlg";
        t.fontPointSize = 14;
        t.items = {
            {"", kCombo, WC_COMBOBOX, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, 10,
             10, 120, 100},
            {"", kList, WC_LISTBOX, LBS_NOTIFY | WS_BORDER | WS_VISIBLE, 10, 60, 120, 90},
            {"", kOther, WC_EDIT, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 150, 10, 60,
             14},
        };
        dialog = CreateDialogIndirectParam(t, nullptr, DefWindowProc, 0);
        ASSERT_TRUE(dialog);
        ui::ProcessEventsFor(20);
    }
    void TearDown() override {
        if (IsWindow(dialog)) {
            DestroyWindow(dialog);
        }
    }

    HWND Item(int id) const { return GetDlgItem(dialog, id); }

    static ui::TooltipState Tip(HWND tip) {
        ui::TooltipState state;
        EXPECT_TRUE(ui::GetTooltipState(tip, &state));
        return state;
    }

    // The mouse at `at` (client co-ordinates of `window`): the cursor goes there, as the
    // hide timer reads it, and the window hears of the move.
    static void MoveMouse(HWND window, POINT at) {
        POINT screen = at;
        ClientToScreen(window, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessage(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    }
    static POINT ToScreen(HWND window, POINT at) {
        ClientToScreen(window, &at);
        return at;
    }
    // Makes the window `delta` pixels wider or narrower.
    static void Widen(HWND window, int delta) {
        RECT r{};
        GetWindowRect(window, &r);
        POINT corner{r.left, r.top};
        ScreenToClient(GetParent(window), &corner);
        MoveWindow(window, corner.x, corner.y, r.right - r.left + delta, r.bottom - r.top, TRUE);
        ui::ProcessEventsFor(5);
    }

    ui::Application app;
    HWND dialog = nullptr;
};

} // namespace tiptest
