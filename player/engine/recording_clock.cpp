/*
 * Gives the time as the source's reading plus an offset, which Follow recomputes at each change of
 * source. m_mutex guards source and offset as a pair, and SourceTimeLocked must be called with it
 * held.
 */
#include "player/engine/recording_clock.h"

#include <chrono>

CRecordingClock::CRecordingClock() : CBaseReferenceClock(L"recording clock", nullptr) {}

CRecordingClock::~CRecordingClock() {
    StopAdviseThread();
}

media::ComPtr<CRecordingClock> CRecordingClock::Create() {
    auto* clock = new CRecordingClock;
    clock->NonDelegatingAddRef();
    return media::ComPtr<CRecordingClock>::Adopt(clock);
}

REFERENCE_TIME CRecordingClock::SourceTimeLocked() {
    REFERENCE_TIME time = 0;
    if (m_source && SUCCEEDED(m_source->GetTime(&time))) {
        return time;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

void CRecordingClock::Follow(IReferenceClock* source) {
    {
        std::lock_guard lock(m_mutex);
        if (m_source.get() == source) {
            return;
        }
        // With the old source at 500 and an offset of 20 the clock stands at 520; if the new
        // source reads 90, the offset becomes 430 and the clock still reads 520.
        const REFERENCE_TIME now = SourceTimeLocked() + m_offset;
        m_source = media::ComPtr<IReferenceClock>(source);
        m_offset = now - SourceTimeLocked();
    }
    // Wakes the advise thread to work out its waits again, after the lock is released because
    // reading the time takes m_mutex.
    TriggerThread();
}

bool CRecordingClock::Follows(IReferenceClock* source) {
    std::lock_guard lock(m_mutex);
    return m_source.get() == source;
}

REFERENCE_TIME CRecordingClock::GetPrivateTime() {
    std::lock_guard lock(m_mutex);
    return SourceTimeLocked() + m_offset;
}

REFERENCE_TIME CRecordingClock::Now() {
    REFERENCE_TIME time = 0;
    GetTime(&time);
    return time;
}
