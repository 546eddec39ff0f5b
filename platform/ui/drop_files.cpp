/*
 * Keeps the paths and the point of each file drop in a table, under handles made from a counter.
 * The event translation creates an entry, sends WM_DROPFILES with its handle and frees it when the
 * message returns; in between, the handler reads it through the query functions. A handle that is
 * no longer in the table finds nothing, so late queries answer 0 or FALSE.
 */
#include "platform/ui/window_internal.h"

#include <cstring>
#include <unordered_map>

namespace ui::detail {
namespace {

struct Drop {
    std::vector<std::string> paths;
    POINT point;
};

// GUI thread only; handles are never reused.
std::unordered_map<HDROP, Drop> g_drops;
uintptr_t g_nextDrop = 0x20000;

// The pointer stays valid until this drop is freed; adding or erasing other drops does not move
// it.
const Drop* FindDrop(HDROP drop) {
    if (!OnGuiThread()) {
        return nullptr;
    }
    auto it = g_drops.find(drop);
    return it == g_drops.end() ? nullptr : &it->second;
}

} // namespace

HDROP CreateDrop(std::vector<std::string> paths, POINT point) {
    const HDROP handle = reinterpret_cast<HDROP>(g_nextDrop);
    g_nextDrop += 4;
    g_drops.emplace(handle, Drop{std::move(paths), point});
    return handle;
}

// Erasing an unknown handle does nothing, so a DragFinish in the handler and the release after the
// message can both run.
void FreeDrop(HDROP drop) {
    g_drops.erase(drop);
}

} // namespace ui::detail

using namespace ui::detail;

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    WindowRecord* record = Find(hwnd);
    if (!record) {
        return;
    }
    // Kept in the record as well as on the widget, because the translation of drop events checks
    // the record.
    record->acceptFiles = accept != FALSE;
    if (record->widget) {
        record->widget->setAcceptDrops(record->acceptFiles);
    }
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    const Drop* found = FindDrop(drop);
    if (!found) {
        return 0;
    }
    if (index == 0xFFFFFFFFu) {
        return static_cast<UINT>(found->paths.size());
    }
    if (index >= found->paths.size()) {
        return 0;
    }
    const std::string& path = found->paths[index];
    if (!buffer) {
        return static_cast<UINT>(path.size());
    }
    if (size == 0) {
        return 0;
    }
    // Leaves room for the terminator: a 10-byte path with size 5 copies 4 bytes plus the zero and
    // answers 4.
    const size_t copied = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    return static_cast<UINT>(copied);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    const Drop* found = FindDrop(drop);
    if (!found || !point) {
        return FALSE;
    }
    *point = found->point;
    return TRUE;
}

void DragFinish(HDROP drop) {
    if (OnGuiThread()) {
        FreeDrop(drop);
    }
}
