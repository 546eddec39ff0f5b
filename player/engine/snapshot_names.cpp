/*
 * Builds a name from the time stamp and channel and has FreeStampedName find a variant that is
 * still free. The names given out are remembered for one stamp only, so the set stays small.
 */
#include "player/engine/snapshot_names.h"

#include "platform/media/wide_string.h"
#include "platform/system/local_time.h"
#include "player/engine/stamped_names.h"

std::wstring CSnapshotNamer::Next(const std::wstring& picFolder, int channel, bool jpeg) {
    return Next(picFolder, channel, jpeg, std::time(nullptr));
}

std::wstring CSnapshotNamer::Next(const std::wstring& picFolder, int channel, bool jpeg,
                                  std::time_t when) {
    const std::wstring stamp = media::Utf8ToWide(sys::LocalTimeStamp(when));
    if (stamp != m_stamp) {
        // Names of another second cannot clash with this one's.
        m_stamp = stamp;
        m_handedOut.clear();
    }
    const std::wstring stem = channel > 0 ? stamp + L"_ch" + std::to_wstring(channel) : stamp;
    const std::wstring name =
        FreeStampedName(picFolder, stem, jpeg ? L".jpg" : L".bmp",
                        [this](const std::wstring& n) { return m_handedOut.count(n) > 0; });
    // Remembered at once, because the picture may not be on disk yet when the next name is asked
    // for.
    m_handedOut.insert(name);
    return name;
}
