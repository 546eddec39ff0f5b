// Layout of the main dialog on every resize: the bottom strip keeps its distance to the
// bottom edge, the video area fills the rest, and the four panes split it in halves.
#include "app/dialog_geometry.h"
#include "app/main_dialog.h"

#include "engine/dxgraph.h"
#include "resources/resource_ids.h"
#include "ui/window.h"

RECT ControlRect(HWND dialog, int id) {
    RECT rect{};
    const HWND control = GetDlgItem(dialog, id);
    if (!control || !GetWindowRect(control, &rect)) {
        return RECT{};
    }
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    MapWindowPoints(nullptr, dialog, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CPelvorMediaPlayerDlg::OnSize(UINT type, int cx, int cy) {
    const HWND self = GetSafeHwnd();
    if (type == SIZE_MINIMIZED || !m_running) {
        return;
    }
    const auto move = [self](int id, int x, int y, int w, int h) {
        if (const HWND control = GetDlgItem(self, id)) {
            MoveWindow(control, x, y, w, h, TRUE);
        }
    };

    const int oldHeight = Height(m_lastClientRect);
    RECT bar{};
    for (int id = IDC_LOAD; id <= IDC_ROTATE_LEFT; ++id) {
        if (!GetDlgItem(self, id)) {
            continue;
        }
        const RECT r = ControlRect(self, id);
        const int top = cy - (oldHeight - r.bottom) - Height(r);
        move(id, r.left, top, Width(r), Height(r));
        if (id == IDC_SEEK_BAR) {
            bar = ControlRect(self, id);
        }
    }

    const RECT area = ControlRect(self, IDC_VIDEO_AREA);
    const int areaWidth = cx - m_frameLeft - area.left;
    const int areaHeight = bar.top - m_frameGap - area.top;
    move(IDC_VIDEO_AREA, area.left, area.top, areaWidth, areaHeight);

    const int w = static_cast<int>(areaWidth * 0.5 + 0.5);
    const int h = static_cast<int>(areaHeight * 0.5 + 0.5);
    const RECT first = ControlRect(self, IDC_CHANNEL1_PANE);
    move(IDC_CHANNEL1_PANE, first.left, first.top, w, h);
    const RECT pane1 = ControlRect(self, IDC_CHANNEL1_PANE);
    const RECT second = ControlRect(self, IDC_CHANNEL2_PANE);
    move(IDC_CHANNEL2_PANE, pane1.right, second.top, w, h);
    const RECT third = ControlRect(self, IDC_CHANNEL3_PANE);
    move(IDC_CHANNEL3_PANE, third.left, pane1.bottom, w, h);
    const RECT pane2 = ControlRect(self, IDC_CHANNEL2_PANE);
    const RECT pane3 = ControlRect(self, IDC_CHANNEL3_PANE);
    move(IDC_CHANNEL4_PANE, pane3.right, pane2.bottom, w, h);
    const RECT pane4 = ControlRect(self, IDC_CHANNEL4_PANE);

    const RECT label2 = ControlRect(self, IDC_CHANNEL2_NUMBER);
    move(IDC_CHANNEL2_NUMBER, pane2.right, pane2.top, Width(label2), Height(label2));
    const RECT label3 = ControlRect(self, IDC_CHANNEL3_NUMBER);
    move(IDC_CHANNEL3_NUMBER, pane3.left - Width(label3), pane3.top, Width(label3), Height(label3));
    const RECT label4 = ControlRect(self, IDC_CHANNEL4_NUMBER);
    move(IDC_CHANNEL4_NUMBER, pane4.right, pane4.top, Width(label4), Height(label4));

    if (m_currentEntry != -1) {
        FitVideoWindows();
    }
    GetClientRect(self, &m_lastClientRect);
    InvalidateRect(self, nullptr, TRUE);
}

void CPelvorMediaPlayerDlg::FitVideoWindows() {
    const HWND self = GetSafeHwnd();
    const bool single = CountCheckedChannels() == 1;
    ForEachShownGraph([&](int channel, int, CDXGraph* graph) {
        UpdateData(FALSE);
        const int target = single ? IDC_VIDEO_AREA : IDC_CHANNEL1_PANE + channel - 1;
        graph->SetDisplayWindow(GetDlgItem(self, target));
    });
}
