// Filters that the platform serves itself (sources, decoders, renderers, the sample
// grabber ...). Each is creatable through CoCreateInstance and carries the mapper data
// (merit, pins and their media types) that the graph's Connect and Render use to choose
// intermediate filters and renderers, beside the entries of the registry's filter mapper.
#pragma once

#include "platform/com/runtime.h"
#include "platform/media/filter_mapper.h"

#include <vector>

namespace media {

struct BuiltinFilter {
    RegisteredFilter entry; // clsid, name, merit, pins
    com::BuiltinFactory factory;
};

// Registers (or replaces, by CLSID) a built-in filter, also as a built-in class.
void RegisterBuiltinFilter(BuiltinFilter filter);

// The built-in filters' mapper data, in registration order.
std::vector<RegisteredFilter> ListBuiltinFilters();

// Every filter the graph may choose from, the built-in filters and the registry's entries
// of the legacy filter category, highest merit first; at equal merit built-in ones first.
std::vector<RegisteredFilter> ListCandidateFilters();

} // namespace media
