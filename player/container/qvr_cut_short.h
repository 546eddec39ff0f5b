// Recordings cut short: a power loss leaves the recorder's file without its last bytes,
// while the header still announces every packet. Such a recording is read up to its last
// whole packet, as if that were its end, and the loss is told once by whoever shows it.
#pragma once

#include "player/container/qvr_file.h"

#include <cstddef>
#include <cstdint>

// Called by the open once the header was read, the file positioned at its first packet:
// when the file holds fewer whole packets than the header announces, the recording's
// packet count becomes those it holds, and what was lost is kept for qvr_cut_short_text.
// The file is positioned at its first packet again.
void qvr_read_up_to_the_last_whole_packet(QvrFile* file);

// True for a recording that ends early; `readable_ms` is then the latest presentation time
// in its last whole packet and `declared_ms` the duration its header announces (either may
// be 0 when unknown), both without the preroll.
bool qvr_cut_short(const QvrFile* file, uint64_t* readable_ms, uint64_t* declared_ms);

// "The recording ends early; 12:34 of 15:00 could be read." for a recording that ends
// early (into `out`, `size` bytes with the terminating zero); false, `out` untouched,
// for one that does not.
bool qvr_cut_short_text(const QvrFile* file, char* out, size_t size);
