// The filter graph manager (CLSID_FilterGraph): holds a graph's filters, connects them
// (directly or through intermediate filters chosen from the filter mapper), changes
// their state together against one reference clock, queues their events for the client
// and answers seeking, video and audio settings for the whole graph.
//
// Interfaces: IGraphBuilder (IFilterGraph), IMediaControl, IMediaEventEx (IMediaEvent),
// IMediaEventSink (for its filters), IMediaSeeking, IMediaFilter (IPersist),
// IBasicVideo, IVideoWindow, IBasicAudio.
//
// Threads: the client calls from its own (GUI) thread; filters call Notify from their
// streaming threads. The event queue has its own lock, so a streaming thread that
// notifies never waits for a state change, which waits for the streaming threads.
//
// States: filters change state downstream first (renderers, then upstream), so that a
// renderer holding a sample lets go of it before its source's thread is stopped.
// Run from stopped pauses every filter first, then runs them all with one start time
// (the clock's time plus a 10 ms lead, less the stream time already played when
// resuming from a pause). GetState waits up to its timeout for every filter to settle
// and answers VFW_S_STATE_INTERMEDIATE (with the target state) when one has not.
//
// Clock: unless the client chose one (IMediaFilter::SetSyncSource, null for none), the
// graph takes, when it starts from stopped, the first filter (in the order they were
// added) that exposes IReferenceClock, else a system clock of its own; every filter gets
// it through SetSyncSource.
//
// Position (IMediaSeeking, media time only): SetPositions goes to every seekable source
// (a filter exposing IMediaSeeking with no input pin); a running graph is paused around
// it and run again with a new start time. The current position is the last seek target
// (the segment start) plus the stream time: while running the clock's time less the
// start time (never negative), while paused the stream time at which it paused; clamped
// to the duration, which is the longest source's. Stop keeps the position: the sources
// are set to it, and the graph runs on from there.
//
// Video window, video and audio settings go to the first filter (in the order added)
// exposing IVideoWindow, IBasicVideo or IBasicAudio; E_NOINTERFACE when none does.
#pragma once

#include "platform/media/com_object.h"
#include "platform/media/com_ptr.h"
#include "platform/media/graph_events.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/media_time_seeking.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace media {

class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public MediaTimeSeeking,
                          public IMediaFilter,
                          public IBasicVideo,
                          public IVideoWindow,
                          public IBasicAudio {
public:
    explicit FilterGraph(IUnknown* outer);
    ~FilterGraph() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFilterGraph.
    // A name already in use gets " 0001" (then " 0002" ...) appended and the answer
    // VFW_S_DUPLICATE_NAME; a null name is the filter's registered name, else "Filter".
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    // Stops the filter when it is not, disconnects its pins (both sides), then lets it go.
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    // Breaks the pin's connection again and connects the pair anew (at once).
    HRESULT Reconnect(IPin* pin) override;
    // This pin's side of its connection only, as callers do for each side.
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;

    // IGraphBuilder.
    HRESULT Connect(IPin* out, IPin* in) override;
    HRESULT Render(IPin* out) override;
    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
    // Creates the file source (CoCreateInstance), adds it under `filterName` (else the
    // path), loads the file (IFileSourceFilter::Load); removes it again when that fails.
    HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override;
    HRESULT SetLogFile(DWORD_PTR file) override;
    HRESULT Abort() override;
    HRESULT ShouldOperationContinue() override;

    // IMediaControl (Stop and Pause are IMediaFilter's as well).
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* state) override;
    // Pauses, waits (at most 5 s) for the filters to settle, then stops.
    HRESULT StopWhenReady() override;

    // IMediaEvent / IMediaEventEx.
    HRESULT GetEventHandle(OAEVENT* handle) override;
    // E_ABORT when no event comes within the timeout (negative: no limit).
    HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override;
    HRESULT WaitForCompletion(LONG msTimeout, LONG* eventCode) override;
    HRESULT CancelDefaultHandling(LONG eventCode) override;
    HRESULT RestoreDefaultHandling(LONG eventCode) override;
    HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
    HRESULT SetNotifyFlags(LONG flags) override;
    HRESULT GetNotifyFlags(LONG* flags) override;

    // IMediaEventSink.
    HRESULT Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

    // IMediaSeeking (the time formats are MediaTimeSeeking's).
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) override;

    // IPersist / IMediaFilter.
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    // A null clock makes the graph run without one (as fast as the filters go).
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IBasicVideo.
    HRESULT get_AvgTimePerFrame(REFERENCE_TIME* time) override;
    HRESULT get_VideoWidth(LONG* width) override;
    HRESULT get_VideoHeight(LONG* height) override;
    HRESULT GetVideoSize(LONG* width, LONG* height) override;
    HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
    HRESULT SetDefaultDestinationPosition() override;
    HRESULT GetCurrentImage(LONG* bufferSize, LONG* dibImage) override;

    // IVideoWindow.
    HRESULT put_Caption(LPCWSTR caption) override;
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT get_WindowStyle(LONG* style) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT get_Visible(LONG* visible) override;
    HRESULT put_Left(LONG left) override;
    HRESULT get_Left(LONG* left) override;
    HRESULT put_Top(LONG top) override;
    HRESULT get_Top(LONG* top) override;
    HRESULT put_Width(LONG width) override;
    HRESULT get_Width(LONG* width) override;
    HRESULT put_Height(LONG height) override;
    HRESULT get_Height(LONG* height) override;
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT get_Owner(OAHWND* owner) override;
    HRESULT put_MessageDrain(OAHWND drain) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

    // IBasicAudio.
    HRESULT put_Volume(LONG volume) override;
    HRESULT get_Volume(LONG* volume) override;
    HRESULT put_Balance(LONG balance) override;
    HRESULT get_Balance(LONG* balance) override;

private:
    struct Member {
        ComPtr<IBaseFilter> filter;
        std::wstring name;
    };

    // Filter list (graph_manager.cpp).
    bool Contains(IBaseFilter* filter) const;
    bool ContainsPinFilter(IPin* pin) const;
    std::wstring UniqueName(const std::wstring& wanted, bool* renamed) const;
    std::vector<ComPtr<IBaseFilter>> Filters() const;
    // Downstream filters before the ones that feed them.
    std::vector<ComPtr<IBaseFilter>> DownstreamFirst() const;
    std::vector<IBaseFilter*> Renderers() const;
    void DistributeClock();
    void ReleaseAllFilters();
    friend class FilterEnumerator;

    // Building (graph_builder.cpp).
    HRESULT ConnectVia(IPin* out, IPin* in, int depth, std::vector<CLSID>& chain);
    HRESULT RenderVia(IPin* out, int depth, std::vector<CLSID>& chain);
    HRESULT TryRendererClass(IPin* out, REFCLSID clsid, const std::wstring& name, int depth,
                             std::vector<CLSID>& chain, bool intermediates);
    ComPtr<IBaseFilter> CreateAndAdd(REFCLSID clsid, const std::wstring& name);

    // States (graph_control.cpp).
    HRESULT PauseLocked();
    HRESULT RunLocked();
    HRESULT StopLocked();
    HRESULT StopFilters();
    REFERENCE_TIME StreamTimeLocked() const;
    HRESULT ClockTime(REFERENCE_TIME* now) const;

    // Seeking (graph_seeking.cpp).
    std::vector<ComPtr<IMediaSeeking>> Seekables() const;
    HRESULT DurationLocked(LONGLONG* duration) const;
    LONGLONG CurrentPositionLocked() const;

    // Forwarding (graph_forwarding.cpp).
    template <typename I> ComPtr<I> FirstExposing(REFIID iid) const;

    // Guards the filter list, the state, the clock and the positions. Recursive: filters
    // call back into the graph (Reconnect, QueryFilterInfo) during graph operations.
    mutable std::recursive_mutex lock_;
    std::vector<Member> members_;
    LONG version_ = 0; // changes with the filter list (enumerators notice)
    std::atomic<FILTER_STATE> state_{State_Stopped};
    ComPtr<IReferenceClock> clock_;
    ComPtr<IReferenceClock> systemClock_; // made when first needed, kept for reuse
    bool clockFromClient_ = false;        // SetSyncSource: keep it; else the default, at each start
    REFERENCE_TIME start_ = 0;            // the filters' run start time
    REFERENCE_TIME pausedAt_ = 0;         // stream time played before the pause
    REFERENCE_TIME segmentStart_ = 0;     // the last seek target
    GraphEvents events_;
};

// Makes CLSID_FilterGraph and CLSID_SystemClock creatable (from RegisterBuiltinClasses).
void RegisterGraphClasses();

} // namespace media
