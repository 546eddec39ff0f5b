// The frame tap of a channel graph: a sample grabber right behind the MPEG-4 decoder that
// takes the decoder's YV12 frames, hands each to the graph's frame callback and passes it
// on untouched (the graph then puts its colour converter between the tap and the
// rotation filter, which takes RGB only). The callback thus sees every decoded frame as
// the decoder made it, before the picture is turned, for the cost of one call a frame.
#pragma once

#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"

inline constexpr wchar_t kFrameTapName[] = L"Frame Tap";

struct FrameTap {
    media::ComPtr<IBaseFilter> filter; // in the graph
    media::ComPtr<ISampleGrabber> grabber;
};

// Adds the tap to `graph` and connects `decoderOut` to it. On success the answer holds
// a reference to each of the tap's interfaces and `frameType` (empty before) holds the frames'
// type; on failure (no tap, or a decoder that gives no YV12) nothing is left in the graph and the
// answer is empty.
FrameTap AddFrameTap(IGraphBuilder* graph, IPin* decoderOut, ISampleGrabberCB* callback,
                     AM_MEDIA_TYPE* frameType);
