// Guards read-only file maps against the file shrinking or failing under them. Touching a
// page that the file no longer backs (truncated, or an I/O error) raises SIGBUS; inside a
// guarded map the handler puts a page of zeros in its place and marks the map as
// faulted, so the access completes and the reader, which checks the mark after every read
// through the map, reports a read error instead of the process dying.
//
// The handler is installed once, for the whole process, when the first map is guarded;
// a SIGBUS outside every guarded map goes on to the disposition that was there before.
// A guard is added, checked and removed by the thread that reads through its map.
#pragma once

#include <cstddef>

struct QvrMapGuard;

// Guards the map [bytes, bytes + size). None when the handler cannot be installed or
// every guard slot is taken: read the file with read() then.
QvrMapGuard* qvr_map_guard_add(const void* bytes, size_t size);

// Stops guarding; call before the map is unmapped. Accepts none.
void qvr_map_guard_remove(QvrMapGuard* guard);

// True once a page of the map could not be read from the file (it reads as zeros since).
bool qvr_map_guard_faulted(const QvrMapGuard* guard);
