// A GUI application per test and windows whose procedure logs every message.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace uitest {

struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

class UiTest : public ::testing::Test {
protected:
    // Creates a window whose messages are logged; `handle` may answer a message
    // itself (return true and set the result), otherwise DefWindowProc does.
    HWND MakeWindow(ui::WindowSpec spec,
                    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handle = {}) {
        spec.procedure = [this, handle](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            log.push_back({h, m, w, l, std::this_thread::get_id()});
            LRESULT result = 0;
            if (handle && handle(h, m, w, l, &result)) {
                return result;
            }
            return DefWindowProc(h, m, w, l);
        };
        return ui::CreateWindowFrom(spec);
    }

    HWND MakeTopLevel(int x, int y, int width, int height, DWORD style = WS_OVERLAPPEDWINDOW) {
        ui::WindowSpec spec;
        spec.style = style;
        spec.x = x;
        spec.y = y;
        spec.width = width;
        spec.height = height;
        return MakeWindow(spec);
    }

    std::vector<Logged> Messages(HWND hwnd, UINT message) const {
        std::vector<Logged> found;
        for (const Logged& l : log) {
            if (l.hwnd == hwnd && l.message == message) {
                found.push_back(l);
            }
        }
        return found;
    }

    // The last `message` the window got; a record of zeros while none has come.
    Logged Last(HWND hwnd, UINT message) const {
        const std::vector<Logged> found = Messages(hwnd, message);
        return found.empty() ? Logged{} : found.back();
    }

    std::vector<Logged> log; // outlives the application, whose end destroys windows
    ui::Application app;
};

} // namespace uitest
