// A graph playing: state changes and their intermediate states, end of stream counted
// over renderers, the event queue and its window notification, seeking while paused
// and running, the current position.
#include "deadline.h"
#include "graph_fixture.h"

#include "platform/ui/application.h"
#include "platform/ui/window.h"

#include <chrono>
#include <thread>

namespace graph_test {
namespace {

// Plays real graphs and checks states, events and positions against a steady wall clock. A test
// builds source and renderer pairs with AddChain, drives them through the control and seeking
// interfaces, and reads back what the renderer recorded and what the graph queued. Samples flow
// while the test thread goes on, so checks wait up to kWait or allow a range instead of expecting
// exact timing. Where end of stream must not interfere, the streams are made longer than the test
// plays them.
constexpr REFERENCE_TIME kMs = 10000;
constexpr LONG kWait = test_support::kDeadlineMs;

using SteadyClock = std::chrono::steady_clock;
REFERENCE_TIME Since(SteadyClock::time_point then) {
    // 100 ns make one unit, so 20 ms are 20,000,000 ns, or 200,000 units, the same as 20 * kMs.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - then).count() /
           100;
}

class GraphPlayTest : public GraphTest {
protected:
    // source → renderer, connected.
    struct Chain {
        Held<PushSource> source;
        Held<HoldingRenderer> renderer;
    };
    Chain AddChain(int count, REFERENCE_TIME frame, const wchar_t* sourceName = L"source",
                   const wchar_t* rendererName = L"renderer") {
        // Braced initializers run from left to right, so the source joins the graph before the
        // renderer.
        Chain chain{AddSource(kDecoded, count, frame, sourceName), AddRenderer(rendererName)};
        EXPECT_EQ(S_OK,
                  graph->ConnectDirect(chain.source->Output(), chain.renderer->Input(), nullptr));
        return chain;
    }

    std::vector<LONG> Drain() {
        std::vector<LONG> codes;
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // A zero timeout makes GetEvent return at once on an empty queue, which ends the loop.
        // Parameters may own memory, depending on the code, so they are freed for each event
        // taken.
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            codes.push_back(code);
            events->FreeEventParams(code, p1, p2);
        }
        return codes;
    }

    void SeekTo(REFERENCE_TIME position) {
        // SetPositions takes a pointer it may write through, so it gets a local copy. A failed
        // ASSERT leaves this helper but not the calling test.
        LONGLONG target = position;
        ASSERT_EQ(S_OK, seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                              AM_SEEKING_NoPositioning));
    }
};

TEST_F(GraphPlayTest, StatesChangeAndPauseWaitsForAFrame) {
    auto chain = AddChain(50, 20 * kMs);
    // Without the hold the first frame could arrive before the intermediate state is looked at.
    chain.source->HoldFirstSample();
    EXPECT_EQ(State_Stopped, State(0));

    EXPECT_EQ(S_FALSE, control->Pause()); // the renderer has nothing to show yet
    // The target state is already reported while the return code says that the change is not
    // finished; the 50 ms wait runs out because the sample is held.
    EXPECT_EQ(State_Paused, State(50, VFW_S_STATE_INTERMEDIATE));
    chain.source->ReleaseFirstSample();
    EXPECT_EQ(State_Paused, State(kWait));
    EXPECT_EQ(1, chain.renderer->Received()); // held: the stream waits for Run
    EXPECT_TRUE(chain.renderer->PresentedSamples().empty());

    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(State_Running, State(kWait));
    EXPECT_TRUE(chain.renderer->WaitPresented(3));

    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_EQ(State_Stopped, State(0));

    // Stop does not rewind: run from stopped goes through pause and plays on from where
    // the graph stood.
    const LONGLONG stoppedAt = Position();
    EXPECT_GT(stoppedAt, 0);
    // The renderer's list keeps growing across runs, so new samples are recognised by a count
    // above this one.
    const size_t before = chain.renderer->PresentedSamples().size();
    EXPECT_TRUE(SUCCEEDED(control->Run()));
    EXPECT_EQ(State_Running, State(kWait));
    ASSERT_TRUE(chain.renderer->WaitPresented(before + 1));
    EXPECT_GE(Position(), stoppedAt);
    control->Stop();
}

TEST_F(GraphPlayTest, OneCompletionWhenEveryRendererHasReported) {
    // 1000 frames of 20 ms last 20 seconds, so the real streams do not end and the reports below
    // are the ones that count.
    auto first = AddChain(1000, 20 * kMs, L"a", L"first");
    auto second = AddChain(1000, 20 * kMs, L"b", L"second");
    auto sink = graph.As<IMediaEventSink>(IID_IMediaEventSink);
    ASSERT_TRUE(sink);
    // The graph must not be stopped, because it drops completion reports in that state, as the end
    // of this test shows.
    control->Pause();
    // The third argument of Notify tells the graph which renderer is reporting, and duplicates are
    // recognised by it.
    auto fromFirst = reinterpret_cast<LONG_PTR>(first.renderer.get());
    auto fromSecond = reinterpret_cast<LONG_PTR>(second.renderer.get());

    sink->Notify(EC_COMPLETE, S_OK, fromFirst);
    sink->Notify(EC_COMPLETE, S_OK, fromFirst); // the same renderer again counts once
    EXPECT_TRUE(Drain().empty());
    sink->Notify(EC_USER + 1, 11, 12); // anything else is queued as it comes
    sink->Notify(EC_COMPLETE, S_OK, fromSecond);
    LONG code = 0;
    LONG_PTR p1 = -1, p2 = -1;
    // The user event comes out first, although a completion was sent before it: that one was
    // counted and not queued.
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_USER + 1, code);
    EXPECT_EQ(11, p1);
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_EQ(S_OK, p1);
    // The combined event belongs to no single renderer, so its second parameter is 0.
    EXPECT_EQ(0, p2);
    sink->Notify(EC_COMPLETE, S_OK, fromSecond);
    EXPECT_TRUE(Drain().empty()); // once per stream

    // A seek starts the count again.
    SeekTo(0);
    // The second renderer had already reported before the seek, yet both have to report again,
    // here in the opposite order.
    sink->Notify(EC_COMPLETE, S_OK, fromSecond);
    EXPECT_TRUE(Drain().empty());
    sink->Notify(EC_COMPLETE, S_OK, fromFirst);
    EXPECT_EQ(std::vector<LONG>{EC_COMPLETE}, Drain());

    // Without default handling each report is passed on.
    ASSERT_EQ(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
    sink->Notify(EC_COMPLETE, S_OK, fromFirst);
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    // A report passed on unchanged still carries its renderer, unlike the combined event above.
    EXPECT_EQ(fromFirst, p2);
    ASSERT_EQ(S_OK, events->RestoreDefaultHandling(EC_COMPLETE));
    // EC_USER has no default handling, so there is nothing to cancel.
    EXPECT_EQ(E_INVALIDARG, events->CancelDefaultHandling(EC_USER));

    // Stopped: a late report is stale.
    control->Stop();
    // With default handling off, a report would go straight to the queue. An empty queue therefore
    // shows that the stopped state dropped it, not that the count was incomplete.
    ASSERT_EQ(S_OK, events->CancelDefaultHandling(EC_COMPLETE));
    sink->Notify(EC_COMPLETE, S_OK, fromFirst);
    EXPECT_TRUE(Drain().empty());
}

class GraphWindowTest : public GraphPlayTest {
protected:
    ui::Application app; // made before the graph, gone after it
};

TEST_F(GraphWindowTest, EndOfStreamOfTwoRenderersReachesTheNotifyWindow) {
    constexpr UINT kGraphMessage = 0x0400 + 20;
    std::vector<LPARAM> posted;
    ui::WindowSpec spec;
    spec.width = 100;
    spec.height = 100;
    spec.procedure = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == kGraphMessage)
            posted.push_back(lParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    HWND window = ui::CreateWindowFrom(spec);
    ASSERT_TRUE(window);

    // The streams last 60 ms and 240 ms, so the short one reports well before the long one and its
    // report alone must not complete the graph.
    auto shortChain = AddChain(3, 20 * kMs, L"a", L"short");
    auto longChain = AddChain(12, 20 * kMs, L"b", L"long");
    // The last argument comes back as lParam in each message, which is how the 7 below is
    // recognised.
    ASSERT_EQ(S_OK, events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), kGraphMessage, 7));
    ASSERT_TRUE(SUCCEEDED(control->Run()));

    // Drain as the player does: on each message, every queued event.
    std::vector<LONG> codes;
    ASSERT_TRUE(ui::ProcessEventsUntil(
        [&] {
            // The queue is looked at directly, so this wait does not depend on the window message
            // having arrived.
            for (LONG code : Drain())
                codes.push_back(code);
            return !codes.empty();
        },
        kWait));
    EXPECT_EQ(std::vector<LONG>{EC_COMPLETE}, codes);
    EXPECT_EQ(1, shortChain.renderer->CompletesSent());
    EXPECT_EQ(1, longChain.renderer->CompletesSent());
    // Completion waited for the long stream, since all 12 of its samples had been presented by
    // then.
    EXPECT_EQ(12u, longChain.renderer->PresentedSamples().size());
    // The event can be taken from the queue before its message is handled, so the message gets a
    // wait of its own.
    ASSERT_TRUE(ui::ProcessEventsUntil([&] { return !posted.empty(); }, kWait));
    EXPECT_EQ(7, posted.front());

    // Pausing at the end, then running again, queues nothing new.
    control->Pause();
    control->Run();
    ui::ProcessEventsFor(50);
    EXPECT_TRUE(Drain().empty());
    control->Stop();
    events->SetNotifyWindow(0, 0, 0);
}

TEST_F(GraphPlayTest, EventQueueTakesEventsFromAnyThread) {
    auto sink = graph.As<IMediaEventSink>(IID_IMediaEventSink);
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // An empty queue gives E_ABORT both when asked without waiting and after a timeout has run
    // out.
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 20));

    std::thread streaming([&] {
        for (LONG i = 1; i <= 3; ++i)
            sink->Notify(EC_USER + i, i, -i);
    });
    // Joined before reading, so all three events are queued and their order is fixed.
    streaming.join();
    OAEVENT handle = 0;
    ASSERT_EQ(S_OK, events->GetEventHandle(&handle));
    // On this platform the event handle is a pointer to a media::Event, so its state can be read
    // without waiting on it.
    auto* queued = reinterpret_cast<media::Event*>(handle);
    EXPECT_TRUE(queued->IsSet());
    for (LONG i = 1; i <= 3; ++i) {
        ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
        EXPECT_EQ(EC_USER + i, code);
        EXPECT_EQ(i, p1);
        EXPECT_EQ(-i, p2);
    }
    // The handle stays set while events remain and is reset once the last one has been taken.
    EXPECT_FALSE(queued->IsSet());
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));

    // A waiting GetEvent wakes for an event sent later.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sink->Notify(EC_USER, 5, 6);
    });
    EXPECT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, kWait));
    EXPECT_EQ(EC_USER, code);
    later.join();

    // No notification: nothing is queued.
    ASSERT_EQ(S_OK, events->SetNotifyFlags(AM_MEDIAEVENT_NONOTIFY));
    sink->Notify(EC_USER, 0, 0);
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(S_OK, events->SetNotifyFlags(0));
    sink->Notify(EC_USER, 0, 0);
    // One event, not two: what was sent while notification was off was dropped, not kept for
    // later.
    EXPECT_EQ(std::vector<LONG>{EC_USER}, Drain());
}

TEST_F(GraphPlayTest, SeekWhilePausedShowsTheTargetAndRestartsTheSegment) {
    // 50 frames of 100 ms make five seconds, which is the segment end of 5000 ms expected below.
    auto chain = AddChain(50, 100 * kMs);
    control->Pause();
    ASSERT_EQ(State_Paused, State(kWait));
    EXPECT_EQ(0, Position());

    SeekTo(3000 * kMs);
    EXPECT_EQ(std::vector<REFERENCE_TIME>{3000 * kMs}, chain.source->Seeks());
    EXPECT_EQ(1, chain.renderer->Flushes());
    EXPECT_EQ(State_Paused, State(kWait)); // the frame at the target has arrived
    const auto segments = chain.renderer->Segments();
    // The first segment came with the pause at the start and the second with the seek. The new one
    // runs from the target to the end at normal rate.
    ASSERT_EQ(2u, segments.size());
    EXPECT_EQ(std::make_tuple(REFERENCE_TIME{3000 * kMs}, REFERENCE_TIME{5000 * kMs}, 1.0),
              segments.back());
    EXPECT_EQ(3000 * kMs, Position());
    // The target frame has been received but is held, since the graph is still paused.
    EXPECT_TRUE(chain.renderer->PresentedSamples().empty());

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(chain.renderer->WaitPresented(1));
    const auto first = chain.renderer->PresentedSamples().front();
    EXPECT_EQ(0, first.start); // times are relative to the new segment
    EXPECT_TRUE(first.discontinuity);
    EXPECT_GE(Position(), 3000 * kMs);
    control->Stop();
}

TEST_F(GraphPlayTest, SeekWhileRunningPausesAroundTheSeekAndRunsOn) {
    auto chain = AddChain(500, 20 * kMs);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(chain.renderer->WaitPresented(2));

    // Marks where samples after the seek may begin. The stream's very first sample also starts at
    // 0, so the search below has to skip what was presented earlier.
    const size_t presentedBefore = chain.renderer->PresentedSamples().size();
    // Taken before the seek, so the time since then is an upper limit on how far playback can have
    // moved past the target.
    const auto before = SteadyClock::now();
    SeekTo(4000 * kMs);
    EXPECT_EQ(State_Running, State(kWait));
    EXPECT_EQ(std::vector<REFERENCE_TIME>{4000 * kMs}, chain.source->Seeks());
    // A lower limit, because the pause around the seek may flush as well.
    EXPECT_GE(chain.renderer->Flushes(), 1);

    // The first sample after the seek starts the new segment: time 0, a discontinuity.
    auto restarted = [&] {
        const auto presented = chain.renderer->PresentedSamples();
        for (size_t i = presentedBefore; i < presented.size(); ++i)
            if (presented[i].start == 0 && presented[i].discontinuity)
                return true;
        return false;
    };
    EXPECT_TRUE(test_support::PollUntil(restarted));
    EXPECT_EQ(4000 * kMs, std::get<0>(chain.renderer->Segments().back()));
    const LONGLONG position = Position();
    EXPECT_GE(position, 4000 * kMs);
    // The wall clock is read after the position, so the limit cannot fall short. If 80 ms have
    // passed since before the seek, the position is at most 4080 ms.
    EXPECT_LE(position, 4000 * kMs + Since(before));
    control->Stop();
}

TEST_F(GraphPlayTest, PositionFollowsTheClockWhileRunningAndHoldsWhilePaused) {
    auto chain = AddChain(500, 20 * kMs);
    // Seeking also works on a stopped graph and sets where the next run starts.
    SeekTo(2000 * kMs);
    EXPECT_EQ(2000 * kMs, Position());

    // The run begins somewhere between this reading and the one after Run, so the two readings
    // bracket the time played.
    const auto beforeRun = SteadyClock::now();
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    const auto afterRun = SteadyClock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Taken before the position is read, while the upper limit is taken after it, so a delay
    // between the calls cannot break either check. After 200 ms of sleep the position has to be at
    // least 2190 ms.
    const REFERENCE_TIME least = Since(afterRun) - 10 * kMs; // less the run's lead
    LONGLONG position = Position();
    const REFERENCE_TIME most = Since(beforeRun);
    EXPECT_GE(position, 2000 * kMs + least);
    EXPECT_LE(position, 2000 * kMs + most);

    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    const LONGLONG paused = Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Compared exactly: while paused the position must not move at all.
    EXPECT_EQ(paused, Position());

    // Running on continues from the paused position.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    position = Position();
    EXPECT_GE(position, paused);

    // Stopped: the position stays where the graph stood, for the next run.
    const LONGLONG running = Position();
    control->Stop();
    EXPECT_GE(Position(), running);
    // The clock runs on between the reading and the stop, so up to 100 ms of progress is accepted.
    EXPECT_LE(Position(), running + 100 * kMs);
}

TEST_F(GraphPlayTest, PositionStopsAtTheDuration) {
    // Five frames of 20 ms give a duration of 100 ms, the limit used below.
    auto chain = AddChain(5, 20 * kMs);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    ASSERT_EQ(S_OK, events->WaitForCompletion(kWait, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    LONGLONG position = 0;
    // Completion may be reported a little before the position reaches the duration, so it is
    // polled. The check inside applies to each reading, so passing the end even briefly would fail
    // the test.
    test_support::PollUntil([&] {
        position = Position();
        EXPECT_LE(position, 100 * kMs);
        return position >= 100 * kMs;
    });
    // Also catches the case where polling gave up before the end was reached.
    EXPECT_EQ(100 * kMs, position);
    control->Stop();
}

} // namespace
} // namespace graph_test
