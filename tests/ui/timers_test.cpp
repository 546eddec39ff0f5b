/*
 * Checks SetTimer and KillTimer: repeated ticks, restarting, killing from inside a tick, and the
 * end of a timer with its window. Ticks arrive as logged WM_TIMER messages while events are
 * processed, and the tests count them per timer id. Where something must not happen, a second
 * timer or a fixed stretch of pumping gives it the time to go wrong.
 */
#include "deadline.h"
#include "ui_fixture.h"

namespace {

using uitest::UiTest;

class TimerTest : public UiTest {
protected:
    // Counts the window's logged ticks whose wParam is `id`; the comparison adds 1 or 0.
    size_t Ticks(HWND hwnd, UINT_PTR id) const {
        size_t n = 0;
        for (const auto& m : Messages(hwnd, WM_TIMER)) {
            n += m.wParam == id;
        }
        return n;
    }
};

TEST_F(TimerTest, TimersTickWithTheirIdUntilKilled) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    EXPECT_NE(SetTimer(hwnd, 0, 20, nullptr), 0u); // id 0 is a valid id of a window's timer
    EXPECT_NE(SetTimer(hwnd, 7, 20, nullptr), 0u);
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Ticks(hwnd, 0) >= 3 && Ticks(hwnd, 7) >= 3; },
                                       test_support::kDeadlineMs));
    for (const auto& m : Messages(hwnd, WM_TIMER)) {
        EXPECT_EQ(m.thread, std::this_thread::get_id());
        EXPECT_EQ(m.lParam, 0);
    }

    EXPECT_TRUE(KillTimer(hwnd, 7));
    // A timer can be killed once; a second kill fails just like one for an id that was never set.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 99));
    const size_t killedAt = Ticks(hwnd, 7);
    const size_t zeroAt = Ticks(hwnd, 0);
    // Timer 0 has the same 20 ms period, so four more of its ticks leave timer 7 enough time to
    // show up if it were still running.
    ui::ProcessEventsUntil([&] { return Ticks(hwnd, 0) >= zeroAt + 4; }, test_support::kDeadlineMs);
    EXPECT_EQ(Ticks(hwnd, 7), killedAt);
    EXPECT_GE(Ticks(hwnd, 0), zeroAt + 4);
}

TEST_F(TimerTest, SettingARunningTimerAgainRestartsItWithTheNewPeriod) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    SetTimer(hwnd, 2, 60000, nullptr);
    // Under the first period two ticks would take 120 seconds, so they come early only if this
    // call replaced it.
    SetTimer(hwnd, 2, 15, nullptr);
    EXPECT_TRUE(
        ui::ProcessEventsUntil([&] { return Ticks(hwnd, 2) >= 2; }, test_support::kDeadlineMs));
}

TEST_F(TimerTest, AOneShotTimerKilledInItsOwnTickTicksOnce) {
    const HWND hwnd = MakeWindow({}, [](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_TIMER && w == 2) {
            // Kills the timer while its own tick is being handled, which must also stop any
            // further tick of it.
            KillTimer(h, 2);
        }
        return false;
    });
    SetTimer(hwnd, 2, 10, nullptr);
    // Timer 5 measures the time: with equal periods, five of its ticks are room for several of
    // timer 2.
    SetTimer(hwnd, 5, 10, nullptr);
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return Ticks(hwnd, 5) >= 5; }, test_support::kDeadlineMs));
    EXPECT_EQ(Ticks(hwnd, 2), 1u);
}

TEST_F(TimerTest, TimersEndWithTheirWindowAndFailOnBadHandles) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    SetTimer(hwnd, 1, 10, nullptr);
    ASSERT_TRUE(
        ui::ProcessEventsUntil([&] { return Ticks(hwnd, 1) >= 1; }, test_support::kDeadlineMs));
    DestroyWindow(hwnd);
    const size_t at = Ticks(hwnd, 1);
    // Six periods of the 10 ms timer, long enough for a tick that outlived the window to appear.
    ui::ProcessEventsFor(60);
    EXPECT_EQ(Ticks(hwnd, 1), at);
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
    EXPECT_EQ(SetTimer(nullptr, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(hwnd, 1));
}

} // namespace
