// The one reference clock every graph of an open recording follows: the audio renderer's
// clock while the recording's sound plays, so that no picture drifts from the sound, and
// the machine's monotonic clock otherwise. Changing what it follows never makes it jump:
// it goes on from the time it stands at.
//
// Threads: Follow and Start come from the user-interface thread; the graphs' renderers
// read the time from their streaming threads. The followed clock is held by reference.
#pragma once

#include "platform/media/com_ptr.h"
#include "platform/media/system_clock.h"

#include <mutex>

class CRecordingClock final : public CBaseReferenceClock {
public:
    // A new clock with one reference, which the caller owns.
    static media::ComPtr<CRecordingClock> Create();
    ~CRecordingClock() override;

    // From now on the clock runs with `source` (none: the monotonic clock).
    void Follow(IReferenceClock* source);
    bool Follows(IReferenceClock* source);

    // The clock's time in 100 ns units.
    REFERENCE_TIME Now();
    REFERENCE_TIME GetPrivateTime() override;

private:
    CRecordingClock();
    REFERENCE_TIME SourceTimeLocked();

    std::mutex m_mutex;
    media::ComPtr<IReferenceClock> m_source;
    REFERENCE_TIME m_offset = 0; // added to the source's time
};
