// The audio renderer: plays 16-bit PCM (mono or stereo, any rate) on an SDL output
// device and is its graph's clock (IReferenceClock). CLSID_DSoundRender makes one for
// the default device. Where no device can be opened it plays silently at real speed.
//
// The clock: while the renderer has an open output (from its first pause after
// connection) the clock follows the audio the device has consumed, silence it played
// while running included, and stands still while paused or stopped; without one it runs
// with the monotonic clock. It never goes back. AdviseTime/AdvisePeriodic are not
// served (E_NOTIMPL): renderers here read the clock instead of waiting on advice.
//
// Samples are queued in order; a sample that starts later than the queued audio ends is
// preceded by silence up to its time (at most 5 s), and the part of one that starts
// earlier is dropped (the first sample after a seek begins before the position). Running
// starts the device after silence up to the run's start time (at most 10 minutes). End of stream
// sends EC_COMPLETE once everything queued has been played. IBasicAudio scales the samples (volume
// −10000..0 hundredths of a dB, balance −10000..10000); IRendererProbe::GetRenderedBytes counts
// delivered bytes the device has consumed.
#pragma once

#include "platform/com/unknown.h"

#include <string>
#include <vector>

struct IBaseFilter;

namespace media {

// The class factory's CreateInstance of CLSID_DSoundRender (the default device).
HRESULT CreateDefaultAudioRenderer(IUnknown* outer, REFIID riid, void** ppv);

// An audio renderer for the SDL output device of that name (empty: the default device).
HRESULT CreateAudioRenderer(const std::string& sdlDeviceName, IBaseFilter** filter);

// The names of the SDL output devices, in SDL's order; empty when there is no audio.
std::vector<std::string> ListAudioOutputDevices();

} // namespace media
