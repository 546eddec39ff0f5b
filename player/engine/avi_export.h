// AVI export: copies a channel of the open recording, with the recording's sound, into an
// AVI file. One pass per channel, each in a graph of its own: the channel's file source
// and the sound's source (files, or slots of the recording read straight from it) feed
// the AVI multiplexer that the capture graph builder sets up; nothing is decoded. A pass ends when
// its graph posts WM_GRAPHNOTIFY with lParam kExportNotifyInstance and HandleExportEvents finds its
// completion.
//
// User-interface thread only.
#pragma once

#include "platform/media/capture_graph_builder.h"
#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"
#include "platform/ui/window_types.h"

#include <cstdint>
#include <string>

// lParam of the WM_GRAPHNOTIFY messages of an export graph (playback graphs use 0).
inline constexpr LPARAM kExportNotifyInstance = 123;

// The running export pass; one record serves every pass of an export.
struct ExportRecord {
    std::wstring path; // the export folder, ending with '/'
    // The running pass's graph and filters; all empty between passes.
    media::ComPtr<IGraphBuilder> graph;
    media::ComPtr<IMediaEventEx> event;
    media::ComPtr<IMediaControl> control;
    media::ComPtr<ICaptureGraphBuilder2> builder;
    media::ComPtr<IBaseFilter> videoSource;
    media::ComPtr<IBaseFilter> audioSource;
    media::ComPtr<IBaseFilter> mux;
    // The name the user gave the export, without its extension, and the channel of the
    // pass: the pass writes `path` + baseName + "_ch" + channel + ".avi"; without a base
    // name, `path` + the local time stamp + ".avi". "-2", "-3" ... go before ".avi" when
    // that name is taken: a file is never replaced.
    std::wstring baseName;
    int channel = 0;
    // The file of the running or last pass.
    std::wstring output;
    // How the last pass ended: S_OK when complete, else the failure that ended it
    // (E_ABORT when AbortExport ended it).
    HRESULT result = S_OK;
};

// Where a pass reads a stream from: a file, or a slot of a recording read straight from it
// (see AddRecordingSource).
struct ExportInput {
    std::wstring path;
    int32_t slot = -1; // -1: `path` is a file; 0-4: that slot of the recording at `path`
    int32_t sync = 0;
};

// Builds and runs a pass that writes `videoFile` (its video first, as the AVI's first
// stream) and the sound into record->path. The sound is `audioFile`'s first stream, or
// without one the audio the channel file itself carries (recordings split with
// audio/video synchronisation), or none. True when the pass runs; false when it could
// not be built or started (a source missing or unreadable, the file not creatable, a
// pass already running): then everything it made is released, the record's interfaces
// are cleared, no file is left behind and record->result holds the failure.
// `videoStart` and `audioStart` say where the channel file and the audio file begin on
// their recording's time line (seconds): the one that begins later is written after a gap
// of the difference, so the AVI keeps the pictures with their sound as recorded.
bool StartExportPass(const std::wstring* audioFile, HWND window, ExportRecord* record,
                     const std::wstring& videoFile, double videoStart = 0.0,
                     double audioStart = 0.0);
// The same from inputs of either kind: `audio` the sound (none: the video input's own, if
// any), `video` the channel.
bool StartExportPass(const ExportInput* audio, HWND window, ExportRecord* record,
                     const ExportInput& video, double videoStart = 0.0, double audioStart = 0.0);

// Drains the pass's events: 2 when the pass has ended — the AVI is complete (or, after a
// failure, finalised as far as written, with record->result the failure) and the pass is
// torn down; 1 while it runs, and for a record without a pass.
int HandleExportEvents(ExportRecord* record);

// Stops and tears down a running pass (the dialog closing). The part written so far is
// finalised as a playable file.
void AbortExport(ExportRecord* record);
