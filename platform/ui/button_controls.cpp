// "BUTTON", "STATIC" and "EDIT": push buttons (with an icon or a bitmap), check boxes,
// radio buttons, group boxes, labels and image statics, single-line edit fields.
#include "platform/ui/controls_internal.h"
#include "platform/ui/qt_gdi.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace ui::detail {
namespace {

// What every kind of button keeps beside its widget.
struct ButtonParts {
    virtual ~ButtonParts() = default;
    DWORD buttonStyle = 0;
    std::string text;
    HGDIOBJ icon = nullptr;
    HGDIOBJ bitmap = nullptr;

    bool ImageOnly() const { return (buttonStyle & (BS_ICON | BS_BITMAP)) != 0; }

    void Apply(QAbstractButton* button) const {
        const QImage image = ImageOf(icon ? icon : bitmap);
        if (image.isNull()) {
            button->setIcon(QIcon());
        } else {
            button->setIcon(QIcon(QPixmap::fromImage(image)));
            button->setIconSize(image.size());
        }
        button->setText(ImageOnly() && !image.isNull() ? QString() : ToQt(text));
    }
};

class PushButton : public QPushButton, public ButtonParts {
public:
    using QPushButton::QPushButton;
};

class CheckButton : public QCheckBox, public ButtonParts {
public:
    using QCheckBox::QCheckBox;

protected:
    // BS_CHECKBOX and BS_3STATE leave the state to the program.
    void nextCheckState() override {
        const DWORD type = buttonStyle & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) {
            QCheckBox::nextCheckState();
        }
    }
};

class RadioButton : public QRadioButton, public ButtonParts {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {
        if ((buttonStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            QRadioButton::nextCheckState();
        }
    }
};

class GroupBox : public QGroupBox, public ButtonParts {
public:
    using QGroupBox::QGroupBox;
};

QWidget* CreateButton(QWidget* parent, const WindowSpec& spec) {
    const DWORD type = spec.style & BS_TYPEMASK;
    QWidget* widget = nullptr;
    ButtonParts* parts = nullptr;
    QAbstractButton* button = nullptr;
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* box = new CheckButton(parent);
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
        widget = button = box;
        parts = box;
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* radio = new RadioButton(parent);
        radio->setAutoExclusive(type == BS_AUTORADIOBUTTON);
        widget = button = radio;
        parts = radio;
        break;
    }
    case BS_GROUPBOX: {
        auto* group = new GroupBox(parent);
        widget = group;
        parts = group;
        break;
    }
    default: {
        auto* push = new PushButton(parent);
        push->setAutoDefault(false);
        widget = button = push;
        parts = push;
        break;
    }
    }
    parts->buttonStyle = spec.style;
    if (button) {
        button->setFocusPolicy((spec.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [button] { NotifyParent(button, BN_CLICKED); });
    }
    return widget;
}

WPARAM CheckState(const QWidget* widget) {
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
        switch (box->checkState()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
        }
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(widget)) {
        return radio->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    }
    return BST_UNCHECKED;
}

void SetCheckState(QWidget* widget, WPARAM state) {
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        if (state == BST_INDETERMINATE) {
            box->setTristate(true);
        }
        box->setCheckState(state == BST_CHECKED         ? Qt::Checked
                           : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        // An exclusive radio button cannot be unchecked directly.
        const bool exclusive = radio->autoExclusive();
        radio->setAutoExclusive(false);
        radio->setChecked(state == BST_CHECKED);
        radio->setAutoExclusive(exclusive);
    }
}

bool HandleButton(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    QWidget* widget = WidgetFromHwnd(hwnd);
    auto* parts = dynamic_cast<ButtonParts*>(widget);
    if (!parts) {
        return false;
    }
    auto* button = qobject_cast<QAbstractButton*>(widget);
    switch (message) {
    case BM_GETCHECK:
        *result = static_cast<LRESULT>(CheckState(widget));
        return true;
    case BM_SETCHECK:
        SetCheckState(widget, wParam);
        *result = 0;
        return true;
    case BM_GETSTATE:
        *result = static_cast<LRESULT>(CheckState(widget) |
                                       (button && button->isDown() ? BST_PUSHED : 0));
        return true;
    case BM_SETSTATE:
        if (button) {
            button->setDown(wParam != 0);
        }
        *result = 0;
        return true;
    case BM_CLICK:
        if (button) {
            button->click();
        }
        *result = 0;
        return true;
    case BM_GETIMAGE:
        *result = reinterpret_cast<LRESULT>(wParam == IMAGE_ICON ? parts->icon : parts->bitmap);
        return true;
    case BM_SETIMAGE: {
        HGDIOBJ& slot = wParam == IMAGE_ICON ? parts->icon : parts->bitmap;
        *result = reinterpret_cast<LRESULT>(slot);
        slot = reinterpret_cast<HGDIOBJ>(lParam);
        if (button) {
            parts->Apply(button);
        }
        return true;
    }
    case BM_SETSTYLE:
        parts->buttonStyle = (parts->buttonStyle & ~0xFFFFu) | static_cast<DWORD>(wParam & 0xFFFF);
        if (button) {
            parts->Apply(button);
        }
        *result = 0;
        return true;
    default:
        return false;
    }
}

// ---- Static -------------------------------------------------------------------------

// Win32 labels underline the letter after '&' ("&&" shows one '&'); we show the text
// without the marks.
QString WithoutMnemonics(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

class StaticControl : public QLabel {
public:
    StaticControl(QWidget* parent, DWORD style) : QLabel(parent), m_style(style) {
        const DWORD type = style & SS_TYPEMASK;
        switch (type) {
        case SS_CENTER:
            setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            setWordWrap(true);
            break;
        case SS_RIGHT:
            setAlignment(Qt::AlignRight | Qt::AlignTop);
            setWordWrap(true);
            break;
        case SS_LEFT:
            setAlignment(Qt::AlignLeft | Qt::AlignTop);
            setWordWrap(true);
            break;
        case SS_ICON:
        case SS_BITMAP:
            setAlignment((style & SS_CENTERIMAGE) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
            break;
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT:
            Fill(type == SS_BLACKRECT  ? QColor(Qt::black)
                 : type == SS_GRAYRECT ? palette().color(QPalette::Mid)
                                       : QColor(Qt::white));
            break;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME:
        case SS_ETCHEDFRAME:
            setFrameStyle(type == SS_ETCHEDFRAME ? QFrame::Box | QFrame::Sunken : QFrame::Box);
            break;
        default: // SS_SIMPLE, SS_LEFTNOWORDWRAP, owner-drawn
            setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
        }
        if (style & SS_SUNKEN) {
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            setLineWidth(1);
        }
        setTextFormat(Qt::PlainText);
    }

    DWORD Style() const { return m_style; }

    void SetShownText(const std::string& text) {
        m_text = text;
        const QString value = ToQt(text);
        if (!IsImage()) {
            setText((m_style & SS_NOPREFIX) ? value : WithoutMnemonics(value));
        }
    }
    const std::string& Text() const { return m_text; }

    HGDIOBJ SetImage(HGDIOBJ image) {
        HGDIOBJ previous = m_image;
        m_image = image;
        const QImage picture = ImageOf(image);
        setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
        return previous;
    }
    HGDIOBJ Image() const { return m_image; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if ((m_style & SS_NOTIFY) && event->button() == Qt::LeftButton) {
            NotifyParent(this, STN_CLICKED);
            return;
        }
        QLabel::mousePressEvent(event); // passes the click on to the parent
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if ((m_style & SS_NOTIFY) && event->button() == Qt::LeftButton) {
            NotifyParent(this, STN_DBLCLK);
            return;
        }
        QLabel::mouseDoubleClickEvent(event);
    }

private:
    bool IsImage() const {
        const DWORD type = m_style & SS_TYPEMASK;
        return type == SS_ICON || type == SS_BITMAP;
    }
    void Fill(const QColor& color) {
        QPalette p = palette();
        p.setColor(QPalette::Window, color);
        setPalette(p);
        setAutoFillBackground(true);
    }

    DWORD m_style;
    std::string m_text;
    HGDIOBJ m_image = nullptr;
};

bool HandleStatic(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* label = dynamic_cast<StaticControl*>(WidgetFromHwnd(hwnd));
    if (!label) {
        return false;
    }
    switch (message) {
    case STM_SETICON:
        *result = reinterpret_cast<LRESULT>(label->SetImage(reinterpret_cast<HGDIOBJ>(wParam)));
        return true;
    case STM_SETIMAGE:
        *result = reinterpret_cast<LRESULT>(label->SetImage(reinterpret_cast<HGDIOBJ>(lParam)));
        return true;
    case STM_GETICON:
    case STM_GETIMAGE:
        *result = reinterpret_cast<LRESULT>(label->Image());
        return true;
    default:
        return false;
    }
}

// ---- Edit ---------------------------------------------------------------------------

class EditControl : public QLineEdit {
public:
    EditControl(QWidget* parent, DWORD style) : QLineEdit(parent) {
        setAlignment((style & ES_RIGHT)    ? Qt::AlignRight | Qt::AlignVCenter
                     : (style & ES_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
                                           : Qt::AlignLeft | Qt::AlignVCenter);
        setReadOnly((style & ES_READONLY) != 0);
        if (style & ES_PASSWORD) {
            setEchoMode(QLineEdit::Password);
        }
        if (style & ES_NUMBER) {
            setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
        }
        setFrame((style & WS_BORDER) != 0);
        // As the classic edit control: its text changing, by the user or by a message.
        connect(this, &QLineEdit::textChanged, this, [this] { NotifyParent(this, EN_CHANGE); });
    }
};

bool HandleEdit(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* edit = dynamic_cast<EditControl*>(WidgetFromHwnd(hwnd));
    if (!edit) {
        return false;
    }
    switch (message) {
    case EM_SETLIMITTEXT:
        edit->setMaxLength(wParam == 0 ? 0x7FFFFFFE : static_cast<int>(wParam));
        *result = 0;
        return true;
    case EM_SETREADONLY:
        edit->setReadOnly(wParam != 0);
        *result = TRUE;
        return true;
    case EM_SETSEL: {
        const int length = static_cast<int>(edit->text().size());
        const auto start = static_cast<int>(static_cast<intptr_t>(wParam));
        const auto end = static_cast<int>(lParam);
        if (start < 0) {
            edit->deselect();
        } else {
            const int to = end < 0 || end > length ? length : end;
            edit->setSelection(std::min(start, length), to - std::min(start, length));
        }
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

WindowClass ButtonClass() {
    WindowClass c;
    c.create = CreateButton;
    c.setText = [](QWidget* widget, const std::string& text) {
        auto* parts = dynamic_cast<ButtonParts*>(widget);
        if (!parts) {
            return;
        }
        parts->text = text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            parts->Apply(button);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            group->setTitle(ToQt(text));
        }
    };
    c.getText = [](const QWidget* widget) {
        const auto* parts = dynamic_cast<const ButtonParts*>(widget);
        return parts ? parts->text : std::string();
    };
    c.handleMessage = HandleButton;
    return c;
}

WindowClass StaticClass() {
    WindowClass c;
    c.create = [](QWidget* parent, const WindowSpec& spec) -> QWidget* {
        return new StaticControl(parent, spec.style);
    };
    c.setText = [](QWidget* widget, const std::string& text) {
        if (auto* label = dynamic_cast<StaticControl*>(widget)) {
            label->SetShownText(text);
        }
    };
    c.getText = [](const QWidget* widget) {
        const auto* label = dynamic_cast<const StaticControl*>(widget);
        return label ? label->Text() : std::string();
    };
    c.handleMessage = HandleStatic;
    return c;
}

WindowClass EditClass() {
    WindowClass c;
    c.create = [](QWidget* parent, const WindowSpec& spec) -> QWidget* {
        return new EditControl(parent, spec.style);
    };
    c.setText = [](QWidget* widget, const std::string& text) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(ToQt(text));
        }
    };
    c.getText = [](const QWidget* widget) {
        const auto* edit = qobject_cast<const QLineEdit*>(widget);
        return edit ? FromQt(edit->text()) : std::string();
    };
    c.handleMessage = HandleEdit;
    return c;
}

} // namespace ui::detail
