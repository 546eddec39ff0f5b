// A transform filter of video frames. It reads the format block of each pin's type when
// the type is set and keeps it until the pin disconnects, so that a derived filter works
// from parsed formats: it supplies the type rules, GetOutputBufferSize and Transform, and
// may look at a format as it arrives through SetVideoFormat.
//
// The formats are written on the application thread under the filter lock while a pin
// connects, and read by Transform on the streaming thread, which runs only while both pins
// are connected.
#pragma once

#include "platform/media/transform_filter.h"

#include <cstdint>
#include <optional>
#include <vector>

// What a video type's format block says of its frames.
struct VideoFormat {
    GUID subtype{};
    LONG width = 0;
    LONG height = 0;      // rows, whatever their order
    bool topDown = false; // a negative biHeight: the first row in memory is the top one
    WORD bitCount = 0;
    DWORD compression = 0;
    REFERENCE_TIME frameTime = 0;   // AvgTimePerFrame as the block has it
    std::vector<uint8_t> codecData; // after the header: VideoInfo's tail, MPEG2Video's sequence
};

// The format of a whole FORMAT_VideoInfo, FORMAT_VideoInfo2 or FORMAT_MPEG2Video block;
// nothing for other format types, a short block or a height with no positive size.
std::optional<VideoFormat> ReadVideoFormat(const CMediaType& type);

class CVideoTransformFilter : public CTransformFilter {
public:
    using CTransformFilter::CTransformFilter;

    // Keeps the type's format, then asks SetVideoFormat; a refusal forgets the format.
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) final;
    // Forgets the pin's format.
    HRESULT BreakConnect(PIN_DIRECTION direction) override;

protected:
    // The format of each pin's type; null while the pin has none.
    const VideoFormat* InputFormat() const { return m_input ? &*m_input : nullptr; }
    const VideoFormat* OutputFormat() const { return m_output ? &*m_output : nullptr; }

    // The output type of a filter that keeps the input's pixel format and changes only the
    // frame size: at position 0 the input's type with frames of width x height, nothing
    // further (VFW_S_NO_MORE_ITEMS), and VFW_E_NOT_CONNECTED while the input has no format.
    HRESULT ProposeInputType(int position, CMediaType* type, LONG width, LONG height);

    // A pin's type was set; `format` is null for a type without a video format.
    virtual HRESULT SetVideoFormat(PIN_DIRECTION /*direction*/, const VideoFormat* /*format*/) {
        return S_OK;
    }

private:
    std::optional<VideoFormat> m_input;
    std::optional<VideoFormat> m_output;
};
