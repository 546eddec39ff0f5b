/*
 * Tries a stamped name and then numbered variants until neither the caller's check nor the disk
 * claims one. No file is created, so the name is free only at the moment of the test.
 */
#include "player/engine/stamped_names.h"

#include "platform/media/wide_string.h"

#include <filesystem>
#include <system_error>

namespace {

bool Exists(const std::wstring& path) {
    std::error_code error;
    // The error_code overload returns false when the query fails, so a failure counts as free
    // instead of throwing.
    return std::filesystem::exists(std::filesystem::path(media::WideToUtf8(path)), error);
}

} // namespace

std::wstring FreeStampedName(const std::wstring& folder, const std::wstring& stamp,
                             const std::wstring& extension,
                             const std::function<bool(const std::wstring&)>& taken) {
    const std::wstring base = folder + stamp;
    std::wstring name = base + extension;
    for (int n = 2; (taken && taken(name)) || Exists(name); ++n) {
        name = base + L"-" + std::to_wstring(n) + extension;
    }
    return name;
}
