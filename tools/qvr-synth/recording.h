// Writes a whole recording as the four-camera recorder lays it out.
//
// Header (file offsets):
//        0  Header Object, 30 bytes
//       30  File Properties, 104 bytes (Send Duration at 102)
//      134  Header Extension, 46 bytes, no sub-objects
//      180  video Stream Properties of stream 2, 129 bytes (no codec data): stream
//           number at 252, FourCC "MP4S" at 285. Without video: a Padding object.
//      309  audio Stream Properties of stream 1, 128 bytes (WAVEFORMATEX + 32 extra).
//           Without audio: a Padding object that also takes the room of the audio
//           codec entry, so that the video codec entry still ends at 621.
//      437  Codec List: audio entry, then video entry with its FourCC at 617.
//           Without video the list holds the audio entry only, followed by Padding.
//      621  the recorder's settings object, 32040 bytes: 649 the audio channel
//           definition, 650-660 the recorder's settings, 661-32660 room for 8000
//           audio offsets (left empty by the recorder).
//    32661  with one stream properties object per channel: those of streams 3..N+1
//           then the Data Object (50 bytes) and the 32768-byte data packets.
#pragma once

#include "options.h"

#include <cstdint>
#include <string>

namespace qvr_synth {

constexpr uint32_t kPacketSize = 32768;
constexpr uint32_t kPrerollMs = 3000;
constexpr int kBlocksPerAudioObject = 4;        // 250 ms of sound in each audio object
constexpr int kLeadingAudioBytes = 4;           // in front of the first marker of the first
constexpr uint64_t kSettingsObjectOffset = 621; // audio object

struct RecordingSummary {
    uint64_t header_size = 0; // header object size = file offset of the data object
    uint64_t packets = 0;
    uint64_t payloads = 0; // payload headers in the data packets
    uint64_t file_size = 0;
    int64_t frames_per_channel = 0;
    int64_t audio_objects = 0;
    int64_t audio_blocks = 0;
    int64_t reuse_cycle_frames = 0; // 0: every frame encoded
    uint64_t zeroed_continuations = 0;
    uint64_t faithful_continuations = 0; // continuing payloads that open a multi-payload packet
};

// Writes the recording (and the elementary streams when asked). On failure returns
// false with `error` set; a partly written file is removed.
bool write_recording(const Options& options, RecordingSummary& summary, std::string& error);

} // namespace qvr_synth
