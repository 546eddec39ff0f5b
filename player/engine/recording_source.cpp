/*
 * Opens the slot's reader, works out where the slot begins, then creates a file source filter,
 * hands it the reader and adds it to the graph. The outputs are reset before anything can fail,
 * and info->result stays 1 when a later step is what failed.
 */
#include "player/engine/recording_source.h"

#include "platform/com/runtime.h"
#include "platform/media/file_source.h"
#include "platform/media/wide_string.h"
#include "player/engine/channel_packet_reader.h"

#include <algorithm>
#include <memory>

HRESULT AddRecordingSource(IGraphBuilder* graph, const std::wstring& recording, int32_t slot,
                           int32_t sync, const wchar_t* name, IBaseFilter** source,
                           RecordingSourceInfo* info) {
    if (!graph || !source || !info) {
        return E_POINTER;
    }
    *source = nullptr;
    *info = RecordingSourceInfo{};
    std::unique_ptr<ChannelPacketReader> reader;
    info->result = ChannelPacketReader::Open(media::WideToUtf8(recording), slot, sync, &reader);
    if (info->result != 1) {
        return E_FAIL;
    }
    // The recording's time line begins with the earliest of its slots.
    const QvrChannelLayout& layout = reader->Layout();
    // Starting from the slot's own start keeps the difference from going negative. Absent slots
    // and negative starts are left out: a slot at 12.5 s beside others at 10 s and 11 s gets a
    // start of 2.5.
    double earliest = reader->StartSeconds();
    for (int n = 0; n < QVR_SLOT_COUNT; ++n) {
        if (layout.present[n] && layout.start_seconds[n] >= 0) {
            earliest = std::min(earliest, layout.start_seconds[n]);
        }
    }
    info->start = reader->StartSeconds() - earliest;

    IBaseFilter* filter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_QuenloFileSource, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (FAILED(hr) || !filter) {
        return FAILED(hr) ? hr : E_FAIL;
    }
    IPacketSource* packets = nullptr;
    hr = filter->QueryInterface(IID_IPacketSource, reinterpret_cast<void**>(&packets));
    if (SUCCEEDED(hr)) {
        // The reader is given away here, so its layout and start must have been read before.
        hr = packets->LoadReader(std::move(reader), recording.c_str());
        packets->Release();
    }
    if (SUCCEEDED(hr)) {
        hr = graph->AddFilter(filter, name ? name : recording.c_str());
    }
    // The reference from CoCreateInstance is released on failure; on success it passes to the
    // caller, beside the graph's own.
    if (FAILED(hr)) {
        filter->Release();
        return hr;
    }
    *source = filter;
    return S_OK;
}
