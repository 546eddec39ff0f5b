// A test hook of the platform's renderers: what a renderer has really presented. The
// video renderer answers the last frame it handed to its window (as BGRA, top row first)
// and how many it presented; the audio renderer answers how many bytes of the delivered
// PCM its output has consumed; the null renderer counts samples and their bytes.
#pragma once

#include "platform/com/unknown.h"

#include <cstdint>
#include <vector>

// {678BFB8E-709C-491A-8EA2-7EC3B8301C52}
inline constexpr IID IID_IRendererProbe{
    0x678BFB8E, 0x709C, 0x491A, {0x8E, 0xA2, 0x7E, 0xC3, 0xB8, 0x30, 0x1C, 0x52}};

struct IRendererProbe : IUnknown {
    // The last presented frame: width × height pixels of 4 bytes (B, G, R, 255), top row
    // first, and the sample's start time. S_FALSE (nothing written) before the first
    // frame; E_NOTIMPL on renderers without pictures.
    virtual HRESULT GetLastPresentedFrame(std::vector<uint8_t>* bgra32TopDown, LONG* width,
                                          LONG* height, REFERENCE_TIME* sampleStart) = 0;
    // Samples presented since the renderer was made (video: frames handed to the window
    // at their time; null: samples taken at their time; audio: samples queued whole to
    // the output).
    virtual LONG GetPresentedCount() = 0;
    // Bytes of delivered samples rendered since the renderer was made (audio: consumed by
    // the output device, silence it inserted not counted).
    virtual LONGLONG GetRenderedBytes() = 0;

protected:
    ~IRendererProbe() = default;
};
