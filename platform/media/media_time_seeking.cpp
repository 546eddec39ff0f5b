/*
 * Answers the seeking questions whose result is fixed when positions are counted in media time and
 * played at normal speed. SetTimeFormat and SetRate only check the request and store nothing, so
 * the getters can return constants. GetPositions, GetAvailable and CheckCapabilities combine the
 * results of other seeking methods.
 */
#include "platform/media/media_time_seeking.h"

namespace media {

namespace {

// TIME_FORMAT_NONE passes for setting and converting, though IsFormatSupported answers S_FALSE for
// it.
bool IsMediaTime(const GUID& format) {
    return format == TIME_FORMAT_MEDIA_TIME || format == TIME_FORMAT_NONE;
}

} // namespace

HRESULT MediaTimeSeeking::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    DWORD supported = 0;
    GetCapabilities(&supported);
    const DWORD asked = *capabilities;
    *capabilities = asked & supported;
    // Asking for 5 when only 1 is supported leaves 1 and gives S_FALSE; with no bit left it is
    // E_FAIL. Asking for 0 gives S_OK.
    if (*capabilities == asked)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT MediaTimeSeeking::IsFormatSupported(const GUID* format) {
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT MediaTimeSeeking::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT MediaTimeSeeking::GetTimeFormat(GUID* format) {
    return QueryPreferredFormat(format);
}

HRESULT MediaTimeSeeking::IsUsingTimeFormat(const GUID* format) {
    return IsFormatSupported(format);
}

HRESULT MediaTimeSeeking::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    return IsMediaTime(*format) ? S_OK : E_INVALIDARG;
}

HRESULT MediaTimeSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                            LONGLONG source, const GUID* sourceFormat) {
    if (!target)
        return E_POINTER;
    // A null format stands for the current one, which is media time too, so the value needs no
    // conversion.
    if ((targetFormat && !IsMediaTime(*targetFormat)) ||
        (sourceFormat && !IsMediaTime(*sourceFormat)))
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT MediaTimeSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    // Either pointer may be null. When the current position fails, stop is left untouched.
    if (current) {
        const HRESULT hr = GetCurrentPosition(current);
        if (FAILED(hr))
            return hr;
    }
    return stop ? GetStopPosition(stop) : S_OK;
}

HRESULT MediaTimeSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest)
        *earliest = 0;
    return latest ? GetDuration(latest) : S_OK;
}

HRESULT MediaTimeSeeking::SetRate(double rate) {
    return rate == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT MediaTimeSeeking::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT MediaTimeSeeking::GetPreroll(LONGLONG* preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

} // namespace media
