#include "player/engine/snapshot_tap.h"

#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"
#include "player/engine/pin_functions.h"

namespace {

void Drop(IGraphBuilder* graph, FrameTap& tap) {
    if (tap.grabber) {
        tap.grabber->SetCallback(nullptr, 0);
        tap.grabber->Release();
    }
    if (tap.filter) {
        graph->RemoveFilter(tap.filter);
        tap.filter->Release();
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
                                reinterpret_cast<void**>(&tap.filter))) ||
        !tap.filter) {
        tap.filter = nullptr;
        return tap;
    }
    if (FAILED(tap.filter->QueryInterface(IID_ISampleGrabber,
                                          reinterpret_cast<void**>(&tap.grabber))) ||
        FAILED(graph->AddFilter(tap.filter, kFrameTapName))) {
        Drop(graph, tap);
        return tap;
    }
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_YV12;
    wanted.formattype = FORMAT_VideoInfo;
    IPin* tapIn = nullptr;
    bool connected = SUCCEEDED(tap.grabber->SetMediaType(&wanted)) &&
                     SUCCEEDED(GetUnconnectedPin(tap.filter, PINDIR_INPUT, &tapIn)) &&
                     SUCCEEDED(graph->ConnectDirect(decoderOut, tapIn, nullptr));
    if (tapIn) {
        tapIn->Release();
    }
    // The buffer goes to the callback as it is: no copy of each frame is kept.
    connected = connected && SUCCEEDED(tap.grabber->SetBufferSamples(FALSE)) &&
                SUCCEEDED(tap.grabber->SetOneShot(FALSE)) &&
                SUCCEEDED(tap.grabber->SetCallback(callback, 1)) &&
                SUCCEEDED(tap.grabber->GetConnectedMediaType(frameType));
    if (!connected) {
        FreeMediaType(*frameType);
        Drop(graph, tap); // leaving the graph disconnects it from the decoder
    }
    return tap;
}
