/*
 * Keeps one process-wide list of filter descriptions, one per CLSID, while the factories go to the
 * COM runtime. Listing hands out copies, so callers may sort or change them without the lock. The
 * candidate list starts from such a copy, appends registry entries and orders the result by merit.
 */
#include "platform/media/builtin_filters.h"

#include <algorithm>
#include <mutex>

namespace media {
namespace {

std::mutex g_mutex;
std::vector<RegisteredFilter>& Entries() {
    static std::vector<RegisteredFilter> entries;
    return entries;
}

} // namespace

void RegisterBuiltinFilter(BuiltinFilter filter) {
    com::RegisterBuiltinClass(filter.entry.clsid, std::move(filter.factory));
    std::lock_guard lock(g_mutex);
    auto& entries = Entries();
    auto same = std::find_if(entries.begin(), entries.end(), [&](const RegisteredFilter& e) {
        return e.clsid == filter.entry.clsid;
    });
    if (same != entries.end())
        *same = std::move(filter.entry);
    else
        entries.push_back(std::move(filter.entry));
}

std::vector<RegisteredFilter> ListBuiltinFilters() {
    std::lock_guard lock(g_mutex);
    return Entries();
}

std::vector<RegisteredFilter> ListCandidateFilters() {
    std::vector<RegisteredFilter> all = ListBuiltinFilters();
    const size_t builtinCount = all.size();
    for (auto& entry : ListRegisteredFilters(CLSID_LegacyAmFilterCategory)) {
        // Only the built-in part is searched, so two registry entries that share a CLSID both
        // stay.
        const bool known =
            std::any_of(all.begin(), all.begin() + static_cast<long>(builtinCount),
                        [&](const RegisteredFilter& b) { return b.clsid == entry.clsid; });
        if (!known)
            all.push_back(std::move(entry));
    }
    // Built-in entries were put in first, and a stable sort keeps them there at equal merit.
    std::stable_sort(
        all.begin(), all.end(),
        [](const RegisteredFilter& a, const RegisteredFilter& b) { return a.merit > b.merit; });
    return all;
}

} // namespace media
