// The message box as a Qt dialog, modal to the application, parented to the owner's
// window when the owner is a window.
#include "platform/ui/message_box.h"
#include "platform/ui/window_internal.h"

#include <QMessageBox>

#include <future>

namespace ui {
namespace {

struct Choice {
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<Choice> ChoicesOf(unsigned type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT},
                {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowOnGuiThread(HWND owner, const std::string& text, const std::string& caption,
                    unsigned type) {
    QWidget* parent = WidgetFromHwnd(owner);
    QMessageBox box(IconOf(type), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, parent ? parent->window() : nullptr);
    box.setWindowModality(Qt::ApplicationModal);
    const std::vector<Choice> choices = ChoicesOf(type);
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices) {
        buttons |= c.button;
    }
    box.setStandardButtons(buttons);
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    box.setDefaultButton(choices[defaultIndex < choices.size() ? defaultIndex : 0].button);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : choices) {
        if (c.button == clicked) {
            return c.answer;
        }
    }
    // Closed without a button: Cancel where there is one, else the first button's answer.
    for (const Choice& c : choices) {
        if (c.answer == IDCANCEL) {
            return IDCANCEL;
        }
    }
    return choices.front().answer;
}

// Answers the waiting thread once: with the box's answer, or with `fallback` when the
// task is thrown away unrun (the application ended first).
struct PendingAnswer {
    std::promise<int> promise;
    int fallback;
    bool given = false;
    void Give(int answer) {
        if (!given) {
            given = true;
            promise.set_value(answer);
        }
    }
    ~PendingAnswer() { Give(fallback); }
};

int ShowDialogMessageBox(HWND owner, const std::string& text, const std::string& caption,
                         unsigned type) {
    if (detail::OnGuiThread()) {
        return ShowOnGuiThread(owner, text, caption, type);
    }
    // Widgets live on the GUI thread: the box is shown there while this thread waits.
    auto pending = std::make_shared<PendingAnswer>();
    pending->fallback = (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
    if ((type & MB_TYPEMASK) == MB_OK) {
        pending->fallback = IDOK;
    }
    std::future<int> answer = pending->promise.get_future();
    detail::PostTask([pending, owner, text, caption, type] {
        pending->Give(ShowOnGuiThread(owner, text, caption, type));
    });
    pending.reset(); // from here only the task holds it
    return answer.get();
}

} // namespace

MessageBoxHandler InstallDialogMessageBoxes() {
    return SetMessageBoxHandler(&ShowDialogMessageBox);
}

} // namespace ui
