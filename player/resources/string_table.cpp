/*
 * Looks a text up by scanning a constant table from the start; the result points at a string
 * literal, so callers must not free it.
 */
#include "player/resources/string_table.h"

#include "player/resources/resource_ids.h"

namespace resources {
namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    {IDS_APP_TITLE, "Quenlo"},
};

} // namespace

const char* LoadPlayerString(unsigned id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

} // namespace resources
