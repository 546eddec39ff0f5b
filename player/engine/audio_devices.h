// The machine's audio output devices as renderer filters, and moving a recording's
// sound onto one of them.
#pragma once

#include "platform/media/com_ptr.h"
#include "platform/media/interfaces.h"
#include "platform/ui/window_types.h"
#include "player/engine/dxgraph.h"

#include <string>
#include <vector>

// Appends the usable audio renderers of the system's audio renderer category to
// `devices`, in enumeration order, and (when `names` is given) each one's friendly name
// as the device reports it, at the same index. Entries whose name begins with "DEFAULT"
// or "DIRECT" (letter case ignored) are left out: they stand for the default output and
// for other paths to the same outputs. A device whose properties cannot be read is
// skipped; one whose filter cannot be made ends the list.
void EnumerateAudioRenderers(std::vector<media::ComPtr<IBaseFilter>>* devices,
                             std::vector<std::wstring>* names);

// Rebuilds the recording's audio graph on `device` (lent, not owned; null: the default
// renderer) from the graph's own file, then pauses every channel graph in `slotGraphs`
// (null entries are empty slots) and the audio graph, and seeks the audio graph to the
// position of the first slot's graph (0 when that slot is empty). The audio graph's
// volume is carried over to the new renderer. When the new graph cannot be created the
// audio graph stays empty; when the file cannot be opened in it, it has no chain.
void ChooseAudioDevice(CDXGraph* audioGraph, CDXGraph* const slotGraphs[4], IBaseFilter* device,
                       HWND dialog);
