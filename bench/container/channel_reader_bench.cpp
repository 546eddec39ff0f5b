// Opening a channel reader on a small and a large recording (their times as a ratio: the
// open must not grow with the recording), seeking into the large one at 10 random places
// (each seek timed until every channel and the sound handed out its first object there,
// every one checked: a key frame at or before the place), and, as the peer, reading the
// large recording through from its start to the first place.
// With a fourth recording, one whose last channel has its first key frame ten minutes in:
// its open, against reading on to that key frame (what a start scan waiting for every
// channel would do).
// Usage: channel_reader_bench SMALL.qvr LARGE.qvr ROUNDS [LATE.qvr]
#include "bench/lib/run_series.h"
#include "player/container/qvr_channel_reader.h"
#include "player/container/qvr_extract.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::MillisecondsSince;
using bench::Series;

std::unique_ptr<QvrChannelReader> open_reader(const char* path) {
    std::unique_ptr<QvrChannelReader> reader;
    if (QvrChannelReader::open(path, QVR_SYNC_OFF, &reader) != 1) {
        std::fprintf(stderr, "channel reader: cannot open %s\n", path);
        std::exit(1);
    }
    return reader;
}

// The slots that have content.
uint32_t started_slots(const QvrChannelReader& reader) {
    uint32_t slots = 0;
    for (int32_t slot = 0; slot < QVR_SLOT_COUNT; ++slot) {
        if (reader.layout().present[slot] && reader.layout().start_seconds[slot] >= 0) {
            slots |= 1u << slot;
        }
    }
    return slots;
}

// Seeks and reads until every slot of `slots` gave its first object; checks them.
void seek_and_check(QvrChannelReader& reader, uint32_t target, uint32_t slots) {
    if (reader.seek(target) != 0) {
        std::fprintf(stderr, "channel reader: seek to %u ms failed\n", target);
        std::exit(1);
    }
    uint32_t seen = 0;
    QvrChannelObject o;
    while (seen != slots) {
        if (reader.next(&o) != 1) {
            std::fprintf(stderr, "channel reader: nothing after a seek to %u ms\n", target);
            std::exit(1);
        }
        if ((seen & (1u << o.slot)) != 0) {
            continue;
        }
        seen |= 1u << o.slot;
        if (!o.key || o.pts_ms > target) {
            std::fprintf(stderr, "channel reader: slot %d starts at %u ms (%s) for %u ms\n", o.slot,
                         o.pts_ms, o.key ? "key" : "not a key frame", target);
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: channel_reader_bench SMALL.qvr LARGE.qvr ROUNDS [LATE.qvr]\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[3]));
    Series small, large, late;
    for (int r = 0; r < rounds; ++r) {
        for (int which = 0; which < argc - 2; ++which) {
            const char* path = which == 0 ? argv[1] : which == 1 ? argv[2] : argv[4];
            const auto start = Clock::now();
            auto reader = open_reader(path);
            QvrChannelObject o;
            if (reader->next(&o) != 1) {
                std::fprintf(stderr, "channel reader: an empty recording\n");
                return 1;
            }
            (which == 0 ? small : which == 1 ? large : late).Add(MillisecondsSince(start));
        }
    }
    auto reader = open_reader(argv[2]);
    const QvrFile* file = reader->file();
    const double gib = static_cast<double>(file->file_size) / (1u << 30);
    std::printf("open and first object: 1 MB recording %.2f ms (runs %.2f-%.2f), %.1f GiB "
                "recording %.2f ms (runs %.2f-%.2f): ratio large/small %.2f (target <= 2; "
                "noise %.2f-%.2f)\n",
                small.best, small.best, small.worst, gib, large.best, large.best, large.worst,
                large.best / small.best, large.best / small.worst, large.worst / small.best);

    if (argc == 5) {
        // The peer: reading on to that channel's first picture, which a start scan that
        // waited for every channel would do.
        auto waiting = open_reader(argv[4]);
        const auto start = Clock::now();
        QvrChannelObject o;
        int32_t got;
        while ((got = waiting->next(&o)) == 1 && o.slot != 4) {
        }
        const double wait = MillisecondsSince(start);
        if (got != 1) {
            std::fprintf(stderr, "channel reader: the late channel never started\n");
            return 1;
        }
        std::printf("open and first object, a channel's first key frame %.0f s in: %.2f ms "
                    "(runs %.2f-%.2f); reading on to it %.1f ms: ratio %.0f (target >= 10)\n",
                    o.pts_ms / 1000.0, late.best, late.best, late.worst, wait, wait / late.worst);
    }
    const uint32_t slots = started_slots(*reader);
    const uint64_t length_ms = file->play_duration / 10000 - file->preroll;
    std::mt19937 random(7);
    std::uniform_int_distribution<uint64_t> place(length_ms / 20, length_ms - 2000);
    std::vector<uint32_t> targets;
    for (int i = 0; i < 10; ++i) {
        targets.push_back(static_cast<uint32_t>(place(random)));
    }
    Series seeks;
    for (int r = 0; r < rounds; ++r) {
        for (const uint32_t target : targets) {
            const auto start = Clock::now();
            seek_and_check(*reader, target, slots);
            seeks.Add(MillisecondsSince(start));
        }
    }
    // The peer: the same reader reading from the start up to the middle place, as a seek
    // that walked the file would.
    std::vector<uint32_t> sorted = targets;
    std::sort(sorted.begin(), sorted.end());
    const uint32_t first = sorted[sorted.size() / 2];
    const auto start = Clock::now();
    reader->seek(0);
    QvrChannelObject o;
    int32_t got;
    uint64_t bytes = 0;
    while ((got = reader->next(&o)) == 1 && o.pts_ms < first) {
        bytes += o.data.size();
    }
    const double through = MillisecondsSince(start);
    if (got != 1) {
        std::fprintf(stderr, "channel reader: reading through stopped with %d\n", got);
        return 1;
    }
    std::printf("read through: %.0f MB of objects\n", bytes / 1e6);
    std::printf("seek and every channel's first object, 10 places in %.1f GiB, %d rounds: "
                "worst %.2f ms, best %.2f ms; reading through to the middle place (%.0f s "
                "in) %.0f ms: ratio %.0f (target >= 100)\n",
                gib, rounds, seeks.worst, seeks.best, first / 1000.0, through,
                through / seeks.worst);
    return 0;
}
