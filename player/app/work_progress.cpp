/*
 * Drives a progress dialog that is created late: starting work only records its state, later
 * reports create the window once the delay has passed, and ending destroys it. Text and fraction
 * live in members, so a window created late opens with the latest values. Cancelling only raises a
 * flag; the work stays active until it is ended.
 */
#include "player/app/work_progress.h"

#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "player/resources/resource_ids.h"

#include <algorithm>
#include <cmath>

CWorkProgress::CWorkProgress() : ui::Dialog(IDD_PROGRESS_DIALOG, nullptr) {}

CWorkProgress::~CWorkProgress() {
    End();
}

void CWorkProgress::Begin(HWND owner, const std::string& text) {
    End();
    m_owner = owner;
    m_started = std::chrono::steady_clock::now();
    m_active = true;
    m_cancelled = false;
    m_text = text;
    m_fraction = 0;
}

void CWorkProgress::Update(const std::string& text, double fraction) {
    if (!m_active) {
        return;
    }
    m_text = text;
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    Tick();
    // Tick returns early once the window is visible, so this call is what brings new values to it.
    Refresh();
}

void CWorkProgress::Tick() {
    if (!m_active || Shown() || std::chrono::steady_clock::now() - m_started < m_delay) {
        return;
    }
    // When creation fails the work goes on unseen, and the next Tick or Update tries again.
    if (!IsWindow(GetSafeHwnd()) && !Create(m_owner)) {
        return;
    }
    Refresh();
    ShowWindow(GetSafeHwnd(), SW_SHOW);
}

void CWorkProgress::Refresh() {
    const HWND self = GetSafeHwnd();
    if (!IsWindow(self)) {
        return;
    }
    SetDlgItemText(self, IDC_PROGRESS_TEXT, m_text.c_str());
    SendDlgItemMessage(self, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, 1000);
    SendDlgItemMessage(self, IDC_PROGRESS_BAR, PBM_SETPOS,
                       static_cast<WPARAM>(std::lround(m_fraction * 1000)), 0);
}

void CWorkProgress::End() {
    m_active = false;
    if (IsWindow(GetSafeHwnd())) {
        DestroyWindow(GetSafeHwnd());
    }
}

bool CWorkProgress::Shown() const {
    return IsWindow(GetSafeHwnd()) && IsWindowVisible(GetSafeHwnd());
}

void CWorkProgress::OnCancel() {
    // Further cancels of the same work skip the action, until Begin clears the flag.
    if (!m_cancelled && m_onCancel) {
        m_onCancel();
    }
    m_cancelled = true;
    SetDlgItemText(GetSafeHwnd(), IDC_PROGRESS_TEXT, "Cancelling...");
    EnableWindow(GetDlgItem(GetSafeHwnd(), IDCANCEL), FALSE);
}
