// Inside platform/ui only: the window classes of the standard controls and what they
// share.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/qt_window.h"

#include <QAbstractItemView>
#include <QObject>
#include <QStandardItemModel>

namespace ui::detail {

WindowClass ButtonClass();
WindowClass StaticClass();
WindowClass EditClass();
WindowClass ComboBoxClass();
WindowClass ListBoxClass();
WindowClass TrackbarClass();
WindowClass ProgressBarClass();
WindowClass TooltipClass();
WindowClass DialogClass();

// Sends WM_COMMAND with `code` from the control of `widget` to its parent.
void NotifyParent(const QWidget* widget, WORD code);

// UTF-8 text to and from the toolkit's strings.
QString ToQt(const char* text);
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);
// Copies `text` and a terminating zero to `buffer` (the caller's buffer holds
// text.size() + 1 bytes, as the message's contract says); answers its length.
LRESULT CopyOut(const std::string& text, LPARAM buffer);

// The items of a list box or of a combo box's drop-down list: `window` is the
// widget of the list's window (its client co-ordinates are the widget's), `view` the
// item view inside it.
struct ListParts {
    QWidget* window;
    QAbstractItemView* view;
    QStandardItemModel* model;
};
// The LB_* messages both list kinds answer (queries and, when `editable`, changes).
bool HandleListMessage(const ListParts& list, bool editable, UINT message, WPARAM wParam,
                       LPARAM lParam, LRESULT* result);

// Forwards the mouse events of an item view's viewport to the window of `window` as
// WM_MOUSEMOVE / WM_*BUTTON* in the window's client co-ordinates.
class ViewportMouse : public QObject {
public:
    ViewportMouse(QWidget* window, QWidget* viewport);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QWidget* m_viewport;
};

} // namespace ui::detail
