// Snapshot commands: a picture of every checked channel into the user's pictures folder
// (Quenlo/ in it), written from the next frame that channel's graph decodes; the user is
// told where.
#include "player/app/main_dialog.h"

#include "platform/media/wide_string.h"
#include "platform/ui/message_box.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

#include <filesystem>
#include <string>

void CPelvorMediaPlayerDlg::OnSnapshot(bool jpeg) {
    std::string names;
    int count = 0;
    std::error_code error;
    std::filesystem::create_directories(m_picturePath, error);
    const std::wstring folder = media::Utf8ToWide(m_picturePath);
    m_playback.ForEachShownGraph([&](int channel, int, CDXGraph* graph) {
        const std::wstring path = m_snapshotNames.Next(folder, channel, jpeg);
        if (jpeg) {
            graph->RequestJpegSnapshot(path);
        } else {
            graph->RequestBmpSnapshot(path);
        }
        const std::string narrow = media::WideToUtf8(path);
        names += "\n" + narrow.substr(narrow.find_last_of('/') + 1);
        ++count;
    });
    if (count == 0) {
        return;
    }
    const std::string text = std::string(count == 1 ? "Snapshot" : "Snapshots") + " saved in " +
                             m_picturePath + ":" + names;
    MessageBox(GetSafeHwnd(), text.c_str(), resources::LoadPlayerString(IDS_APP_TITLE),
               MB_OK | MB_ICONINFORMATION);
}
