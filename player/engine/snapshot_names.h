// Names of snapshot pictures: the picture folder, then the local time stamp
// (YYYYMMDDhhmmss), "_ch" and the channel (when one is given), then ".jpg" or ".bmp".
// A name this namer has handed out before, or
// that names an existing file, gets "-2", "-3", ... before the extension, so that two
// snapshots taken in the same second (two channels of one command) both survive.
#pragma once

#include <ctime>
#include <set>
#include <string>

class CSnapshotNamer {
public:
    // `picFolder` ends with '/'; `channel` 1..4, or 0 for a name without one.
    std::wstring Next(const std::wstring& picFolder, int channel, bool jpeg);
    // The same for the local time `when`.
    std::wstring Next(const std::wstring& picFolder, int channel, bool jpeg, std::time_t when);

private:
    std::wstring m_stamp;               // the second of the names below
    std::set<std::wstring> m_handedOut; // names of that second
};
