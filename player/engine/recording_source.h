// A file source over one slot of a recording, read straight from it (ChannelPacketReader),
// added to a graph: what a channel graph and an export pass start from in place of a
// split file.
//
// User-interface thread only.
#pragma once

#include "platform/media/graph_interfaces.h"

#include <cstdint>
#include <string>

struct QvrChannelLayout;

// Where a recording's slot begins and how its time line is laid out.
struct RecordingSourceInfo {
    int32_t result = 1; // 1, or the QVR_ERROR_* code that opening the recording gave
    // Where the slot begins on the recording's time line (seconds), the earliest of the
    // recording's slots at 0.
    double start = 0.0;
};

// Adds to `graph` a file source named `name` that reads slot `slot` of `recording` (1-4 a
// channel, with its sound in `sync` mode when the sound travels with it; 0 the sound
// alone). *source is the source (AddRef'd) on success. Failures: E_FAIL with
// info->result telling why when the recording cannot be read, else the graph's.
HRESULT AddRecordingSource(IGraphBuilder* graph, const std::wstring& recording, int32_t slot,
                           int32_t sync, const wchar_t* name, IBaseFilter** source,
                           RecordingSourceInfo* info);
