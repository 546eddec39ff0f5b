// A downstream filter for the source tests: one input pin that records, in arrival order
// and from any streaming thread, every sample, end of stream, flush and new segment. It
// can hold the first sample it gets, blocking the streaming thread in Receive until a
// flush or Release, as a paused renderer does.
#pragma once

#include "platform/media/base_filter.h"
#include "platform/media/input_pin.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace source_test {

struct Event {
    enum Kind { Sample, EndOfStream, BeginFlush, EndFlush, NewSegment } kind = Sample;
    std::vector<BYTE> data;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool sync = false;
    bool discontinuity = false;
    bool preroll = false;
    REFERENCE_TIME segmentStart = 0;
};

class StreamSink : public CBaseFilter {
public:
    StreamSink();
    ~StreamSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* Input();
    // Also wakes a held Receive.
    HRESULT Stop() override;

    // Blocks in Receive after recording each sample while set, until a flush or Release.
    void SetHolding(bool hold);
    void ReleaseHeld();

    std::vector<Event> Events();
    std::vector<Event> Samples(); // the sample events only
    void Clear();
    // Waits (generously) until `done` holds over the events so far.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done);
    bool WaitForEndOfStream();
    bool WaitForSamples(size_t count);

private:
    class Pin;
    friend class Pin;
    void Record(Event event);

    CCritSec lock_;
    std::unique_ptr<Pin> pin_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    bool hold_ = false;
    bool flushing_ = false;
    bool released_ = false;
};

// Counts the end-of-stream events.
size_t CountEnds(const std::vector<Event>& events);

} // namespace source_test
