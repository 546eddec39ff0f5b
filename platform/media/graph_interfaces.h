// Interfaces that the filter graph manager offers its clients (control, events, seeking,
// video and audio settings), that filters offer the graph (seeking, file sources), and
// the frame-grabbing callback.
#pragma once

#include "platform/media/interfaces.h"

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
using LONG_PTR_PARAM = LONG_PTR;

// IMediaSeeking capabilities and positioning flags.
inline constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
// Each capability is a bit of its own, combined with OR and tested with AND: absolute, forwards
// and backwards together are 0x7.
inline constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
inline constexpr DWORD AM_SEEKING_CanPlayBackwards = 0x40;
inline constexpr DWORD AM_SEEKING_CanDoSegments = 0x80;
inline constexpr DWORD AM_SEEKING_Source = 0x100;

// The two low bits hold one mode out of four and are not separate flags: 0x3 is incremental, not
// absolute plus relative. Mask with AM_SEEKING_PositioningBitsMask before comparing, so that 0x5
// gives 0x5 & 0x3 = 0x1, absolute.
inline constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
inline constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
inline constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
inline constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
// From here on the values are modifiers, added to a mode with OR: absolute with key frame is 0x1 |
// 0x4 = 0x5.
inline constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
// Asks for the resulting time to be written back through the position pointer, which is why
// SetPositions takes pointers to non-const values.
inline constexpr DWORD AM_SEEKING_ReturnTime = 0x8;
inline constexpr DWORD AM_SEEKING_Segment = 0x10;
inline constexpr DWORD AM_SEEKING_NoFlush = 0x20;

// IMediaEventEx::SetNotifyFlags.
inline constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

// IVideoWindow values the player sets.
inline constexpr LONG OATRUE = -1;
// True has all bits set, so test a returned value against zero rather than against 1.
inline constexpr LONG OAFALSE = 0;

inline constexpr GUID TIME_FORMAT_NONE{
    0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
// This and the next two formats differ only in the last digit of the first field (0, 2, 4), so a
// slip there silently names another format.
inline constexpr GUID TIME_FORMAT_FRAME{
    0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
inline constexpr GUID TIME_FORMAT_SAMPLE{
    0x7B785572, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// Counts units of 100 nanoseconds: one second is 10000000.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{
    0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

// Interfaces are found by comparing these values in full. A changed digit still compiles, but
// QueryInterface then no longer finds the interface.
inline constexpr IID IID_IFileSourceFilter{
    0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder{
    0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl{
    0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// QUENLO_FORWARD pastes IID_ and the interface name together, so this constant and those of
// IVideoWindow and IBasicVideo must keep that naming pattern.
inline constexpr IID IID_IBasicAudio{
    0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IVideoWindow{
    0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBasicVideo{
    0x56A868B5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEvent{
    0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEventEx{
    0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSeeking{
    0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr IID IID_ISampleGrabberCB{
    0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
// The grabber itself, which the filter implements; the identifier above is for the callback, which
// the client implements.
inline constexpr IID IID_ISampleGrabber{
    0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};

// Classes that the platform serves itself.
inline constexpr CLSID CLSID_FilterGraph{
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_SystemClock{
    0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_VideoRenderer{
    0x70E102B0, 0x5556, 0x11CE, {0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr CLSID CLSID_DSoundRender{
    0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
inline constexpr CLSID CLSID_SampleGrabber{
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr CLSID CLSID_NullRenderer{
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

inline constexpr IID IID_IAMLatency{
    0x62EA93BA, 0xEC62, 0x11D2, {0xB7, 0x70, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};
inline constexpr IID IID_IAMPushSource{
    0xF185FE76, 0xE64E, 0x11D2, {0xB7, 0x6E, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};

// The order of the virtual methods fixes the slots that callers use, here and in the interfaces
// below. Inserting or reordering methods breaks modules that were built against the old order;
// derived interfaces continue after the slots of their base.
struct IAMLatency : IUnknown {
    virtual HRESULT GetLatency(REFERENCE_TIME* latency) = 0;

protected:
    // Protected and non-virtual, so that `delete` on an interface pointer does not compile:
    // objects end through Release. It also adds no slot to the method table.
    ~IAMLatency() = default;
};

// On a source's output pin: an offset added to the time of every sample it delivers.
struct IAMPushSource : IAMLatency {
    virtual HRESULT GetPushSourceFlags(ULONG* flags) = 0;
    virtual HRESULT SetPushSourceFlags(ULONG flags) = 0;
    // In units of 100 nanoseconds: an offset of 500000 moves the samples by 50 ms.
    virtual HRESULT SetStreamOffset(REFERENCE_TIME offset) = 0;
    virtual HRESULT GetStreamOffset(REFERENCE_TIME* offset) = 0;
    virtual HRESULT GetMaxStreamOffset(REFERENCE_TIME* offset) = 0;
    virtual HRESULT SetMaxStreamOffset(REFERENCE_TIME offset) = 0;

protected:
    ~IAMPushSource() = default;
};

// A source that opens a file; the graph's AddSourceFilter uses it.
struct IFileSourceFilter : IUnknown {
    virtual HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) = 0;
    // By COM's rule for out parameters, the caller owns the returned string and frees it with
    // CoTaskMemFree.
    virtual HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) = 0;

protected:
    ~IFileSourceFilter() = default;
};

struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT Render(IPin* out) = 0;
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    // The filter comes back with a reference that the caller has to release.
    virtual HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) = 0;
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;

protected:
    ~IGraphBuilder() = default;
};

// FilterGraph returns S_FALSE from Run and Pause while a filter is still changing state, so test
// with SUCCEEDED, not against S_OK; GetState then waits for the filters to settle.
struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // FilterGraph also has a GetState with DWORD and FILTER_STATE*, and the argument types choose
    // between them. A negative timeout here means no limit; the other one maps 0xFFFFFFFF to -1 to
    // reach it.
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
    // In FilterGraph this blocks the caller: it pauses, waits up to 5000 ms for the filters and
    // then stops, even if they have not settled.
    virtual HRESULT StopWhenReady() = 0;

protected:
    ~IMediaControl() = default;
};

struct IMediaEvent : IUnknown {
    // The handle stays set while events are queued, so drain with GetEvent until it fails before
    // waiting again; otherwise the wait returns at once.
    virtual HRESULT GetEventHandle(OAEVENT* handle) = 0;
    virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                             LONG msTimeout) = 0;
    // Events ahead of the awaited one are removed, so a client that needs them has to use GetEvent
    // instead.
    virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* eventCode) = 0;
    virtual HRESULT CancelDefaultHandling(LONG eventCode) = 0;
    virtual HRESULT RestoreDefaultHandling(LONG eventCode) = 0;
    // Meant to be called once for each event that GetEvent delivered, with the same three values.
    virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    ~IMediaEvent() = default;
};

// The message says only that there may be something to read. One message can stand for several
// events, and another reader may have emptied the queue, so a window handler calls GetEvent with
// timeout 0 until it returns E_ABORT.
struct IMediaEventEx : IMediaEvent {
    // Posts `message` (wParam 0, lParam `instanceData`) to `window` whenever an event is
    // queued, from whatever thread queued it.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
    // GraphEvents accepts 0 or AM_MEDIAEVENT_NONOTIFY and refuses other bits with E_INVALIDARG.
    // Switching to the latter also discards queued events.
    virtual HRESULT SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* flags) = 0;

protected:
    ~IMediaEventEx() = default;
};

// Positions and durations are LONGLONG counts in the current time format, so the same number means
// something else after SetTimeFormat.
struct IMediaSeeking : IUnknown {
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    // The parameter works both ways: the caller passes the bits it wants and reads back those that
    // are present.
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    // The target comes first and is written; the source is passed by value.
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
    // Each position has its own flags. FilterGraph::Stop moves only the current one, passing
    // nullptr with AM_SEEKING_NoPositioning for the stop position, and gives each filter a fresh
    // copy because the value may be overwritten.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                 DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    // A factor, where 1.0 is normal speed and 2.0 is twice as fast.
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;

protected:
    ~IMediaSeeking() = default;
};

// The volume scale is logarithmic: -600 is -6 dB, about half the amplitude, not 94 percent of it.
struct IBasicAudio : IUnknown {
    // Volume in hundredths of a decibel, from -10000 (silence) to 0 (full).
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;
    virtual HRESULT put_Balance(LONG balance) = 0;
    virtual HRESULT get_Balance(LONG* balance) = 0;

protected:
    ~IBasicAudio() = default;
};

struct IBasicVideo : IUnknown {
    // In units of 100 nanoseconds: 400000 per frame is 40 ms, or 25 frames per second.
    virtual HRESULT get_AvgTimePerFrame(REFERENCE_TIME* time) = 0;
    virtual HRESULT get_VideoWidth(LONG* width) = 0;
    virtual HRESULT get_VideoHeight(LONG* height) = 0;
    virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetDefaultDestinationPosition() = 0;
    // The frame now presented, as a packed DIB (BITMAPINFOHEADER then pixels).
    virtual HRESULT GetCurrentImage(LONG* bufferSize, LONG* dibImage) = 0;

protected:
    ~IBasicVideo() = default;
};

struct IVideoWindow : IUnknown {
    virtual HRESULT put_Caption(LPCWSTR caption) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    virtual HRESULT put_Left(LONG left) = 0;
    virtual HRESULT get_Left(LONG* left) = 0;
    virtual HRESULT put_Top(LONG top) = 0;
    virtual HRESULT get_Top(LONG* top) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Width(LONG* width) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    virtual HRESULT get_Height(LONG* height) = 0;
    // The window handle travels as an integer and has to be cast to and from HWND.
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;

protected:
    ~IVideoWindow() = default;
};

// The frame callback a sample grabber calls on its streaming thread.
struct ISampleGrabberCB : IUnknown {
    // The time is in seconds, unlike REFERENCE_TIME: 0.04 here is 400000 there. To keep the sample
    // after returning, the callback has to take a reference of its own.
    virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
    // The length is in bytes. Copy what is needed before returning, as the buffer belongs to the
    // caller; long work here holds up the stream.
    virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG bufferLength) = 0;

protected:
    ~ISampleGrabberCB() = default;
};

struct ISampleGrabber : IUnknown {
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // The size is in bytes although the buffer pointer is to LONG.
    virtual HRESULT GetCurrentBuffer(LONG* bufferSize, LONG* buffer) = 0;
    // The sample comes back with a reference that the caller has to release.
    virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
    // `whichMethod` 0 calls SampleCB, 1 calls BufferCB.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG whichMethod) = 0;

protected:
    ~ISampleGrabber() = default;
};
