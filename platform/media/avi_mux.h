// The AVI multiplexer (CLSID_AviDest): writes the streams that reach its inputs, copied
// as they are delivered, into one AVI file through libavformat's AVI muxer. It is its own
// file writer: IFileSinkFilter names the file, which it creates when the graph leaves
// Stopped and finalises (index, headers with the frame counts) as soon as every connected
// input has had end of stream, or when the graph stops before that.
//
// Inputs: "Input 01" at first; a connection that leaves no input free adds another
// ("Input 02" ...), so the file's streams come in the order their inputs were connected.
// An input takes video as FORMAT_VideoInfo (VIDEOINFOHEADER, then the codec private data)
// and audio as FORMAT_WaveFormatEx (WAVEFORMATEX and its extra bytes), of any codec that
// AVI carries under that FourCC or format tag.
//
// Timing: a video frame takes the slot of its start time in frames of AvgTimePerFrame
// (never the slot of the frame before it; a gap in the times stays a gap, which the
// muxer fills with empty frames, a gap before the first frame included); audio is placed by the
// bytes delivered, as AVI times it, at the byte rate its blocks play at (for ADPCM: from the
// samples per block, not the header's average, which recorders get wrong), after silence up to its
// first sample's time when that is later than the start (PCM and MS ADPCM, whose silence is zeros).
// Preroll samples are written like any other: the stream is copied whole.
//
// Events: EC_COMPLETE once every connected input has had end of stream while running
// (the graph counts the mux as its renderer: it has inputs and no output);
// EC_ERRORABORT when a write fails (the input that met it refuses further samples).
#pragma once

#include "platform/com/unknown.h"

inline constexpr CLSID CLSID_AviDest{
    0xE2510970, 0xF137, 0x11CE, {0x8B, 0x67, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};

namespace media {

HRESULT CreateAviMux(IUnknown* outer, REFIID riid, void** ppv);

} // namespace media
