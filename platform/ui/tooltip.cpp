// "tooltips_class32": tracking tips placed by the program and hover tips of controls.
#include "ui/tooltip.h"

#include "ui/controls_internal.h"
#include "ui/qt_window.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <cstring>
#include <vector>

namespace ui::detail {
namespace {

// Space between the border and the text before TTM_SETMARGIN adds its own.
constexpr int kPadX = 3;
constexpr int kPadY = 2;

QColor FromColorRef(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

struct Tool {
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    std::string text;
    LPARAM lParam;
    QPointer<QWidget> control; // with TTF_IDISHWND: the control that shows the text on hover
};

std::string TextFrom(const TOOLINFO* info) {
    if (!info || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACK ||
        IS_INTRESOURCE(info->lpszText)) {
        return {};
    }
    return info->lpszText;
}

class TipWindow : public QWidget {
public:
    explicit TipWindow(QWidget* owner) : QWidget(owner) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    ~TipWindow() override { ShowHoverTips(false); }

    void setVisible(bool visible) override {
        // The framework gives every top-level window its frame flags; a tip has none.
        const Qt::WindowFlags tip = Qt::ToolTip | Qt::FramelessWindowHint |
                                    Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
        if (visible && windowFlags() != tip) {
            setWindowFlags(tip);
        }
        QWidget::setVisible(visible);
    }

    std::vector<Tool> tools;
    int shown = -1; // index of the tool that is showing, or was last
    COLORREF background = GetSysColor(COLOR_INFOBK);
    COLORREF textColor = GetSysColor(COLOR_INFOTEXT);
    int maxWidth = -1;
    RECT margin{};
    int delays[4] = {500, 500, 5000, 500}; // automatic, reshow, autopop, initial
    bool active = true;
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

    void Relayout() {
        const QSize text = TextSize();
        const int border = HasBorder() ? 1 : 0;
        const int width = text.width() + 2 * kPadX + margin.left + margin.right + 2 * border;
        const int height = text.height() + 2 * kPadY + margin.top + margin.bottom + 2 * border;
        resize(std::max(1, width), std::max(1, height));
        update();
    }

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
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        painter.setPen(FromColorRef(textColor));
        const QRect area =
            rect().adjusted(border + kPadX + margin.left, border + kPadY + margin.top,
                            -(border + kPadX + margin.right), -(border + kPadY + margin.bottom));
        painter.drawText(area, TextFlags(), ToQt(ShownText()));
    }

private:
    bool HasBorder() const {
        return (GetWindowLongPtr(HwndFromWidget(this), GWL_STYLE) & WS_BORDER) != 0;
    }
    int TextFlags() const {
        return Qt::AlignLeft | Qt::AlignTop | (maxWidth > 0 ? Qt::TextWordWrap : 0);
    }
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

bool HandleTip(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    TipWindow* tip = TipOf(hwnd);
    if (!tip) {
        return false;
    }
    auto* info = reinterpret_cast<TOOLINFO*>(lParam);
    *result = 0;
    switch (message) {
    case TTM_ADDTOOL: {
        if (!info) {
            return true;
        }
        Tool tool{info->uFlags,   info->hwnd,   info->uId, info->rect,
                  TextFrom(info), info->lParam, {}};
        if (info->uFlags & TTF_IDISHWND) {
            tool.control = WidgetFromHwnd(reinterpret_cast<HWND>(info->uId));
        }
        const int existing = tip->Find(info);
        if (existing >= 0) {
            tip->tools[existing] = tool;
        } else {
            tip->tools.push_back(tool);
        }
        tip->ShowHoverTips(tip->active);
        *result = TRUE;
        return true;
    }
    case TTM_DELTOOL: {
        const int index = tip->Find(info);
        if (index >= 0) {
            if (tip->tools[index].control) {
                tip->tools[index].control->setToolTip(QString());
            }
            if (index == tip->shown) {
                tip->hide();
                tip->shown = -1;
            } else if (index < tip->shown) {
                --tip->shown;
            }
            tip->tools.erase(tip->tools.begin() + index);
        }
        return true;
    }
    case TTM_GETTOOLINFO: {
        const int index = tip->Find(info);
        if (index < 0) {
            *result = FALSE;
            return true;
        }
        const Tool& tool = tip->tools[index];
        info->uFlags = tool.flags;
        info->rect = tool.rect;
        info->lParam = tool.lParam;
        *result = TRUE;
        return true;
    }
    case TTM_SETTOOLINFO:
    case TTM_UPDATETIPTEXT:
    case TTM_NEWTOOLRECT: {
        const int index = tip->Find(info);
        if (index < 0) {
            return true;
        }
        Tool& tool = tip->tools[index];
        if (message != TTM_NEWTOOLRECT) {
            tool.text = TextFrom(info);
        }
        if (message != TTM_UPDATETIPTEXT) {
            tool.rect = info->rect;
        }
        if (message == TTM_SETTOOLINFO) {
            tool.flags = info->uFlags;
            tool.lParam = info->lParam;
        }
        if (tool.control && tip->active) {
            tool.control->setToolTip(ToQt(tool.text));
        }
        if (index == tip->shown) {
            tip->Relayout();
        }
        return true;
    }
    case TTM_GETTEXT: {
        const int index = tip->Find(info);
        if (index >= 0 && info->lpszText && wParam > 0) {
            const std::string& text = tip->tools[index].text;
            const size_t copied = std::min(text.size(), static_cast<size_t>(wParam) - 1);
            std::memcpy(info->lpszText, text.data(), copied);
            info->lpszText[copied] = '\0';
        }
        return true;
    }
    case TTM_GETTOOLCOUNT:
        *result = static_cast<LRESULT>(tip->tools.size());
        return true;
    case TTM_TRACKACTIVATE: {
        if (!wParam) {
            tip->hide();
            return true;
        }
        const int index = tip->Find(info);
        if (index < 0) {
            return true;
        }
        tip->shown = index;
        tip->Relayout();
        tip->move(tip->trackPosition);
        tip->show();
        tip->raise();
        return true;
    }
    case TTM_TRACKPOSITION:
        tip->trackPosition = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        tip->move(tip->trackPosition);
        return true;
    case TTM_ACTIVATE:
        tip->active = wParam != 0;
        tip->ShowHoverTips(tip->active);
        if (!tip->active) {
            tip->hide();
        }
        return true;
    case TTM_POP:
        tip->hide();
        return true;
    case TTM_UPDATE:
        tip->update();
        return true;
    case TTM_RELAYEVENT:
        return true;
    case TTM_SETTIPBKCOLOR:
        tip->background = static_cast<COLORREF>(wParam);
        tip->update();
        return true;
    case TTM_SETTIPTEXTCOLOR:
        tip->textColor = static_cast<COLORREF>(wParam);
        tip->update();
        return true;
    case TTM_GETTIPBKCOLOR:
        *result = static_cast<LRESULT>(tip->background);
        return true;
    case TTM_GETTIPTEXTCOLOR:
        *result = static_cast<LRESULT>(tip->textColor);
        return true;
    case TTM_SETMAXTIPWIDTH:
        *result = tip->maxWidth;
        tip->maxWidth = static_cast<int>(lParam);
        tip->Relayout();
        return true;
    case TTM_GETMAXTIPWIDTH:
        *result = tip->maxWidth;
        return true;
    case TTM_SETMARGIN:
        if (lParam) {
            tip->margin = *reinterpret_cast<const RECT*>(lParam);
            tip->Relayout();
        }
        return true;
    case TTM_GETMARGIN:
        if (lParam) {
            *reinterpret_cast<RECT*>(lParam) = tip->margin;
        }
        return true;
    case TTM_SETDELAYTIME: {
        const int ms = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        if (wParam == TTDT_AUTOMATIC) {
            const int base = ms < 0 ? 500 : ms;
            tip->delays[TTDT_AUTOMATIC] = base;
            tip->delays[TTDT_RESHOW] = base / 5;
            tip->delays[TTDT_AUTOPOP] = base * 10;
            tip->delays[TTDT_INITIAL] = base;
        } else if (wParam <= TTDT_INITIAL) {
            tip->delays[wParam] = ms < 0 ? 500 : ms;
        }
        return true;
    }
    case TTM_GETDELAYTIME:
        *result = wParam <= TTDT_INITIAL ? tip->delays[wParam] : 0;
        return true;
    default:
        return false;
    }
}

} // namespace

WindowClass TooltipClass() {
    WindowClass c;
    c.create = [](QWidget* owner, const WindowSpec&) -> QWidget* { return new TipWindow(owner); };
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
