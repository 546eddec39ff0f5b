// The part of IMediaSeeking that is the same for everything here that seeks: positions are
// media time (100-nanosecond units) only, at rate 1 with no preroll. TIME_FORMAT_NONE
// means the same, and so does a null format in ConvertTimeFormat. CheckCapabilities, GetPositions
// and GetAvailable answer from the positioning methods the seeking object supplies.
#pragma once

#include "platform/media/graph_interfaces.h"

namespace media {

class MediaTimeSeeking : public IMediaSeeking {
public:
    // What the seeking object supplies: GetCapabilities, GetDuration, GetStopPosition,
    // GetCurrentPosition and SetPositions.
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

protected:
    ~MediaTimeSeeking() = default;
};

} // namespace media
