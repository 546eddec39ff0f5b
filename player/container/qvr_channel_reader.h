// Reading a recording's channels and its sound straight from the recording, object by
// object, without splitting it: each reader has a file object of its own, so that several
// readers of one recording (four channels and the sound) can be open at once.
//
// A reader hands out what the split would write into the outputs it names (the same
// routing, the same key-frame gate, the layer header in front of a channel's first key
// frame, the sound's ADPCM blocks without their markers) on the split's one time line:
// the times an object gets here are the times the split would give it.
#pragma once

#include "player/container/qvr_file.h"
#include "player/container/qvr_writer.h"

#include <cstdint>
#include <memory>
#include <vector>

// One media object of a slot: QVR_WAV_SLOT (0) the sound, 1-4 the channels.
struct QvrChannelObject {
    int32_t slot = -1;
    bool key = false; // video: a key frame; the sound: always
    uint32_t pts_ms = 0; // on the split's time line: milliseconds, preroll and shift removed
    std::vector<uint8_t> data;
    // One of the sound's objects (its ADPCM blocks): in slot 0, or with sync on in the slot
    // of the channel that carries the sound, beside that channel's pictures.
    bool sound = false;
};

// What a reader found when it opened the recording.
struct QvrChannelLayout {
    int32_t sync = 0;        // 1: the sound travels with its channel, as the split would put it
    int32_t sound_slot = -1; // where the sound goes: 0 alone, 1-4 with that channel, -1 none
    bool present[QVR_SLOT_COUNT] = {}; // slots the split would write
    // Where each present slot's content begins on the time line, in seconds, as
    // QvrOutputReport::start_seconds gives it; -1 when it has none. Opening scans only the
    // recording's start (until every output began, or a few seconds past the preroll after
    // the earliest start): a slot that begins later shows its start once `next` or `seek`
    // came across it.
    double start_seconds[QVR_SLOT_COUNT] = {-1, -1, -1, -1, -1};
    uint32_t shift_ms = 0; // as QvrExtractReport::shift_ms
};

class QvrChannelReader {
public:
    // Opens `path` (UTF-8 bytes) with a file object of its own and finds the time line.
    // `sync` as QvrExtractOptions::sync. Returns 1, or the QVR_ERROR_* code that opening
    // or the split would have given for the header.
    static int32_t open(const char* path, int32_t sync, std::unique_ptr<QvrChannelReader>* reader);
    ~QvrChannelReader();
    QvrChannelReader(const QvrChannelReader&) = delete;
    QvrChannelReader& operator=(const QvrChannelReader&) = delete;

    const QvrChannelLayout& layout() const;
    // The recording: its header, stream formats, preroll and durations.
    const QvrFile* file() const;
    // The layer header the split puts in front of a channel's first key frame.
    const uint8_t* vol_header() const; // QVR_VOL_SIZE bytes

    // The slots whose objects `next` hands out (bit n for slot n); others are skipped.
    // All at first. After a seek, a slot wanted only later starts at the next seek.
    void want(uint32_t slot_mask);

    // Positions reading so that every wanted slot restarts at or before `pts_ms`: the
    // wanted channels at a key frame, the sound at an object that begins at or before it.
    // Finds the place from the packets' send times without reading the file through.
    // A slot whose start lies after `pts_ms` starts at its start (as from the beginning,
    // the layer header in front of its first key frame included); past the recording's
    // last object `next` gives the end. The first seek of a reader whose wanted slot did
    // not begin within the start scan looks for its start further on, once.
    // Returns 0 or a QVR_ERROR_* code.
    int32_t seek(uint32_t pts_ms);

    // The next object of a wanted slot, in file order: 1 one was given, 0 the end of the
    // recording, or a QVR_ERROR_* code (the one the split would meet there).
    int32_t next(QvrChannelObject* object);

private:
    struct State;
    explicit QvrChannelReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
