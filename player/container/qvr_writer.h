// The output side of the channel extraction: one writer per output file (slot 0 the WAV
// file, slots 1-4 the channel video files), how output packets are assembled and written,
// how a video file's header is derived from the recording's and patched at the end, its
// index object, and the WAV header. A writer is used by one thread; the full batches of its
// pending bytes are written by a thread of its own (qvr_write_thread.h), which closing the
// writer stops.
#pragma once

#include "player/container/qvr_file.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_write_thread.h"

#include <cstdint>
#include <memory>
#include <sys/uio.h>
#include <vector>

inline constexpr int32_t QVR_WAV_SLOT = 0;
inline constexpr int32_t QVR_SLOT_COUNT = 5;
inline constexpr uint32_t QVR_WAV_HEADER_SIZE = 90;
inline constexpr uint32_t QVR_VOL_SIZE = 19;
inline constexpr uint32_t QVR_AUDIO_OFFSETS_CAPACITY = 8000; // 4-byte entries
inline constexpr uint32_t QVR_OUT_PACKET_HEADER = 11;        // multiple-payload packet header
inline constexpr uint32_t QVR_OUT_PAYLOAD_HEADER = 17;       // with its 16-bit payload length
inline constexpr uint32_t QVR_OUT_MAX_PAYLOADS = 63;
// An output's first packet is sent at this time (milliseconds) when its content begins
// later; earlier content is not moved.
inline constexpr uint32_t QVR_FIRST_SEND_TIME = 650;

// The recorder's header keeps these fields at fixed offsets: the channel's stream number,
// the video FourCC, the video codec entry's FourCC and the recorder's settings (650-660),
// with the room for the audio offset table from 661. A header object shorter than this
// does not have the recorder's layout.
inline constexpr uint64_t QVR_STREAM_NUMBER_OFFSET = 252;
inline constexpr uint64_t QVR_FOURCC_OFFSET = 285;
inline constexpr uint64_t QVR_CODEC_FOURCC_OFFSET = 617;
inline constexpr uint64_t QVR_SETTINGS_OFFSET = 650;
inline constexpr uint64_t QVR_AUDIO_OFFSETS_OFFSET = 661;
inline constexpr uint64_t QVR_MIN_FIXED_HEADER_SIZE = 662;

// A run of bytes of a media object.
struct QvrSpan {
    const uint8_t* bytes;
    uint32_t size;
};

// One media object to be placed into an output.
struct QvrOutPayload {
    uint8_t stream_number;
    uint8_t key_frame;
    uint8_t media_object_number;
    uint32_t media_object_size; // the whole object as written (VOL header included)
    uint32_t pts;               // milliseconds, preroll removed
    // The object's bytes: `span_count` runs in order, their sizes adding up to
    // `media_object_size`.
    const QvrSpan* spans;
    uint32_t span_count;
    // 1 when the bytes stay valid until the writer is closed (a mapped recording's): they
    // are then written from where they are. Otherwise they are copied at once.
    uint8_t lasting;
};

struct QvrWriter {
    QvrFile* file = nullptr; // opened for writing; `file_size` counts the bytes written so far
    int32_t slot = 0;
    int32_t sync = 0;       // 1: audio/video synchronisation on
    int32_t keep_audio = 0; // 1: this output carries the audio stream
    uint8_t rebased = 0;
    uint32_t rebase_offset = 0; // milliseconds taken off every later time
    // 1 when the caller set the shift for every output of the split alike; the first
    // packet then does not choose one of its own.
    uint8_t shared_time_base = 0;
    uint8_t resolution_code = 0;
    uint64_t packets_written = 0;
    // Big-endian 32-bit file offsets of audio payloads (QVR_AUDIO_OFFSETS_CAPACITY entries),
    // or empty.
    std::vector<uint8_t> audio_offsets;
    uint32_t audio_offset_count = 0;
    uint32_t last_end_time = 0; // milliseconds: the Send Duration of the output
    // Milliseconds of preroll the index counts: the preroll, or less when the recording's
    // presentation times do not reach it (set by the extraction before the index is built).
    uint64_t index_preroll = 0;
    // One entry per written packet: its send time and duration in seconds.
    std::vector<double> send_times;
    std::vector<double> durations;
    QvrPacketPtr out;      // the payload records of the packet under construction
    uint32_t out_used = 0; // bytes its payloads take (headers included)
    // The bytes not yet written, in order from `write_position`: headers, padding and
    // copied bytes in `arena`, lasting payload bytes where they are. They are written
    // many packets at a time, by `writes` while the next batch fills, and before anything
    // is written elsewhere in the file.
    std::vector<struct iovec> pending;
    uint64_t pending_bytes = 0;
    uint32_t packet_first = 0;  // the pending entry of the packet header under construction
    std::vector<uint8_t> arena; // its size is fixed: pending entries point into it
    uint64_t arena_used = 0;
    uint64_t write_position = 0; // where the pending bytes go: past every batch handed over
    // The thread that writes full batches; none when it could not be started: the batches
    // are then written at once.
    std::unique_ptr<QvrWriteThread> writes;
    // This output's copy of the recording's header and data object header, as written
    // (header object size + 50 bytes); the WAV header for slot 0. Empty before it begins.
    std::vector<uint8_t> header;
    int32_t failed = 0; // 1 once a write, seek or close of this output failed
    // What was put into the output, for the caller's report.
    uint64_t video_objects = 0;
    uint64_t audio_objects = 0;
    uint64_t audio_bytes = 0;
    // WAV only: the format written into its header.
    uint16_t wav_block_align = 0;
    uint16_t wav_samples_per_block = 0;
    uint32_t wav_samples_per_second = 0;
};

// A writer around `file` (which it owns from now on) taking over the recording's fields;
// none when an allocation fails (the file is closed then). Closed by qvr_writer_close.
QvrWriter* qvr_writer_create(QvrFile* file, const QvrFile* recording, int32_t slot, int32_t sync,
                             int32_t keep_audio);
// Closes the output: 0, or QVR_ERROR_FAIL_WRITE_FILE when its last pending bytes could not
// be written. Stops its write thread and frees the writer. Accepts none.
int32_t qvr_writer_close(QvrWriter* writer);

// Waits until the batches handed to the output's write thread are written: 0, or
// QVR_ERROR_FAIL_WRITE_FILE (the output failed) when one could not be.
int32_t qvr_writer_settle(QvrWriter* writer);

// A writer owned by its holder; one that is let go of unclosed is closed (its result lost:
// a caller that needs it calls qvr_writer_close on the released writer).
struct QvrWriterClose {
    void operator()(QvrWriter* writer) const { qvr_writer_close(writer); }
};
using QvrWriterPtr = std::unique_ptr<QvrWriter, QvrWriterClose>;

// Every time written into the output from now on is `shift_ms` earlier (0: unshifted),
// the same shift for every output of one split, so that they keep their times relative to
// each other as recorded.
void qvr_writer_set_time_shift(QvrWriter* writer, uint32_t shift_ms);

// The resolution code of a picture size (352 x 288 gives 4; an unknown size 2).
uint8_t qvr_resolution_code(uint32_t width, uint32_t height);

// Copies `size` bytes of the recording's header and data object header into `out`,
// without the audio stream properties object at `spo_position` (`spo_size` bytes) when
// `spo_size` is not 0, adjusting the header object's size and object count. Returns the
// bytes written to `out`, or a negative code when the object is not inside the header.
int64_t qvr_cut_audio_spo(const uint8_t* header, uint64_t size, uint64_t spo_position,
                          uint64_t spo_size, uint8_t* out);

// Takes the header copy (cutting the audio stream properties object unless the writer
// keeps the audio) and writes it as a placeholder at offset 0.
int32_t qvr_writer_begin_video(QvrWriter* writer, const uint8_t* header_bytes, uint64_t size,
                               uint64_t spo_position, uint64_t spo_size);

// Places one whole media object into the output by the packing rule: appended to the packet
// under construction while it fits, else split into pieces, the first filling the packet,
// the middle ones each in a packet of its own, the last starting the next packet. Finished
// packets are written later, a batch at a time; a failure shows in a later call.
int32_t qvr_writer_place(QvrWriter* writer, const QvrOutPayload& payload);

// Completes and writes the packet under construction. Returns the payloads written (0 for
// an empty packet), QVR_ERROR_OUTOFMEM when the time arrays cannot grow, or
// QVR_ERROR_FAIL_WRITE_FILE. The WAV writer (slot 0) writes its packet's first payload
// data: the WAV data.
int32_t qvr_flush_packet(QvrWriter* writer);

// Patches this output's header copy as the finished file needs it and writes it again at
// offset 0; for slot 0 patches and rewrites the WAV header. `spo_position` and `spo_size`
// place the audio stream properties object of the recording's header.
int32_t qvr_finish_header(int32_t slot, QvrWriter* writer, uint64_t spo_position,
                          uint64_t spo_size);

// The index object of a finished video output.
int32_t qvr_build_index(const QvrWriter* writer, std::vector<uint8_t>* bytes);
// Writes the index object at the end of the data object.
int32_t qvr_write_index(QvrWriter* writer, const uint8_t* bytes, uint64_t size);

// The byte rate at which ADPCM blocks of `block_align` bytes, each of `samples_per_block`
// samples, play at `samples_per_second`: what the WAV header states (readers take it for
// the length and for seeking). 0 when `samples_per_block` is 0.
uint32_t qvr_adpcm_byte_rate(uint32_t samples_per_second, uint32_t block_align,
                             uint32_t samples_per_block);

// WAV output: writes the 90-byte header from the recording's audio format.
int32_t qvr_writer_begin_wav(QvrWriter* writer, const QvrAudioFormat* format);
// Appends `size` bytes of audio data to the WAV file.
int32_t qvr_writer_append_wav(QvrWriter* writer, const uint8_t* data, uint64_t size);
