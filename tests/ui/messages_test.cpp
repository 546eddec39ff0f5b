/*
 * Exercises posting, sending, quitting and GUI-thread tasks, mostly with worker threads as the
 * callers. The fixture's windows append what their procedure receives, with the id of the thread
 * it ran on, to a log that the tests query through Messages. A posted message gets into that log
 * only when the test's own thread handles events, so each test pumps before it counts. The log is
 * a plain vector without a lock, so reads and writes of it belong on the GUI thread.
 */
#include "deadline.h"
#include "ui_fixture.h"

#include "platform/ui/application.h"

#include <atomic>
#include <thread>

namespace {

using uitest::UiTest;

constexpr UINT kGraphEvent = WM_USER + 20;

TEST_F(UiTest, PostedMessagesFromManyThreadsArriveOnTheGuiThreadInOrderPerThread) {
    const HWND hwnd = MakeTopLevel(0, 0, 200, 100);
    ASSERT_TRUE(hwnd);
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // The threads post at the same time, so messages of different threads may mix in any way;
    // wParam names the thread and lParam its running number.
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([hwnd, t] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(PostMessage(hwnd, kGraphEvent, static_cast<WPARAM>(t), i));
            }
        });
    }
    // Joining before pumping works because posting does not wait for delivery. The messages stay
    // queued until the loop below.
    for (auto& p : posters) {
        p.join();
    }
    // All 4 * 500 = 2000 messages have to arrive; a lost one makes the wait run into the deadline.
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] { return Messages(hwnd, kGraphEvent).size() == size_t{kThreads * kEach}; },
        test_support::kDeadlineMs));

    // next[t] is the number expected from thread t. Once thread 2's message 0 is seen, next[2] is
    // 1, whatever the other threads' messages do in between.
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& m : Messages(hwnd, kGraphEvent)) {
        EXPECT_EQ(m.thread, std::this_thread::get_id());
        // Asserted, not just expected, because wParam is the index into `next` on the following
        // lines.
        ASSERT_LT(m.wParam, size_t{kThreads});
        EXPECT_EQ(m.lParam, next[m.wParam]) << "thread " << m.wParam;
        // Continues from the number received, so one gap is reported once and not again for the
        // rest of that thread's messages.
        next[m.wParam] = m.lParam + 1;
    }
}

TEST_F(UiTest, MessagesForADestroyedWindowAreDroppedAndPostingToItFails) {
    const HWND hwnd = MakeTopLevel(0, 0, 200, 100);
    ASSERT_TRUE(PostMessage(hwnd, kGraphEvent, 1, 0)); // queued, never delivered
    // No events are handled between the post and this call, so the message is still in the queue
    // when its window goes.
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kGraphEvent, 2, 0));
    EXPECT_FALSE(PostMessage(nullptr, kGraphEvent, 3, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));
    // Gives a wrongly kept message time to be delivered; without pumping, the empty log below
    // would prove nothing.
    ui::ProcessEventsFor(50);
    EXPECT_TRUE(Messages(hwnd, kGraphEvent).empty());
    EXPECT_EQ(Messages(hwnd, WM_DESTROY).size(), 1u);
}

TEST_F(UiTest, ThreadsPostingWhileTheWindowIsDestroyedAreRefusedSafely) {
    const HWND hwnd = MakeTopLevel(0, 0, 200, 100);
    // Both atomics are shared by the three posters and the GUI thread.
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            while (!stop) {
                if (!PostMessage(hwnd, kGraphEvent, 0, 0)) {
                    ++refused;
                }
            }
        });
    }
    ui::ProcessEventsFor(30);
    DestroyWindow(hwnd);
    // Waiting for a refusal makes sure that posting went on past the destruction before the
    // threads are stopped.
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return refused > 0; }, test_support::kDeadlineMs));
    stop = true;
    for (auto& p : posters) {
        p.join();
    }
    // The number itself depends on timing. What counts is that more pumping, with the posters
    // gone, does not raise it.
    const size_t delivered = Messages(hwnd, kGraphEvent).size();
    ui::ProcessEventsFor(30);
    EXPECT_EQ(Messages(hwnd, kGraphEvent).size(), delivered);
}

TEST_F(UiTest, SendMessageCallsTheProcedureAndAnswersItsResult) {
    // Answers WM_USER + 1 with twice its wParam, so 21 gives 42 and 50 gives 100. Returning false
    // leaves other messages to DefWindowProc.
    const HWND hwnd = MakeWindow({}, [](HWND, UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_USER + 1) {
            return false;
        }
        *r = static_cast<LRESULT>(w * 2);
        return true;
    });
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 21, 0), 42);

    // From another thread the caller waits for the GUI thread's answer.
    LRESULT fromThread = 0;
    std::thread sender([&] { fromThread = SendMessage(hwnd, WM_USER + 1, 50, 0); });
    // The pump has to come before the join: the sender is blocked until this thread runs the
    // procedure, so joining first would hang. The count is 2 because the direct send above was
    // logged too.
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return Messages(hwnd, WM_USER + 1).size() == 2; },
                                       test_support::kDeadlineMs));
    sender.join();
    EXPECT_EQ(fromThread, 100);
    EXPECT_EQ(Messages(hwnd, WM_USER + 1).back().thread, std::this_thread::get_id());
    // No window has this handle, so the answer is 0 and not the procedure's 1 * 2.
    EXPECT_EQ(SendMessage(reinterpret_cast<HWND>(0x4), WM_USER + 1, 1, 0), 0);
}

TEST_F(UiTest, RunEndsWithTheCodeOfAQuitPostedFromAnotherThread) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    // The quit posted by the worker ends the GUI thread's loop. On Windows, PostQuitMessage
    // addresses the queue of the calling thread instead.
    std::thread poster([hwnd] {
        PostMessage(hwnd, kGraphEvent, 7, 0);
        PostQuitMessage(3);
    });
    EXPECT_EQ(app.Run(), 3);
    poster.join();
    // The message posted before the quit was handled first.
    EXPECT_EQ(Messages(hwnd, kGraphEvent).size(), 1u);
}

TEST_F(UiTest, TasksRunOnTheGuiThreadInOrderWithMessages) {
    const HWND hwnd = MakeTopLevel(0, 0, 100, 100);
    std::vector<int> order;
    std::thread poster([&] {
        PostMessage(hwnd, kGraphEvent, 0, 0);
        // The task records how many messages were logged by the time it runs: 1 if the earlier
        // post was handled first, 0 if the task overtook it.
        ui::PostToGuiThread([&] {
            EXPECT_TRUE(ui::IsGuiThread());
            order.push_back(static_cast<int>(Messages(hwnd, kGraphEvent).size()));
        });
    });
    poster.join();
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return !order.empty(); }, test_support::kDeadlineMs));
    EXPECT_EQ(order.front(), 1);

    // Window calls other than posting and sending are refused off the GUI thread.
    std::thread([hwnd] {
        EXPECT_FALSE(ui::IsGuiThread());
        RECT rect{};
        EXPECT_FALSE(GetClientRect(hwnd, &rect));
        EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
        EXPECT_TRUE(IsWindow(hwnd));
    }).join();
}

} // namespace
