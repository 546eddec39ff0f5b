// "msctls_trackbar32": a slider with a range, a position, line and page sizes, that
// reports what the user does to it as WM_HSCROLL (WM_VSCROLL when vertical) with the
// classic scroll codes.
#include "platform/ui/controls_internal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSlider>

namespace ui::detail {
namespace {

// The left button sets the position where it is pressed (TBS_CLICKTOPOSITION).
class ClickToPositionStyle : public QProxyStyle {
public:
    // The hint is a mask of the buttons that jump to the pressed place; other hints go to the base
    // style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) {
            return Qt::LeftButton;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Mouse actions are reported in two steps: actionTriggered notes a scroll code in m_pending, and
// SendPending sends it once the value has changed. The classic keys skip that path and call Scroll
// themselves. Both set m_moved, which means that a TB_ENDTRACK is still owed to the parent.
class Trackbar : public QSlider {
public:
    Trackbar(QWidget* parent, DWORD style)
        : QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent) {
        setRange(0, 100);
        setSingleStep(1);
        // A fifth of the starting range, the same rule SetRangeKeepingPage applies.
        setPageStep(20);
        // The first matching style wins: TBS_NOTICKS beats the others, and TBS_BOTH beats TBS_TOP.
        setTickPosition((style & TBS_NOTICKS)     ? QSlider::NoTicks
                        : (style & TBS_BOTH)      ? QSlider::TicksBothSides
                        : (style & TBS_TOP)       ? QSlider::TicksAbove
                        : (style & TBS_AUTOTICKS) ? QSlider::TicksBelow
                                                  : QSlider::NoTicks);
        setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        if (style & TBS_CLICKTOPOSITION) {
            auto* clickStyle = new ClickToPositionStyle;
            // setStyle does not take ownership; as a child of the bar, the style is deleted with
            // it.
            clickStyle->setParent(this);
            setStyle(clickStyle);
        }
        // Qt emits this after moving the slider position but before updating value(), so the code
        // is only noted here. Sending it now would let the parent see a half-finished change.
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            switch (action) {
            case SliderSingleStepAdd:
                m_pending = TB_LINEDOWN;
                break;
            case SliderSingleStepSub:
                m_pending = TB_LINEUP;
                break;
            case SliderPageStepAdd:
                m_pending = TB_PAGEDOWN;
                break;
            case SliderPageStepSub:
                m_pending = TB_PAGEUP;
                break;
            case SliderToMinimum:
                m_pending = TB_TOP;
                break;
            case SliderToMaximum:
                m_pending = TB_BOTTOM;
                break;
            case SliderMove:
                m_pending = TB_THUMBTRACK;
                break;
            default:
                return;
            }
            m_moved = true;
        });
        // The position is settled once the action is done: report it then.
        connect(this, &QAbstractSlider::valueChanged, this, [this] { SendPending(); });
        // Clearing m_pending keeps mouseReleaseEvent from sending a late TB_THUMBTRACK after the
        // final position, and clearing m_moved keeps it from sending a second TB_ENDTRACK.
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            m_pending = -1; // the release reports the position itself
            Scroll(TB_THUMBPOSITION, sliderPosition());
            Scroll(TB_ENDTRACK, 0);
            m_moved = false;
        });
    }

    // The classic default: a fifth of the range until the program sets one.
    void SetRangeKeepingPage(int minimum, int maximum) {
        setRange(minimum, maximum);
        // A range of 0 to 50 gives a page of 10. For 0 to 3 the division gives 0, which is raised
        // to 1 so that paging still moves.
        if (!m_pageSet) {
            setPageStep(std::max(1, (maximum - minimum) / 5));
        }
    }
    // A message moves the bar: nothing the user did is left to report.
    void DropPending() { m_pending = -1; }
    void SetPage(int page) {
        // From now on a change of range leaves the page size alone.
        m_pageSet = true;
        setPageStep(page);
    }
    // Reports to the parent window and does nothing while the bar has no handle or parent, as
    // during construction. The position is passed just for the two thumb codes; for the rest the
    // parent asks with TBM_GETPOS. The high word holds 16 bits, so 70000 would arrive as 4464.
    void Scroll(WORD code, int position) {
        const HWND self = HwndFromWidget(this);
        const HWND parent = GetParent(self);
        if (!self || !parent) {
            return;
        }
        const UINT message = orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
        const unsigned where =
            code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<unsigned>(position) : 0;
        SendMessage(parent, message, MAKEWPARAM(code, where), reinterpret_cast<LPARAM>(self));
    }

protected:
    // The classic keys: Page Up and Up move towards the minimum, as Left does.
    void keyPressEvent(QKeyEvent* event) override {
        // setValue does not trigger a slider action, so no code is noted for these keys and the
        // single Scroll below is the report. Page Down at 95 with a page of 20 aims at 115 and
        // stops at 100; the message goes out even if the value stays the same.
        int target = value();
        WORD code = 0;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            target -= singleStep();
            code = TB_LINEUP;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            target += singleStep();
            code = TB_LINEDOWN;
            break;
        case Qt::Key_PageUp:
            target -= pageStep();
            code = TB_PAGEUP;
            break;
        case Qt::Key_PageDown:
            target += pageStep();
            code = TB_PAGEDOWN;
            break;
        case Qt::Key_Home:
            target = minimum();
            code = TB_TOP;
            break;
        case Qt::Key_End:
            target = maximum();
            code = TB_BOTTOM;
            break;
        default:
            QSlider::keyPressEvent(event);
            return;
        }
        setValue(std::clamp(target, minimum(), maximum()));
        // Sent after setValue, so a parent that answers with TBM_GETPOS reads the new position.
        Scroll(code, 0);
        m_moved = true;
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QSlider::keyReleaseEvent(event);
        // A held key produces auto-repeat releases; waiting for the real one gives a single
        // TB_ENDTRACK for the whole series.
        if (m_moved && !event->isAutoRepeat()) {
            m_moved = false;
            Scroll(TB_ENDTRACK, 0);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Read first, because the base call ends the drag and clears this state.
        const bool dragging = isSliderDown();
        QSlider::mouseReleaseEvent(event);
        // An action that left the value unchanged, such as a page step at the end of the range,
        // emitted no valueChanged; its code is sent here.
        SendPending();
        if (!dragging && m_moved) { // a page step by clicking beside the thumb
            m_moved = false;
            Scroll(TB_ENDTRACK, 0);
        }
    }

private:
    void SendPending() {
        if (m_pending < 0) {
            return;
        }
        const WORD code = static_cast<WORD>(m_pending);
        // Cleared before sending, since the parent's handler may change the range and so the
        // value, which would call this again and repeat the code.
        m_pending = -1;
        Scroll(code, sliderPosition());
    }

    // The scroll code to report, or -1 for none; 0 would not do, as it is TB_LINEUP.
    int m_pending = -1;
    bool m_moved = false;
    bool m_pageSet = false;
};

bool HandleTrackbar(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* bar = dynamic_cast<Trackbar*>(WidgetFromHwnd(hwnd));
    if (!bar) {
        return false;
    }
    const int value = static_cast<int>(lParam);
    *result = 0;
    switch (message) {
    // Answers the slider position, which is already up to date while an action is still being
    // carried out and value() is not.
    case TBM_GETPOS:
        *result = bar->sliderPosition();
        return true;
    case TBM_GETRANGEMIN:
        *result = bar->minimum();
        return true;
    case TBM_GETRANGEMAX:
        *result = bar->maximum();
        return true;
    case TBM_SETPOS:
        // Must come before setValue, whose valueChanged would otherwise report a leftover code as
        // if the user had moved the bar.
        bar->DropPending();
        bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
        return true;
    case TBM_SETRANGE:
        // Both ends are signed 16-bit halves of lParam: a low word of 0xFFCE means -50.
        bar->SetRangeKeepingPage(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                                 static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
        return true;
    case TBM_SETRANGEMIN:
        // A minimum above the maximum pulls the maximum along: 150 on a range of 0 to 100 gives
        // 150 to 150. TBM_SETRANGEMAX does the same with the minimum.
        bar->SetRangeKeepingPage(value, std::max(value, bar->maximum()));
        return true;
    case TBM_SETRANGEMAX:
        bar->SetRangeKeepingPage(std::min(value, bar->minimum()), value);
        return true;
    case TBM_SETTICFREQ:
        bar->setTickInterval(static_cast<int>(wParam));
        return true;
    case TBM_SETPAGESIZE:
        *result = bar->pageStep();
        bar->SetPage(value);
        return true;
    case TBM_GETPAGESIZE:
        *result = bar->pageStep();
        return true;
    case TBM_SETLINESIZE:
        *result = bar->singleStep();
        bar->setSingleStep(value);
        return true;
    case TBM_GETLINESIZE:
        *result = bar->singleStep();
        return true;
    default:
        return false;
    }
}

} // namespace

WindowClass TrackbarClass() {
    WindowClass c;
    c.create = [](QWidget* parent, const WindowSpec& spec) -> QWidget* {
        return new Trackbar(parent, spec.style);
    };
    c.handleMessage = HandleTrackbar;
    return c;
}

} // namespace ui::detail
