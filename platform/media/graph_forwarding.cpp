// The graph's client interfaces that belong to its filters: events (to the graph's own
// queue) and the video window, video and audio settings (to the first filter in the
// graph that exposes them).
#include "platform/media/graph_manager.h"

namespace media {

// Asks the filters in the order of members_ and returns the first that answers, so with two
// candidates the earlier one gets the calls. The returned ComPtr holds its own reference, which
// keeps the target alive after the lock is released. Nothing is cached: each call searches again
// and so follows changes to the graph.
template <typename I> ComPtr<I> FilterGraph::FirstExposing(REFIID iid) const {
    std::lock_guard lock(lock_);
    for (const auto& m : members_)
        if (auto target = m.filter.As<I>(iid))
            return target;
    // The empty pointer is what QUENLO_FORWARD turns into E_NOINTERFACE.
    return {};
}

// Called without the graph's lock: a window call may wait for the GUI thread.
#define QUENLO_FORWARD(Interface, call)                                                            \
    do {                                                                                           \
        auto target = FirstExposing<Interface>(IID_##Interface);                                   \
        return target ? target->call : E_NOINTERFACE;                                              \
    } while (false)

// Events.

HRESULT FilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
    // Reads the atomic state_ without the graph's lock, so a filter thread can report while
    // another thread holds that lock to stop the graph. StopLocked sets State_Stopped before it
    // stops the filters, so an EC_COMPLETE sent during the stop arrives here as not streaming.
    // Paused counts as streaming.
    events_.Notify(eventCode, param1, param2, state_ != State_Stopped);
    // Success also covers events that the queue absorbed or dropped.
    return S_OK;
}

// The handle is the address of an object inside the event queue, so it must not be used after the
// graph is gone, nor closed by the client.
HRESULT FilterGraph::GetEventHandle(OAEVENT* handle) {
    if (!handle)
        return E_POINTER;
    *handle = events_.Handle();
    return S_OK;
}

HRESULT FilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) {
    // May block for as long as the client asked. The graph's lock is not held, so other threads
    // can still control the graph meanwhile.
    return events_.GetEvent(eventCode, param1, param2, msTimeout);
}

HRESULT FilterGraph::WaitForCompletion(LONG msTimeout, LONG* eventCode) {
    // Takes events from the same queue as GetEvent: those it passes over are lost to other
    // readers.
    return events_.WaitForCompletion(msTimeout, eventCode);
}

HRESULT FilterGraph::CancelDefaultHandling(LONG eventCode) {
    return events_.CancelDefaultHandling(eventCode);
}

HRESULT FilterGraph::RestoreDefaultHandling(LONG eventCode) {
    return events_.RestoreDefaultHandling(eventCode);
}

// No event of this graph carries memory of its own in its parameters.
HRESULT FilterGraph::FreeEventParams(LONG /*eventCode*/, LONG_PTR /*param1*/, LONG_PTR /*param2*/) {
    // Clients can therefore call this for each event they receive, whatever its code.
    return S_OK;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
    return events_.SetNotifyWindow(window, message, instanceData);
}

HRESULT FilterGraph::SetNotifyFlags(LONG flags) {
    return events_.SetNotifyFlags(flags);
}

HRESULT FilterGraph::GetNotifyFlags(LONG* flags) {
    // Checked here because NotifyFlags returns its value directly and has no pointer to test.
    if (!flags)
        return E_POINTER;
    *flags = events_.NotifyFlags();
    return S_OK;
}

// IBasicVideo.

HRESULT FilterGraph::get_AvgTimePerFrame(REFERENCE_TIME* time) {
    // The macro contains the return statement, so nothing placed after it in these methods would
    // run. Arguments go through unchecked; their validation is left to the target filter.
    QUENLO_FORWARD(IBasicVideo, get_AvgTimePerFrame(time));
}
HRESULT FilterGraph::get_VideoWidth(LONG* width) {
    QUENLO_FORWARD(IBasicVideo, get_VideoWidth(width));
}
HRESULT FilterGraph::get_VideoHeight(LONG* height) {
    QUENLO_FORWARD(IBasicVideo, get_VideoHeight(height));
}
// Both values come from one filter in one call, while get_VideoWidth and get_VideoHeight each
// search the graph anew.
HRESULT FilterGraph::GetVideoSize(LONG* width, LONG* height) {
    QUENLO_FORWARD(IBasicVideo, GetVideoSize(width, height));
}
HRESULT FilterGraph::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) {
    QUENLO_FORWARD(IBasicVideo, SetDestinationPosition(left, top, width, height));
}
HRESULT FilterGraph::GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    QUENLO_FORWARD(IBasicVideo, GetDestinationPosition(left, top, width, height));
}
HRESULT FilterGraph::SetDefaultDestinationPosition() {
    QUENLO_FORWARD(IBasicVideo, SetDefaultDestinationPosition());
}
HRESULT FilterGraph::GetCurrentImage(LONG* bufferSize, LONG* dibImage) {
    QUENLO_FORWARD(IBasicVideo, GetCurrentImage(bufferSize, dibImage));
}

// IVideoWindow.

HRESULT FilterGraph::put_Caption(LPCWSTR caption) {
    // The search is by interface, so the filter that answers IVideoWindow need not be the one that
    // answers IBasicVideo.
    QUENLO_FORWARD(IVideoWindow, put_Caption(caption));
}
HRESULT FilterGraph::put_WindowStyle(LONG style) {
    QUENLO_FORWARD(IVideoWindow, put_WindowStyle(style));
}
HRESULT FilterGraph::get_WindowStyle(LONG* style) {
    QUENLO_FORWARD(IVideoWindow, get_WindowStyle(style));
}
HRESULT FilterGraph::put_Visible(LONG visible) {
    // The value is passed on as it stands: callers use OATRUE (-1) or OAFALSE (0), whereas a C++
    // `true` would arrive as 1.
    QUENLO_FORWARD(IVideoWindow, put_Visible(visible));
}
HRESULT FilterGraph::get_Visible(LONG* visible) {
    QUENLO_FORWARD(IVideoWindow, get_Visible(visible));
}
HRESULT FilterGraph::put_Left(LONG left) {
    QUENLO_FORWARD(IVideoWindow, put_Left(left));
}
HRESULT FilterGraph::get_Left(LONG* left) {
    QUENLO_FORWARD(IVideoWindow, get_Left(left));
}
HRESULT FilterGraph::put_Top(LONG top) {
    QUENLO_FORWARD(IVideoWindow, put_Top(top));
}
HRESULT FilterGraph::get_Top(LONG* top) {
    QUENLO_FORWARD(IVideoWindow, get_Top(top));
}
HRESULT FilterGraph::put_Width(LONG width) {
    QUENLO_FORWARD(IVideoWindow, put_Width(width));
}
HRESULT FilterGraph::get_Width(LONG* width) {
    QUENLO_FORWARD(IVideoWindow, get_Width(width));
}
HRESULT FilterGraph::put_Height(LONG height) {
    QUENLO_FORWARD(IVideoWindow, put_Height(height));
}
HRESULT FilterGraph::get_Height(LONG* height) {
    QUENLO_FORWARD(IVideoWindow, get_Height(height));
}
HRESULT FilterGraph::put_Owner(OAHWND owner) {
    QUENLO_FORWARD(IVideoWindow, put_Owner(owner));
}
HRESULT FilterGraph::get_Owner(OAHWND* owner) {
    QUENLO_FORWARD(IVideoWindow, get_Owner(owner));
}
HRESULT FilterGraph::put_MessageDrain(OAHWND drain) {
    QUENLO_FORWARD(IVideoWindow, put_MessageDrain(drain));
}
HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    // Hands over the whole rectangle at once; four separate put_ calls would search four times and
    // pass through positions in between.
    QUENLO_FORWARD(IVideoWindow, SetWindowPosition(left, top, width, height));
}
HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
    QUENLO_FORWARD(IVideoWindow, GetWindowPosition(left, top, width, height));
}

// IBasicAudio.

HRESULT FilterGraph::put_Volume(LONG volume) {
    // Only the first filter with IBasicAudio is changed. In a graph with two such filters the
    // second keeps its volume.
    QUENLO_FORWARD(IBasicAudio, put_Volume(volume));
}
HRESULT FilterGraph::get_Volume(LONG* volume) {
    QUENLO_FORWARD(IBasicAudio, get_Volume(volume));
}
HRESULT FilterGraph::put_Balance(LONG balance) {
    // Follows the same search as the volume, so both settings reach the same filter as long as the
    // graph is unchanged.
    QUENLO_FORWARD(IBasicAudio, put_Balance(balance));
}
HRESULT FilterGraph::get_Balance(LONG* balance) {
    QUENLO_FORWARD(IBasicAudio, get_Balance(balance));
}

#undef QUENLO_FORWARD

} // namespace media
