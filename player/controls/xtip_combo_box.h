// A combo box that shows its selected text whole in a tooltip over the selection field
// when the text is wider than the field, and whose drop-down list does the same for
// each item (a CXTipListBox that takes the list over the first time it opens).
#pragma once

#include "platform/ui/tooltip.h"
#include "platform/ui/window.h"
#include "player/controls/xtip_list_box.h"

#include <string>

class CXTipComboBox : public ui::Window {
public:
    CXTipComboBox() = default;
    ~CXTipComboBox() override = default;

    // SubclassWindow / SubclassDlgItem route the window's messages here and create the
    // tip (PreSubclassWindow).

    HWND GetTipWindow() const { return m_hTipWnd; }
    const CXTipListBox& GetDropList() const { return m_dropList; }

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    LRESULT OnCtlColor(HDC dc, HWND window, UINT kind);
    void OnDestroy();
    void OnMouseMove(UINT flags, POINT point);
    void OnTimer(UINT_PTR id);

private:
    // The client area without the drop-down button, client co-ordinates.
    RECT TextArea() const;

    CXTipListBox m_dropList;
    HWND m_hTipWnd = nullptr;
    TOOLINFO m_tipInfo{};
    std::string m_tipText; // what m_tipInfo.lpszText points at
};
