// Splitting a recording into one file per camera channel and the audio track: Video1.qvr
// to Video4.qvr and Audio1.wav, or, with audio/video synchronisation on, <name>_Video1.asf
// to <name>_Video4.asf with the audio inside the file of its channel.
#pragma once

#include "player/container/qvr_file.h"

#include <atomic>
#include <cstdint>

inline constexpr int32_t QVR_SYNC_FROM_SETTING = -1; // the program's Config.INI decides
inline constexpr int32_t QVR_SYNC_OFF = 0;
inline constexpr int32_t QVR_SYNC_ON = 1;

// Called every few hundred packets and once at the end, on the extracting thread.
using QvrProgressFn = void (*)(void* context, uint64_t packets_read, uint64_t packets_total);

// What one output file received.
struct QvrOutputReport {
    char* path;       // the file's path (owned by the report); none when not created
    int32_t slot;     // 0 the WAV file, 1-4 the channels
    int32_t finished; // 1 when its header was completed (it holds packets or audio)
    uint64_t bytes;   // file size
    uint64_t packets; // data packets written (WAV: audio objects)
    uint64_t frames;  // video frames (WAV: ADPCM blocks)
    uint64_t audio_objects;
    double seconds; // send duration of a video file; the WAV file's sample time
    int32_t has_index;
    // Where the output's content begins on the split's common time line, in seconds
    // (preroll removed): a video file's first picture, the WAV file's first sample. Every
    // output of one split shares that time line, so the differences are as recorded.
    // Valid when `started` is 1.
    int32_t started;
    double start_seconds;
};

struct QvrExtractReport {
    int32_t sync;
    uint32_t shift_ms; // taken off every time of every output alike
    QvrOutputReport outputs[5];
    char* refused; // after a failure: the output that stopped the split, or none (owned)
};

struct QvrExtractOptions {
    int32_t sync = QVR_SYNC_FROM_SETTING;
    QvrProgressFn progress = nullptr;
    void* progress_context = nullptr;
    QvrExtractReport* report = nullptr; // filled in when set; free with qvr_free_report
    // 1: outputs that exist as regular files are replaced once the new ones are whole;
    // 0: an output that exists refuses the split. A link or anything else than a regular
    // file at an output's name refuses it either way.
    int32_t replace_existing = 0;
    // When set and non-zero (another thread may set it at any time), the split stops
    // at the next packet with QVR_ERROR_CANCELLED and leaves no output behind.
    const std::atomic<int32_t>* cancel = nullptr;
    // 1: the recording is read ahead on a thread of its own where the process has the
    // processors for it; 0: on the split's own thread (splits run side by side share the
    // processors, and each would start one).
    int32_t read_on_thread = 1;
};

// True when the program's Config.INI ($XDG_CONFIG_HOME/quenlo/ when the user has one,
// else the executable's folder) sets iSupportAVSyncFunc in section SYS_SETTING to 1.
bool qvr_read_sync_setting();

// Splits the open recording (positioned anywhere) into files in `folder`. Each output is
// written under a temporary name in the folder and given its own name only when every
// output is whole, so that after a failure no output of the call remains. Returns 1 when
// every output was written; 0 when a video output could not be created with
// synchronisation off; QVR_ERROR_FAIL_OPEN_FILE when an output could not be created with
// it on; QVR_ERROR_OUTPUT_IS_INPUT when an output's name is the recording itself (also
// through a link) and QVR_ERROR_OUTPUT_EXISTS when it is taken and not to be replaced,
// both before anything is written; QVR_ERROR_FAIL_WRITE_FILE when an output could not be
// written; or the code of the first error in the recording. A header without the
// recorder's fixed fields gives QVR_ERROR_INVALID_OBJECT_SIZE and a preroll beyond
// 32-bit milliseconds QVR_ERROR_INVALID_VALUE, before any file is made.
int32_t qvr_extract_channels(QvrFile* recording, const char* folder,
                             const QvrExtractOptions* options = nullptr);

void qvr_free_report(QvrExtractReport* report);
