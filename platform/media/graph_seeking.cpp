// IMediaSeeking of the filter graph manager: positions in media time, forwarded to the
// graph's seekable sources; the current position from the graph's own stream time.
#include "platform/media/graph_manager.h"

#include "platform/media/graph_pins.h"

#include <algorithm>

namespace media {

// Keeps only filters without input pins, in the order of members_, so a seek enters the graph at
// its sources. GetDuration and SetPositions already hold lock_ when this locks it again, so lock_
// has to be recursive.
std::vector<ComPtr<IMediaSeeking>> FilterGraph::Seekables() const {
    std::lock_guard lock(lock_);
    std::vector<ComPtr<IMediaSeeking>> seekables;
    for (const auto& m : members_) {
        if (!PinsOf(m.filter.get(), PINDIR_INPUT).empty())
            continue;
        if (auto seeking = m.filter.As<IMediaSeeking>(IID_IMediaSeeking))
            seekables.push_back(std::move(seeking));
    }
    return seekables;
}

// Reports the longest duration among the sources that answer, or E_NOTIMPL when none does. The
// first success replaces the initial 0 and later ones can only raise it: sources of 50 and 80
// units give 80, and a source that fails changes nothing.
HRESULT FilterGraph::DurationLocked(LONGLONG* duration) const {
    HRESULT result = E_NOTIMPL;
    *duration = 0;
    for (const auto& seeking : Seekables()) {
        LONGLONG d = 0;
        if (SUCCEEDED(seeking->GetDuration(&d))) {
            *duration = SUCCEEDED(result) ? std::max(*duration, d) : d;
            result = S_OK;
        }
    }
    return result;
}

// The sum is capped at the duration when one is known, then raised to at least 0: segmentStart_
// 100 plus stream time 30 in a graph of duration 120 gives 120.
LONGLONG FilterGraph::CurrentPositionLocked() const {
    LONGLONG position = segmentStart_ + StreamTimeLocked();
    LONGLONG duration = 0;
    if (SUCCEEDED(DurationLocked(&duration)))
        position = std::min(position, duration);
    return std::max<LONGLONG>(position, 0);
}

HRESULT FilterGraph::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    const auto seekables = Seekables();
    if (seekables.empty()) {
        *capabilities = 0;
        return E_NOTIMPL;
    }
    // All bits start set so that the first AND keeps exactly the first source's flags; 7 and then
    // 5 leave 5. A source that fails turns the set to 0, which no later AND can undo.
    DWORD common = ~DWORD{0};
    for (const auto& seeking : seekables) {
        DWORD caps = 0;
        if (SUCCEEDED(seeking->GetCapabilities(&caps)))
            common &= caps;
        else
            common = 0;
    }
    *capabilities = common | AM_SEEKING_CanGetCurrentPos;
    return S_OK;
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    std::lock_guard lock(lock_);
    return DurationLocked(duration);
}

HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    const auto seekables = Seekables();
    // The first source that answers decides; the graph's duration stands in when none does.
    for (const auto& seeking : seekables)
        if (SUCCEEDED(seeking->GetStopPosition(stop)))
            return S_OK;
    return GetDuration(stop);
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *current = CurrentPositionLocked();
    return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                  DWORD stopFlags) {
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentHow && !current) || (stopHow && !stop))
        return E_POINTER;
    // Only the stop may be incremental, since it is counted from the new current position.
    if (currentHow == AM_SEEKING_IncrementalPositioning)
        return E_INVALIDARG;

    std::lock_guard lock(lock_);
    const auto seekables = Seekables();
    if (seekables.empty())
        return E_NOTIMPL;

    // Read before the pause below, so a relative move counts from the position at the time of the
    // call. With now at 30, a relative current of 10 gives 40, and an incremental stop of 5 then
    // gives 45.
    const LONGLONG now = CurrentPositionLocked();
    LONGLONG newCurrent = now;
    if (currentHow == AM_SEEKING_AbsolutePositioning)
        newCurrent = *current;
    else if (currentHow == AM_SEEKING_RelativePositioning)
        newCurrent = now + *current;
    newCurrent = std::max<LONGLONG>(newCurrent, 0);

    LONGLONG newStop = 0;
    if (stopHow) {
        LONGLONG oldStop = 0;
        if (FAILED(GetStopPosition(&oldStop)))
            oldStop = 0;
        newStop = stopHow == AM_SEEKING_AbsolutePositioning   ? *stop
                  : stopHow == AM_SEEKING_RelativePositioning ? oldStop + *stop
                                                              : newCurrent + *stop;
    }

    const bool moving = currentHow != AM_SEEKING_NoPositioning;
    const FILTER_STATE was = state_;
    // A running graph is paused around the seek and started again from its new position.
    if (moving && was == State_Running) {
        const HRESULT hr = PauseLocked();
        if (FAILED(hr))
            return hr;
    }

    // Sources receive absolute positions worked out above, so the caller's positioning bits must
    // not be mixed in; ReturnTime is answered below from the graph's own values.
    const DWORD passOn = ~(AM_SEEKING_PositioningBitsMask | AM_SEEKING_ReturnTime);
    HRESULT result = S_OK;
    for (const auto& seeking : seekables) {
        // Fresh copies for each source: the pointers are writable, and a value one source writes
        // back must not reach the next.
        LONGLONG c = newCurrent, s = newStop;
        const HRESULT hr =
            seeking->SetPositions(moving ? &c : nullptr,
                                  moving ? AM_SEEKING_AbsolutePositioning | (currentFlags & passOn)
                                         : AM_SEEKING_NoPositioning,
                                  stopHow ? &s : nullptr,
                                  stopHow ? AM_SEEKING_AbsolutePositioning | (stopFlags & passOn)
                                          : AM_SEEKING_NoPositioning);
        // The first error is kept, but the remaining sources are still asked to seek.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }

    if (moving && SUCCEEDED(result)) {
        segmentStart_ = newCurrent;
        pausedAt_ = 0;
        if (was != State_Stopped)
            events_.RestartCompletion(Renderers());
    }
    // Runs again even after a failed seek, so a graph that was running is not left paused by the
    // attempt.
    if (moving && was == State_Running) {
        const HRESULT hr = RunLocked();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    if (SUCCEEDED(result)) {
        if (current && (currentFlags & AM_SEEKING_ReturnTime))
            *current = newCurrent;
        if (stop && (stopFlags & AM_SEEKING_ReturnTime))
            *stop = newStop;
    }
    return result;
}

} // namespace media
