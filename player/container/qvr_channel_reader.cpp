#include "player/container/qvr_channel_reader.h"

#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_mapped_stream.h"
#include "player/container/qvr_object_stream.h"
#include "player/container/qvr_recording.h"

#include <algorithm>
#include <deque>
#include <new>

namespace {

constexpr int32_t kSoundTrack = 0;
// An object presented at or before a time lies in a packet sent at most the preroll, and
// the recorder's clock slack, after it (the bound of the start scan, for the same reason).
constexpr uint64_t kSendSlackMs = 5000;
// Packets surveyed first when stepping back from a seek's place; doubled each step.
constexpr uint64_t kFirstWindow = 32;

} // namespace

struct QvrChannelReader::State : QvrObjectSink {
    int32_t take(const QvrMediaObject& object) override {
        if ((want & (1u << object.slot)) == 0) {
            return 0;
        }
        QvrChannelObject out;
        out.slot = object.slot;
        out.sound = object.stream == 1;
        out.key = out.sound || object.key != 0;
        const uint32_t shift = objects->shift_ms();
        out.pts_ms = object.pts > shift ? object.pts - shift : 0;
        try {
            out.data.reserve(object.size);
            for (uint32_t i = 0; i < object.span_count; ++i) {
                out.data.insert(out.data.end(), object.spans[i].bytes,
                                object.spans[i].bytes + object.spans[i].size);
            }
            queue.push_back(std::move(out));
        } catch (const std::bad_alloc&) {
            return QVR_ERROR_OUTOFMEM;
        }
        return 0;
    }

    void note_starts() {
        for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
            const int64_t first = objects->first_ms(slot);
            if (layout.present[slot] && first >= 0) {
                layout.start_seconds[slot] =
                    static_cast<double>(first - objects->shift_ms()) / 1000.0;
            }
        }
    }
    // The tracks whose objects the wanted slots receive: bit 0 the sound, 1-4 the pictures.
    uint32_t wanted_tracks() const {
        uint32_t tracks = 0;
        for (int32_t slot = 1; slot < QVR_SLOT_COUNT; ++slot) {
            if (layout.present[slot] && (want & (1u << slot)) != 0) {
                tracks |= 1u << slot;
            }
        }
        if (layout.sound_slot >= 0 && (want & (1u << layout.sound_slot)) != 0) {
            tracks |= 1u;
        }
        return tracks;
    }
    int32_t last_pts(uint64_t* pts);
    int32_t first_packet_sent_after(uint64_t time, uint64_t* index);
    int32_t seek(uint32_t pts_ms);
    int32_t next(QvrChannelObject* object);

    QvrFilePtr file; // outlives the object stream over it
    QvrOutputPlan plan;
    std::unique_ptr<QvrObjectStream> objects;
    QvrChannelLayout layout;
    uint32_t want = (1u << QVR_SLOT_COUNT) - 1;
    std::deque<QvrChannelObject> queue;
    bool ended = false;
    int32_t error = 0;         // where reading stopped
    bool starts_known = false; // every track's start was looked for to the end
    bool have_last = false;
    uint64_t last = 0; // the latest presentation time in the recording, unshifted
};

// The latest presentation time of the recording's last packets.
int32_t QvrChannelReader::State::last_pts(uint64_t* pts) {
    if (!have_last) {
        const uint64_t count = file->data_packets_count;
        uint64_t latest = 0;
        for (uint64_t window = kFirstWindow; !have_last; window *= 2) {
            const uint64_t from = count > window ? count - window : 0;
            objects->survey(from, count, [&](const QvrMediaObject& o) {
                if (o.slot >= 0) {
                    latest = std::max<uint64_t>(latest, o.pts);
                    have_last = true;
                }
            });
            if (from == 0) {
                break;
            }
        }
        have_last = true;
        last = latest;
    }
    *pts = last;
    return 0;
}

// The first packet whose send time is past `time`, by its headers alone (packets are in
// send order).
int32_t QvrChannelReader::State::first_packet_sent_after(uint64_t time, uint64_t* index) {
    uint64_t lo = 0;
    uint64_t hi = file->data_packets_count;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        uint32_t sent = 0;
        if (int32_t result = objects->send_time(mid, &sent); result < 0) {
            return result;
        }
        if (sent > time) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    *index = lo;
    return 0;
}

int32_t QvrChannelReader::State::seek(uint32_t pts_ms) {
    queue.clear();
    error = 0;
    ended = false;
    const uint32_t tracks = wanted_tracks();
    uint32_t unknown = 0;
    for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
        if ((tracks & (1u << track)) != 0 && objects->first_at(track) == QVR_PLACE_NONE) {
            unknown |= 1u << track;
        }
    }
    // A track that did not begin within the start scan's bound: found once, further on.
    if (unknown != 0 && !starts_known) {
        if (int32_t result = objects->scan_until_started(unknown); result < 0) {
            return result;
        }
        starts_known = true;
        note_starts();
    }
    const uint64_t target = static_cast<uint64_t>(pts_ms) + objects->shift_ms();
    QvrObjectPlace resume_at[QVR_SLOT_COUNT];
    bool fresh[QVR_SLOT_COUNT] = {};
    bool pending[QVR_SLOT_COUNT] = {};
    uint64_t latest = 0;
    last_pts(&latest);
    bool any = false;
    for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
        resume_at[track] = QVR_PLACE_NONE;
        if ((tracks & (1u << track)) == 0 || objects->first_at(track) == QVR_PLACE_NONE ||
            target > latest) {
            continue;
        }
        any = true;
        resume_at[track] = objects->first_at(track);
        fresh[track] = true;
        // Before its start a track starts at its start.
        pending[track] = static_cast<uint64_t>(objects->first_ms(track)) <= target;
    }
    uint64_t top = 0;
    if (int32_t result = first_packet_sent_after(target + file->preroll + kSendSlackMs, &top);
        result < 0) {
        return result;
    }
    // Back from there, window by window, until every track has its latest start at or
    // before the target: a key frame for a channel, any object for the sound.
    QvrObjectPlace found[QVR_SLOT_COUNT];
    for (uint64_t window = kFirstWindow;
         std::any_of(pending, pending + QVR_SLOT_COUNT, [](bool p) { return p; }); window *= 2) {
        const uint64_t from = top > window ? top - window : 0;
        std::fill(found, found + QVR_SLOT_COUNT, QVR_PLACE_NONE);
        objects->survey(from, top, [&](const QvrMediaObject& o) {
            const int32_t track = o.stream == 1 ? kSoundTrack : o.slot;
            if (o.slot < 0 || !pending[track] || o.at < objects->first_at(track) ||
                o.pts > target || (track != kSoundTrack && o.key == 0)) {
                return;
            }
            found[track] = o.at;
        });
        for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
            if (!pending[track]) {
                continue;
            }
            if (found[track] != QVR_PLACE_NONE) {
                resume_at[track] = found[track];
                fresh[track] = found[track] == objects->first_at(track);
                pending[track] = false;
            } else if (from <= qvr_place_packet(objects->first_at(track))) {
                pending[track] = false; // its start, the only one at or before the target
            }
        }
        top = from;
    }
    uint64_t landing = file->data_packets_count;
    for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
        if (resume_at[track] != QVR_PLACE_NONE) {
            landing = std::min(landing, qvr_place_packet(resume_at[track]));
        }
    }
    if (!any) {
        landing = file->data_packets_count; // past the end, or nothing wanted to give
    }
    if (int32_t result = objects->position(landing); result < 0) {
        error = result;
        return result;
    }
    for (int32_t track = 0; track < QVR_SLOT_COUNT; ++track) {
        objects->resume(track, resume_at[track], fresh[track]);
    }
    return 0;
}

int32_t QvrChannelReader::State::next(QvrChannelObject* object) {
    while (queue.empty()) {
        if (error < 0) {
            return error;
        }
        if (ended) {
            return 0;
        }
        const int32_t got = objects->read_packet();
        if (got == 0) {
            // A recording that shrank or failed while it was read gave zeros for the bytes
            // it no longer had.
            error = qvr_stream_status(&file->stream, true);
            ended = error >= 0;
            continue;
        }
        error = got < 0 ? got : objects->dispatch();
        if (error < 0) {
            if (const int32_t status = qvr_stream_status(&file->stream, true); status < 0) {
                error = status;
            }
        }
        note_starts();
    }
    *object = std::move(queue.front());
    queue.pop_front();
    return 1;
}

QvrChannelReader::QvrChannelReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

QvrChannelReader::~QvrChannelReader() = default;

int32_t QvrChannelReader::open(const char* path, int32_t sync,
                               std::unique_ptr<QvrChannelReader>* reader) {
    if (reader == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    reader->reset();
    auto state = std::make_unique<State>();
    QvrFile* opened = nullptr;
    const int32_t result = qvr_open_recording(path, &opened);
    state->file.reset(opened);
    if (result != 1) {
        return result;
    }
    if (sync == QVR_SYNC_FROM_SETTING) {
        sync = qvr_read_sync_setting() ? QVR_SYNC_ON : QVR_SYNC_OFF;
    }
    sync = sync == QVR_SYNC_ON ? 1 : 0;
    if (int32_t planned = qvr_plan_outputs(state->file.get(), sync, &state->plan); planned < 0) {
        return planned;
    }
    state->objects = std::make_unique<QvrObjectStream>(state->file.get(), state->plan, state.get());
    if (int32_t scanned = state->objects->scan_start_times(); scanned < 0) {
        return scanned;
    }
    QvrChannelLayout& layout = state->layout;
    layout.sync = sync;
    layout.sound_slot = state->plan.audio_slot;
    layout.shift_ms = state->objects->shift_ms();
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        layout.present[slot] = state->plan.outputs[slot];
    }
    state->note_starts();
    reader->reset(new QvrChannelReader(std::move(state)));
    return 1;
}

const QvrChannelLayout& QvrChannelReader::layout() const {
    return state_->layout;
}

const QvrFile* QvrChannelReader::file() const {
    return state_->file.get();
}

const uint8_t* QvrChannelReader::vol_header() const {
    return state_->plan.vol;
}

void QvrChannelReader::want(uint32_t slot_mask) {
    state_->want = slot_mask;
}

int32_t QvrChannelReader::seek(uint32_t pts_ms) {
    return state_->seek(pts_ms);
}

int32_t QvrChannelReader::next(QvrChannelObject* object) {
    if (object == nullptr) {
        return QVR_ERROR_INTERNAL;
    }
    return state_->next(object);
}
