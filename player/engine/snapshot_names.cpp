#include "engine/snapshot_names.h"

#include "media/wide_string.h"
#include "system/local_time.h"

#include <filesystem>
#include <system_error>

namespace {

bool Exists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(media::WideToUtf8(path)), error);
}

} // namespace

std::wstring CSnapshotNamer::Next(const std::wstring& picFolder, bool jpeg) {
    return Next(picFolder, jpeg, std::time(nullptr));
}

std::wstring CSnapshotNamer::Next(const std::wstring& picFolder, bool jpeg, std::time_t when) {
    const std::wstring stamp = media::Utf8ToWide(sys::LocalTimeStamp(when));
    if (stamp != m_stamp) {
        // Names of another second cannot clash with this one's.
        m_stamp = stamp;
        m_handedOut.clear();
    }
    const std::wstring extension = jpeg ? L".jpg" : L".bmp";
    const std::wstring base = picFolder + stamp;
    std::wstring name = base + extension;
    for (int n = 2; m_handedOut.count(name) > 0 || Exists(name); ++n) {
        name = base + L"-" + std::to_wstring(n) + extension;
    }
    m_handedOut.insert(name);
    return name;
}
