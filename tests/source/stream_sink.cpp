/*
 * Turns the calls arriving at one input pin into a list of events that a test can read or wait on.
 * The streaming thread appends through Record, which wakes both waiting tests and a held Receive,
 * as they share one condition variable. The mutex guards the events and the three flags, while the
 * separate filter lock goes to the base classes.
 */
#include "stream_sink.h"

#include "deadline.h"

#include <algorithm>

namespace source_test {

namespace {
Event Of(Event::Kind kind) {
    Event e;
    e.kind = kind;
    return e;
}
} // namespace

class StreamSink::Pin : public CBaseInputPin {
public:
    Pin(StreamSink* sink, CCritSec* lock)
        : CBaseInputPin(L"stream sink pin", sink, lock, nullptr, L"In"), sink_(sink) {}

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }

    HRESULT Receive(IMediaSample* sample) override {
        // The base class decides first; whatever it does not answer with S_OK goes back
        // unrecorded.
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        Event e = Of(Event::Sample);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        e.data.assign(data, data + sample->GetActualDataLength());
        e.timed = SUCCEEDED(sample->GetTime(&e.start, &e.stop));
        e.sync = sample->IsSyncPoint() == S_OK;
        e.discontinuity = sample->IsDiscontinuity() == S_OK;
        e.preroll = sample->IsPreroll() == S_OK;
        // Recorded before blocking, so a test can see the sample that is being held. Record locks
        // the mutex itself, so it must not be held yet.
        sink_->Record(std::move(e));
        std::unique_lock lock(sink_->mutex_);
        sink_->changed_.wait(lock, [&] {
            return !sink_->hold_ || sink_->flushing_ || sink_->released_ || IsStopped();
        });
        // One release lets one sample through; the next blocks again while holding is on.
        sink_->released_ = false;
        return sink_->flushing_ ? S_FALSE : S_OK;
    }
    HRESULT EndOfStream() override {
        sink_->Record(Of(Event::EndOfStream));
        return S_OK;
    }
    HRESULT BeginFlush() override {
        CBaseInputPin::BeginFlush();
        {
            std::lock_guard lock(sink_->mutex_);
            sink_->flushing_ = true;
        }
        // The flag is set before Record notifies, so a held Receive wakes, sees the flush and
        // returns S_FALSE.
        sink_->Record(Of(Event::BeginFlush));
        return S_OK;
    }
    HRESULT EndFlush() override {
        {
            std::lock_guard lock(sink_->mutex_);
            sink_->flushing_ = false;
        }
        sink_->Record(Of(Event::EndFlush));
        // The base class reopens the pin last, so the EndFlush event precedes any sample that
        // follows the flush.
        return CBaseInputPin::EndFlush();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        CBasePin::NewSegment(start, stop, rate);
        Event e = Of(Event::NewSegment);
        e.segmentStart = start;
        e.stop = stop;
        sink_->Record(std::move(e));
        return S_OK;
    }

private:
    StreamSink* sink_;
};

StreamSink::StreamSink()
    : CBaseFilter(L"stream sink", nullptr, &lock_, GUID_NULL), pin_(new Pin(this, &lock_)) {}

// Defined here because unique_ptr needs the complete Pin type to delete it.
StreamSink::~StreamSink() = default;

CBasePin* StreamSink::GetPin(int n) {
    return n == 0 ? pin_.get() : nullptr;
}

IPin* StreamSink::Input() {
    return pin_.get();
}

HRESULT StreamSink::Stop() {
    // The state changes before the notification, so the woken Receive finds IsStopped true.
    const HRESULT hr = CBaseFilter::Stop();
    std::lock_guard lock(mutex_);
    changed_.notify_all();
    return hr;
}

void StreamSink::SetHolding(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
}

void StreamSink::ReleaseHeld() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void StreamSink::Record(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
}

std::vector<Event> StreamSink::Events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Event> StreamSink::Samples() {
    std::vector<Event> samples;
    // Events returns a copy, so moving out of it leaves the recorded list whole.
    for (auto& e : Events())
        if (e.kind == Event::Sample)
            samples.push_back(std::move(e));
    return samples;
}

void StreamSink::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

bool StreamSink::WaitFor(const std::function<bool(const std::vector<Event>&)>& done) {
    std::unique_lock lock(mutex_);
    // The predicate runs with the mutex held, so it must not call back into the sink.
    return changed_.wait_for(lock, test_support::kDeadline, [&] { return done(events_); });
}

bool StreamSink::WaitForEndOfStream() {
    return WaitFor([](const std::vector<Event>& events) { return CountEnds(events) > 0; });
}

bool StreamSink::WaitForSamples(size_t count) {
    return WaitFor([count](const std::vector<Event>& events) {
        return size_t(std::count_if(events.begin(), events.end(), [](const Event& e) {
                   return e.kind == Event::Sample;
               })) >= count;
    });
}

size_t CountEnds(const std::vector<Event>& events) {
    return size_t(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return e.kind == Event::EndOfStream; }));
}

} // namespace source_test
