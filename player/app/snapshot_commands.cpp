// Snapshot commands: a picture of every checked channel into the Pic folder, written
// from the next frame that channel's graph decodes.
#include "app/main_dialog.h"

#include "engine/dxgraph.h"
#include "media/wide_string.h"

void CPelvorMediaPlayerDlg::OnSnapshot(bool jpeg) {
    const std::wstring folder = media::Utf8ToWide(m_picturePath);
    ForEachShownGraph([&](int, int, CDXGraph* graph) {
        const std::wstring path = m_snapshotNames.Next(folder, jpeg);
        if (jpeg) {
            graph->RequestJpegSnapshot(path);
        } else {
            graph->RequestBmpSnapshot(path);
        }
    });
}
