// The graph's event queue: what filters send (IMediaEventSink::Notify, from any thread),
// the graph's own handling of some events, and the queue its client drains
// (IMediaEvent::GetEvent) with the window notification of IMediaEventEx.
//
// End of stream: every renderer of the graph (media::IsRendererFilter: a filter with
// input pins and no output pin) sends EC_COMPLETE once its stream has ended while the
// graph runs. The client gets one EC_COMPLETE (param1 S_OK, param2 0) when every
// renderer counted at the last start of the stream has reported, and no other until the
// stream starts again (Stop, a pause from stopped, a seek). With CancelDefaultHandling
// (EC_COMPLETE) each renderer's EC_COMPLETE is queued as it comes. EC_REPAINT is the
// graph's own (the renderers repaint themselves) unless its default handling is
// cancelled. Every other event is queued as it comes.
#pragma once

#include "platform/media/graph_interfaces.h"
#include "platform/media/wait_objects.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace media {

class GraphEvents {
public:
    struct Item {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    GraphEvents();
    ~GraphEvents();

    // From filters, any thread. `streaming` is whether the graph is paused or running:
    // an EC_COMPLETE that arrives while stopped is stale and dropped.
    void Notify(LONG code, LONG_PTR param1, LONG_PTR param2, bool streaming);

    // The stream starts again: these renderers are to report its end.
    void RestartCompletion(const std::vector<IBaseFilter*>& renderers);

    // IMediaEvent(Ex) work.
    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout);
    // Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT, dropping the events before it.
    HRESULT WaitForCompletion(LONG msTimeout, LONG* code);
    HRESULT CancelDefaultHandling(LONG code);
    HRESULT RestoreDefaultHandling(LONG code);
    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData);
    HRESULT SetNotifyFlags(LONG flags);
    LONG NotifyFlags();
    // A manual-reset media::Event, set while events are queued.
    OAEVENT Handle() { return reinterpret_cast<OAEVENT>(&nonEmpty_); }

private:
    void QueueLocked(std::unique_lock<std::mutex>& lock, const Item& item);
    bool PopLocked(std::unique_lock<std::mutex>& lock, Item* item, LONG msTimeout);

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Item> items_;
    Event nonEmpty_{true};
    OAHWND window_ = 0;
    LONG message_ = 0;
    LONG_PTR instanceData_ = 0;
    LONG flags_ = 0;
    bool completeHandled_ = true;
    bool repaintHandled_ = true;
    std::set<IBaseFilter*> renderers_;
    std::set<IBaseFilter*> reported_;
    size_t unknownReports_ = 0;
    bool completed_ = false;
};

} // namespace media
