// Layout of the main dialog on every resize: the bottom strip is laid out for the width
// from the bottom edge up (strip_layout.h), the video area fills the rest, and the four
// panes split it in halves.
#include "player/app/dialog_geometry.h"
#include "player/app/main_dialog.h"

#include "platform/ui/window.h"
#include "player/engine/dxgraph.h"
#include "player/resources/resource_ids.h"

#include <algorithm>
#include <map>
#include <vector>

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

namespace {

// The least height of the video area at the window's minimum size.
constexpr int kMinimumVideoHeight = 120;
// The seek bar and the recording list never get narrower than this.
constexpr int kMinimumStretch = 100;

} // namespace

void CPelvorMediaPlayerDlg::MeasureLayout() {
    const HWND self = GetSafeHwnd();
    std::map<int, RECT> created;
    for (int id = IDC_LOAD; id <= IDC_VOLUME; ++id) {
        if (GetDlgItem(self, id)) {
            created[id] = ControlRect(self, id);
        }
    }
    // Top to bottom: the seek bar with the times, the buttons with the check boxes, the
    // recording list with its buttons.
    const std::vector<StripRowIds> rows = {
        {{{IDC_SEEK_BAR}, {IDC_POSITION, IDC_TIME_SEPARATOR, IDC_DURATION, IDC_SECONDS_UNIT}},
         IDC_SEEK_BAR,
         kMinimumStretch},
        {{{IDC_PLAY, IDC_PAUSE, IDC_STOP, IDC_PRE, IDC_NEXT, IDC_ROTATE_RIGHT, IDC_ROTATE_LEFT},
          {IDC_LOAD, IDC_REPLAY},
          {IDC_AUDIO_CHECK, IDC_CHANNEL1_CHECK, IDC_CHANNEL2_CHECK, IDC_CHANNEL3_CHECK,
           IDC_CHANNEL4_CHECK}},
         0,
         0},
        {{{IDC_ENTRY_NUMBER}, {IDC_FILE_COMBO}, {IDC_START, IDC_DEL}, {IDC_MUTE_CHECK, IDC_VOLUME}},
         IDC_FILE_COMBO,
         kMinimumStretch},
    };
    m_strip = MeasureStrip(rows, created, m_lastClientRect);
}

SIZE CPelvorMediaPlayerDlg::MinimumClientSize() const {
    const StripPlacement least = PlaceStrip(m_strip, 0, 0);
    const int width = std::max<int>(least.width, 2 * m_frameLeft + 2);
    const RECT area = ControlRect(GetSafeHwnd(), IDC_VIDEO_AREA);
    const int height = area.top + kMinimumVideoHeight + m_frameGap - least.top;
    return SIZE{width, height};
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
    const auto moveTo = [&](int id, const RECT& r) {
        move(id, r.left, r.top, Width(r), Height(r));
    };

    // The strip from the bottom up; a control outside it (the hidden Play List button and
    // the count label) keeps its x and its distance to the bottom.
    const StripPlacement strip = PlaceStrip(m_strip, cx, cy);
    const int oldHeight = Height(m_lastClientRect);
    for (int id = IDC_LOAD; id <= IDC_VOLUME; ++id) {
        if (!GetDlgItem(self, id)) {
            continue;
        }
        const auto placed = strip.rects.find(id);
        if (placed != strip.rects.end()) {
            moveTo(id, placed->second);
            continue;
        }
        const RECT r = ControlRect(self, id);
        move(id, r.left, cy - (oldHeight - r.bottom) - Height(r), Width(r), Height(r));
    }
    const RECT bar = ControlRect(self, IDC_SEEK_BAR);

    const RECT area = ControlRect(self, IDC_VIDEO_AREA);
    const int areaWidth = std::max(0, cx - m_frameLeft - static_cast<int>(area.left));
    const int areaHeight =
        std::max(0, static_cast<int>(bar.top) - m_frameGap - static_cast<int>(area.top));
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
    m_playback.ForEachShownGraph([&](int channel, int, CDXGraph* graph) {
        UpdateData(FALSE);
        const int target = single ? IDC_VIDEO_AREA : IDC_CHANNEL1_PANE + channel - 1;
        graph->SetDisplayWindow(GetDlgItem(self, target));
    });
}
