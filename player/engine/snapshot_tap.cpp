/*
 * Creates a sample grabber, adds it to the graph, connects it directly to the decoder and then
 * installs the callback. Once the filter exists, each failure goes through Drop, so the caller
 * gets either a complete tap or an empty one.
 */
#include "player/engine/snapshot_tap.h"

#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"
#include "player/engine/pin_functions.h"

namespace {

// The callback is taken off before the filter leaves the graph; assigning an empty tap then
// releases both references.
void Drop(IGraphBuilder* graph, FrameTap& tap) {
    if (tap.grabber) {
        tap.grabber->SetCallback(nullptr, 0);
    }
    if (tap.filter) {
        graph->RemoveFilter(tap.filter.get());
    }
    tap = FrameTap{};
}

} // namespace

FrameTap AddFrameTap(IGraphBuilder* graph, IPin* decoderOut, ISampleGrabberCB* callback,
                     AM_MEDIA_TYPE* frameType) {
    FrameTap tap;
    if (!graph || !decoderOut || !frameType) {
        return tap;
    }
    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                tap.filter.put_void())) ||
        !tap.filter) {
        tap.filter.reset();
        return tap;
    }
    if (FAILED(tap.filter->QueryInterface(IID_ISampleGrabber, tap.grabber.put_void())) ||
        FAILED(graph->AddFilter(tap.filter.get(), kFrameTapName))) {
        Drop(graph, tap);
        return tap;
    }
    // ReadFrameFormat accepts no format type but FORMAT_VideoInfo, so the tap asks for it. The
    // type must be set before the connection is made, because it limits what the grabber accepts.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_YV12;
    wanted.formattype = FORMAT_VideoInfo;
    media::ComPtr<IPin> tapIn;
    // ConnectDirect inserts no filters, so a decoder without YV12 fails here rather than getting a
    // converter in between.
    bool connected = SUCCEEDED(tap.grabber->SetMediaType(&wanted)) &&
                     SUCCEEDED(GetUnconnectedPin(tap.filter.get(), PINDIR_INPUT, tapIn.put())) &&
                     SUCCEEDED(graph->ConnectDirect(decoderOut, tapIn.get(), nullptr));
    tapIn.reset();
    // The buffer goes to the callback as it is: no copy of each frame is kept.
    connected = connected && SUCCEEDED(tap.grabber->SetBufferSamples(FALSE)) &&
                SUCCEEDED(tap.grabber->SetOneShot(FALSE)) &&
                SUCCEEDED(tap.grabber->SetCallback(callback, 1)) &&
                SUCCEEDED(tap.grabber->GetConnectedMediaType(frameType));
    // `frameType` is filled by the last step of the chain, and freeing it while still empty does
    // no harm.
    if (!connected) {
        FreeMediaType(*frameType);
        Drop(graph, tap); // leaving the graph disconnects it from the decoder
    }
    return tap;
}
