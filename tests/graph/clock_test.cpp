// The system clock's time and advice, and the wait objects it signals.
#include "deadline.h"

#include "platform/com/runtime.h"
#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/registration.h"
#include "platform/media/system_clock.h"
#include "platform/media/wait_objects.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using media::ComPtr;

// Runs the system clock on real time through IReferenceClock, then checks the event and semaphore
// that it signals. A clock test reads a base with Now(), asks for advice around it, and waits or
// sleeps to see what was signalled. REFERENCE_TIME counts 100 ns units, so kMs is one millisecond.
// Signals that must come are waited for up to the shared deadline, while signals that must not
// come are looked for after a sleep past their due time.
constexpr REFERENCE_TIME kMs = 10000;

class SystemClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        media::RegisterBuiltinClasses();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IReferenceClock, clock.put_void()));
    }
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a failed read
    // returns 0.
    REFERENCE_TIME Now() {
        REFERENCE_TIME now = 0;
        EXPECT_EQ(S_OK, clock->GetTime(&now));
        return now;
    }
    ComPtr<IReferenceClock> clock;
};

TEST_F(SystemClockTest, TimeAdvancesAndNeverGoesBack) {
    REFERENCE_TIME previous = Now();
    for (int i = 0; i < 1000; ++i) {
        const REFERENCE_TIME now = Now();
        // Equal readings are allowed, since two calls may fall within one step of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(Now() - previous, 20 * kMs);
}

TEST_F(SystemClockTest, AdviseTimeSignalsOnceTheTimeIsReached) {
    media::Event event;
    const REFERENCE_TIME base = Now();
    DWORD_PTR cookie = 0;
    // The due time is the sum of the first two arguments, here 30 ms after base.
    ASSERT_EQ(S_OK, clock->AdviseTime(base, 30 * kMs, event.Handle(), &cookie));
    EXPECT_NE(0u, cookie);
    ASSERT_TRUE(event.Wait(test_support::kDeadlineMs));
    EXPECT_GE(Now(), base + 30 * kMs);
    EXPECT_EQ(S_FALSE, clock->Unadvise(cookie)); // a one-shot is gone once signalled

    // A time already past signals at once.
    ASSERT_EQ(S_OK, clock->AdviseTime(0, Now() - kMs, event.Handle(), &cookie));
    // The event is auto-reset and the first wait consumed its signal, so success here comes from
    // the second advice.
    EXPECT_TRUE(event.Wait(test_support::kDeadlineMs));
}

TEST_F(SystemClockTest, UnadvisedEventsStayQuiet) {
    // Manual reset, so that a stray signal would still show in IsSet() at the end.
    media::Event event(true);
    media::Semaphore semaphore;
    const REFERENCE_TIME base = Now();
    DWORD_PTR once = 0, periodic = 0;
    ASSERT_EQ(S_OK, clock->AdviseTime(base, 40 * kMs, event.Handle(), &once));
    ASSERT_EQ(S_OK,
              clock->AdvisePeriodic(base + 40 * kMs, 10 * kMs, semaphore.Handle(), &periodic));
    EXPECT_EQ(S_OK, clock->Unadvise(once));
    EXPECT_EQ(S_OK, clock->Unadvise(periodic));
    // 100 ms is well past both due times: the periodic advice would have come due at 40, 50 and so
    // on up to 100 ms.
    while (Now() < base + 100 * kMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(0, semaphore.Count());
}

TEST_F(SystemClockTest, AdvisePeriodicReleasesEveryPeriodUntilUnadvised) {
    media::Semaphore semaphore;
    DWORD_PTR cookie = 0;
    ASSERT_EQ(S_OK, clock->AdvisePeriodic(Now(), 5 * kMs, semaphore.Handle(), &cookie));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(semaphore.Wait(test_support::kDeadlineMs)) << i;
    ASSERT_EQ(S_OK, clock->Unadvise(cookie));
    // Releases may have outrun the four waits, so the count need not be zero; what matters is that
    // it stays put for the next 30 ms, six periods long.
    const LONG after = semaphore.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(after, semaphore.Count());
}

TEST_F(SystemClockTest, RefusesBadAdvice) {
    media::Event event;
    media::Semaphore semaphore;
    DWORD_PTR cookie = 1;
    // The calls are wrapped in lambdas so that the loop makes them one by one under their labels.
    // A negative offset is refused here because the sum is negative: 1 ms - 2 ms = -1 ms.
    struct Case {
        const char* what;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"no event", E_INVALIDARG, [&] { return clock->AdviseTime(0, kMs, nullptr, &cookie); }},
        {"negative base", E_INVALIDARG,
         [&] { return clock->AdviseTime(-1, kMs, event.Handle(), &cookie); }},
        {"negative due time", E_INVALIDARG,
         [&] { return clock->AdviseTime(kMs, -2 * kMs, event.Handle(), &cookie); }},
        {"no cookie", E_POINTER,
         [&] { return clock->AdviseTime(0, kMs, event.Handle(), nullptr); }},
        {"no semaphore", E_INVALIDARG,
         [&] { return clock->AdvisePeriodic(0, kMs, nullptr, &cookie); }},
        {"zero period", E_INVALIDARG,
         [&] { return clock->AdvisePeriodic(0, 0, semaphore.Handle(), &cookie); }},
        {"negative start", E_INVALIDARG,
         [&] { return clock->AdvisePeriodic(-1, kMs, semaphore.Handle(), &cookie); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.call()) << c.what;
    }
    // An unknown cookie gives S_FALSE, the same answer as for a one-shot that has already fired.
    EXPECT_EQ(S_FALSE, clock->Unadvise(12345));
}

TEST(WaitObjectsTest, AutoResetLetsOneWaitThroughManualResetStaysSet) {
    media::Event automatic, manual(true);
    automatic.Set();
    manual.Set();
    EXPECT_TRUE(automatic.Wait(0));
    // The wait before this one reset the event as it passed.
    EXPECT_FALSE(automatic.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    // Set from another thread wakes a waiter.
    std::thread setter([&] { automatic.Set(); });
    // This works whether the thread sets the event before or during the wait, because an
    // auto-reset event stays set until a wait takes it.
    EXPECT_TRUE(automatic.Wait(test_support::kDeadlineMs));
    setter.join();

    media::Semaphore semaphore(1);
    semaphore.Release(2);
    // The initial 1 plus the 2 released make 3, which the zero-timeout waits below use up.
    EXPECT_EQ(3, semaphore.Count());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(0));
}

} // namespace
