// IMediaControl and IMediaFilter of the filter graph manager: state changes of the
// filters, the start time they run against, and waiting for them to settle.
#include "platform/media/graph_manager.h"

#include <chrono>
#include <thread>

namespace media {

namespace {

// Time between the run call and the start of the stream, so that every filter has been
// told to run before its first sample is due.
constexpr REFERENCE_TIME kRunLead = 10 * 10000;

// Asks every filter for its state until all have settled or `msTimeout` has passed
// (negative: no limit). A success code other than "intermediate" (e.g. a renderer that
// cannot cue) counts as settled and is passed on.
HRESULT WaitForFilters(const std::vector<ComPtr<IBaseFilter>>& filters, LONG msTimeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(msTimeout < 0 ? 0 : msTimeout);
    for (;;) {
        HRESULT result = S_OK;
        bool settled = true;
        for (const auto& filter : filters) {
            DWORD wait = 0xFFFFFFFF;
            if (msTimeout >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
            }
            FILTER_STATE state;
            const HRESULT hr = filter->GetState(wait, &state);
            if (FAILED(hr))
                return hr;
            if (hr == VFW_S_STATE_INTERMEDIATE) {
                settled = false;
                break;
            }
            if (hr != S_OK)
                result = hr;
        }
        if (settled)
            return result;
        if (msTimeout >= 0 && Clock::now() >= deadline)
            return VFW_S_STATE_INTERMEDIATE;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool AnyIntermediate(const std::vector<ComPtr<IBaseFilter>>& filters) {
    for (const auto& filter : filters) {
        FILTER_STATE state;
        if (filter->GetState(0, &state) == VFW_S_STATE_INTERMEDIATE)
            return true;
    }
    return false;
}

} // namespace

HRESULT FilterGraph::ClockTime(REFERENCE_TIME* now) const {
    if (!clock_)
        return VFW_E_NO_CLOCK;
    return clock_->GetTime(now);
}

REFERENCE_TIME FilterGraph::StreamTimeLocked() const {
    switch (state_.load()) {
    case State_Running: {
        REFERENCE_TIME now = 0;
        if (FAILED(ClockTime(&now)))
            return pausedAt_;
        return now > start_ ? now - start_ : 0;
    }
    case State_Paused:
        return pausedAt_;
    default:
        return 0;
    }
}

HRESULT FilterGraph::StopFilters() {
    HRESULT result = S_OK;
    for (const auto& filter : DownstreamFirst()) {
        const HRESULT hr = filter->Stop();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

HRESULT FilterGraph::StopLocked() {
    // Set first: an end of stream reported while the filters stop is stale.
    state_ = State_Stopped;
    const HRESULT hr = StopFilters();
    pausedAt_ = 0;
    start_ = 0;
    return hr;
}

HRESULT FilterGraph::PauseLocked() {
    const FILTER_STATE from = state_;
    if (from == State_Paused)
        return S_OK;
    if (from == State_Stopped) {
        if (!clockFromClient_) {
            const HRESULT hr = SetDefaultSyncSource();
            if (FAILED(hr))
                return hr;
        }
        pausedAt_ = 0;
        events_.RestartCompletion(Renderers());
    } else {
        pausedAt_ = StreamTimeLocked();
    }
    state_ = State_Paused;
    const auto order = DownstreamFirst();
    for (const auto& filter : order) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) {
            StopLocked();
            return hr;
        }
    }
    return AnyIntermediate(order) ? S_FALSE : S_OK;
}

HRESULT FilterGraph::RunLocked() {
    REFERENCE_TIME now = 0;
    if (SUCCEEDED(ClockTime(&now)))
        return Run(now + kRunLead - (state_ == State_Paused ? pausedAt_ : 0));
    return Run(REFERENCE_TIME{0});
}

HRESULT FilterGraph::Run(REFERENCE_TIME start) {
    std::lock_guard lock(lock_);
    if (state_ == State_Running)
        return S_OK;
    if (state_ == State_Stopped) {
        const HRESULT hr = PauseLocked();
        if (FAILED(hr))
            return hr;
    }
    start_ = start;
    state_ = State_Running;
    const auto order = DownstreamFirst();
    for (const auto& filter : order) {
        const HRESULT hr = filter->Run(start);
        if (FAILED(hr)) {
            StopLocked();
            return hr;
        }
    }
    return AnyIntermediate(order) ? S_FALSE : S_OK;
}

HRESULT FilterGraph::Run() {
    std::lock_guard lock(lock_);
    if (state_ == State_Running)
        return S_OK;
    if (state_ == State_Stopped) {
        // Pause first, so that the clock is chosen before the start time is taken.
        const HRESULT hr = PauseLocked();
        if (FAILED(hr))
            return hr;
    }
    return RunLocked();
}

HRESULT FilterGraph::Pause() {
    std::lock_guard lock(lock_);
    return PauseLocked();
}

HRESULT FilterGraph::Stop() {
    std::lock_guard lock(lock_);
    if (state_ == State_Stopped)
        return S_OK;
    // Stopping does not rewind: the sources are set to where the graph stood, so that it
    // runs on from there (a client that wants the start seeks to it).
    const LONGLONG at = CurrentPositionLocked();
    const HRESULT hr = StopLocked();
    if (at != segmentStart_) {
        bool moved = false;
        for (const auto& seeking : Seekables()) {
            LONGLONG position = at;
            moved = SUCCEEDED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning,
                                                    nullptr, AM_SEEKING_NoPositioning)) ||
                    moved;
        }
        if (moved)
            segmentStart_ = at;
    }
    return hr;
}

HRESULT FilterGraph::GetState(LONG msTimeout, OAFilterState* state) {
    if (!state)
        return E_POINTER;
    std::vector<ComPtr<IBaseFilter>> filters;
    FILTER_STATE target;
    {
        std::lock_guard lock(lock_);
        target = state_;
        filters = DownstreamFirst();
    }
    *state = target;
    if (target == State_Stopped)
        return S_OK;
    return WaitForFilters(filters, msTimeout);
}

HRESULT FilterGraph::GetState(DWORD msTimeout, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    OAFilterState answer = State_Stopped;
    const LONG timeout = msTimeout == 0xFFFFFFFF ? -1 : static_cast<LONG>(msTimeout & 0x7FFFFFFF);
    const HRESULT hr = GetState(timeout, &answer);
    *state = static_cast<FILTER_STATE>(answer);
    return hr;
}

HRESULT FilterGraph::StopWhenReady() {
    HRESULT hr = Pause();
    if (FAILED(hr))
        return hr;
    OAFilterState state;
    GetState(LONG{5000}, &state);
    return Stop();
}

} // namespace media
