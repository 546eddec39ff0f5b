// A list box that shows an item's whole text in a tooltip laid exactly over the item
// while the mouse is on it and the text is wider than the item. It takes over an
// existing list window: a dialog's list box, or a combo box's drop-down list (see
// CXTipComboBox).
#pragma once

#include "platform/ui/tooltip.h"
#include "platform/ui/window.h"

#include <string>

class CXTipListBox : public ui::Window {
public:
    CXTipListBox() = default;
    ~CXTipListBox() override = default;

    // SubclassWindow / SubclassDlgItem route the window's messages here and create the
    // tip (PreSubclassWindow); UnsubclassWindow gives the window its own procedure back,
    // and the tip stays with the window.

    HWND GetTipWindow() const { return m_hTipWnd; }

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnMouseMove(UINT flags, POINT point);
    void OnTimer(UINT_PTR id);

private:
    HWND m_hTipWnd = nullptr;
    TOOLINFO m_tipInfo{};
    std::string m_tipText; // what m_tipInfo.lpszText points at
};
