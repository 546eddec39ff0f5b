// "tooltips_class32": tracking tips placed by the program and hover tips of controls.
#include "platform/ui/tooltip.h"

#include "platform/ui/controls_internal.h"
#include "platform/ui/qt_window.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <vector>

namespace ui::detail {
namespace {

// Space between the border and the text before TTM_SETMARGIN adds its own.
constexpr int kPadX = 3;
constexpr int kPadY = 2;

// A COLORREF keeps red in its lowest byte, the reverse of Qt's packed RGB, so the channels are
// taken out one by one: 0x000000FF gives pure red.
QColor FromColorRef(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The pair of hwnd and id identifies a tool. The QPointer turns null when the control is deleted,
// so it must be tested before use.
struct Tool {
    HWND hwnd;
    UINT_PTR id;
    std::string text;
    QPointer<QWidget> control; // with TTF_IDISHWND: the control that shows the text on hover
};

// The callback marker and resource ids are numbers in pointer form; reading them as strings would
// crash, so they give an empty text, as null does. The result is a copy, and the caller's buffer
// need not outlive the message.
std::string TextFrom(const TOOLINFO* info) {
    if (!info || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACK ||
        IS_INTRESOURCE(info->lpszText)) {
        return {};
    }
    return info->lpszText;
}

// One window serves all its tools. HandleTip changes the fields directly and must call Relayout
// itself after a change that affects the size. Tracking tips are painted here, while hover tips
// are handed to the controls as Qt tooltips.
class TipWindow : public QWidget {
public:
    explicit TipWindow(QWidget* owner) : QWidget(owner) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // Hover texts are stored in the controls, which can outlive the tip, so they are cleared here.
    ~TipWindow() override { ShowHoverTips(false); }

    void setVisible(bool visible) override {
        // The framework gives every top-level window its frame flags; a tip has none.
        const Qt::WindowFlags tip = Qt::ToolTip | Qt::FramelessWindowHint |
                                    Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
        // Changing the flags of a visible window hides it, so this comes before the base call. The
        // comparison avoids resetting the flags on later shows.
        if (visible && windowFlags() != tip) {
            setWindowFlags(tip);
        }
        QWidget::setVisible(visible);
    }

    std::vector<Tool> tools;
    // Stays valid because HandleTip replaces a tool in place or appends it, and never erases one;
    // -1 until the first activation.
    int shown = -1; // index of the tool that is showing, or was last
    COLORREF background = GetSysColor(COLOR_INFOBK);
    COLORREF textColor = GetSysColor(COLOR_INFOTEXT);
    // Zero or less means no wrapping.
    int maxWidth = -1;
    RECT margin{};
    bool active = true;
    // Kept so that the position may be sent before the tip is activated.
    QPoint trackPosition;

    int Find(const TOOLINFO* info) const {
        if (!info) {
            return -1;
        }
        for (size_t i = 0; i < tools.size(); ++i) {
            if (tools[i].hwnd == info->hwnd && tools[i].id == info->uId) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::string ShownText() const {
        return shown >= 0 && shown < static_cast<int>(tools.size()) ? tools[shown].text
                                                                    : std::string();
    }

    // Sizes the window around the shown text. A 50 by 14 text with a border and no margins gives
    // 50 + 6 + 2 = 58 by 14 + 4 + 2 = 20. The minimum of 1 covers negative margins, and update()
    // repaints even when a new text leaves the size unchanged.
    void Relayout() {
        const QSize text = TextSize();
        const int border = HasBorder() ? 1 : 0;
        const int width = text.width() + 2 * kPadX + margin.left + margin.right + 2 * border;
        const int height = text.height() + 2 * kPadY + margin.top + margin.bottom + 2 * border;
        resize(std::max(1, width), std::max(1, height));
        update();
    }

    // An empty tooltip text is how Qt is told to show none, so switching off erases the controls'
    // copies while the tools keep theirs for switching on again.
    void ShowHoverTips(bool on) {
        for (const Tool& tool : tools) {
            if (tool.control) {
                tool.control->setToolTip(on ? ToQt(tool.text) : QString());
            }
        }
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            Relayout();
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), FromColorRef(background));
        const int border = HasBorder() ? 1 : 0;
        if (border) {
            painter.setPen(FromColorRef(GetSysColor(COLOR_WINDOWFRAME)));
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, hence the -1.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        painter.setPen(FromColorRef(textColor));
        // These insets must match the sums in Relayout: in a window 58 wide, 4 pixels come off
        // each side and leave the 50 the text needs.
        const QRect area =
            rect().adjusted(border + kPadX + margin.left, border + kPadY + margin.top,
                            -(border + kPadX + margin.right), -(border + kPadY + margin.bottom));
        painter.drawText(area, TextFlags(), ToQt(ShownText()));
    }

private:
    // Read from the style each time, so a border taken off later is missing from the next layout
    // and paint.
    bool HasBorder() const {
        return (GetWindowLongPtr(HwndFromWidget(this), GWL_STYLE) & WS_BORDER) != 0;
    }
    int TextFlags() const {
        return Qt::AlignLeft | Qt::AlignTop | (maxWidth > 0 ? Qt::TextWordWrap : 0);
    }
    // Wraps only when the single line is too wide. With maxWidth 200, a text 150 wide stays on one
    // line, and one 500 wide is broken into lines within 200. The height of 1 << 20 is in effect
    // no limit.
    QSize TextSize() const {
        const QString text = ToQt(ShownText());
        const QFontMetrics metrics(font());
        const int single = metrics.horizontalAdvance(text);
        if (maxWidth > 0 && single > maxWidth) {
            return metrics.boundingRect(QRect(0, 0, maxWidth, 1 << 20), TextFlags(), text).size();
        }
        return QSize(single, metrics.height());
    }
};

TipWindow* TipOf(HWND hwnd) {
    return dynamic_cast<TipWindow*>(WidgetFromHwnd(hwnd));
}

// Returns true when the message is dealt with and *result holds the answer; false lets
// DefWindowProc go on with its own handling.
bool HandleTip(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    TipWindow* tip = TipOf(hwnd);
    if (!tip) {
        return false;
    }
    // Some messages carry coordinates or a width in lParam, so info must not be read before the
    // message is known.
    auto* info = reinterpret_cast<TOOLINFO*>(lParam);
    *result = 0;
    switch (message) {
    case TTM_ADDTOOL: {
        if (!info) {
            return true;
        }
        Tool tool{info->hwnd, info->uId, TextFrom(info), {}};
        if (info->uFlags & TTF_IDISHWND) {
            // Here uId is a window handle. If it has no widget, the tool is still stored but has
            // no control to give its text to.
            tool.control = WidgetFromHwnd(reinterpret_cast<HWND>(info->uId));
        }
        const int existing = tip->Find(info);
        if (existing >= 0) {
            // Adding the same hwnd and uId again replaces the tool at its index, so `shown` still
            // points to the right one.
            tip->tools[existing] = tool;
        } else {
            tip->tools.push_back(tool);
        }
        tip->ShowHoverTips(tip->active);
        *result = TRUE;
        return true;
    }
    case TTM_UPDATETIPTEXT: {
        const int index = tip->Find(info);
        if (index < 0) {
            return true;
        }
        // The text is stored even while tips are off; ShowHoverTips brings it to the control at
        // the next TTM_ACTIVATE.
        Tool& tool = tip->tools[index];
        tool.text = TextFrom(info);
        if (tool.control && tip->active) {
            tool.control->setToolTip(ToQt(tool.text));
        }
        if (index == tip->shown) {
            tip->Relayout();
        }
        return true;
    }
    case TTM_TRACKACTIVATE: {
        // Hiding does not look at info, so lParam may be null here.
        if (!wParam) {
            tip->hide();
            return true;
        }
        const int index = tip->Find(info);
        if (index < 0) {
            return true;
        }
        // Must be set before Relayout, which measures the text of the shown tool. Size and place
        // are settled before show() so that the tip does not appear elsewhere first.
        tip->shown = index;
        tip->Relayout();
        tip->move(tip->trackPosition);
        tip->show();
        tip->raise();
        return true;
    }
    case TTM_TRACKPOSITION:
        // The macros sign-extend their 16 bits, as screens left of or above the main one have
        // negative co-ordinates: 0xFFF6 becomes -10.
        tip->trackPosition = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        tip->move(tip->trackPosition);
        return true;
    case TTM_ACTIVATE:
        tip->active = wParam != 0;
        tip->ShowHoverTips(tip->active);
        // Switching off also hides a tracking tip; switching on does not bring it back, which
        // takes another TTM_TRACKACTIVATE.
        if (!tip->active) {
            tip->hide();
        }
        return true;
    case TTM_SETTIPBKCOLOR:
        tip->background = static_cast<COLORREF>(wParam);
        tip->update();
        return true;
    case TTM_SETTIPTEXTCOLOR:
        tip->textColor = static_cast<COLORREF>(wParam);
        tip->update();
        return true;
    case TTM_SETMAXTIPWIDTH:
        *result = tip->maxWidth;
        tip->maxWidth = static_cast<int>(lParam);
        tip->Relayout();
        return true;
    case TTM_SETMARGIN:
        if (lParam) {
            tip->margin = *reinterpret_cast<const RECT*>(lParam);
            tip->Relayout();
        }
        return true;
    default:
        return false;
    }
}

} // namespace

WindowClass TooltipClass() {
    WindowClass c;
    c.create = [](QWidget* owner, const WindowSpec&) -> QWidget* { return new TipWindow(owner); };
    // Runs once the window has its handle, which HasBorder needs to read the style. Relayout then
    // replaces the size given at creation.
    c.created = [](HWND hwnd, const WindowSpec& spec) {
        // A tip is always a bordered pop-up window (a program may take the border off).
        SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(spec.style | WS_POPUP | WS_BORDER));
        if (TipWindow* tip = TipOf(hwnd)) {
            tip->Relayout();
        }
    };
    c.handleMessage = HandleTip;
    return c;
}

} // namespace ui::detail

bool ui::GetTooltipState(HWND hwnd, TooltipState* state) {
    detail::TipWindow* tip = detail::TipOf(hwnd);
    if (!tip || !state) {
        return false;
    }
    // A RECT's right and bottom lie just outside the area, while QRect::right() is the last pixel
    // inside. With left 100 and width 58 the right edge must be 158, not 157.
    const QRect frame = tip->frameGeometry();
    state->visible = tip->isVisible();
    state->window =
        RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    state->text = tip->ShownText();
    state->background = tip->background;
    state->textColor = tip->textColor;
    state->maxWidth = tip->maxWidth;
    state->margin = tip->margin;
    state->toolCount = static_cast<int>(tip->tools.size());
    state->active = tip->active;
    return true;
}
