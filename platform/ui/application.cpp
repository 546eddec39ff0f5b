#include "platform/ui/application.h"

#include "platform/ui/message_box.h"
#include "platform/ui/window_internal.h"

#include <QApplication>
#include <QTimer>

#include <chrono>

namespace ui {
namespace {

int g_defaultArgc = 1;
char g_defaultName[] = "quenlo";
char* g_defaultArgv[] = {g_defaultName, nullptr};

} // namespace

struct Application::Impl {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<detail::Dispatcher> dispatcher;
    bool ownsMessageBoxes = false;
    MessageBoxHandler previousMessageBoxes;
};

Application::Application(int& argc, char** argv) : m_impl(std::make_unique<Impl>()) {
    m_impl->app = std::make_unique<QApplication>(argc, argv);
    // Windows end by DestroyWindow and the program by PostQuitMessage, not by Qt's rule.
    QApplication::setQuitOnLastWindowClosed(false);
    m_impl->dispatcher = std::make_unique<detail::Dispatcher>();
    detail::InstallDispatcher(m_impl->dispatcher.get());
    // The dialog form, unless someone (a test's recorder) has chosen a handler already.
    MessageBoxHandler current = SetMessageBoxHandler({});
    if (current) {
        SetMessageBoxHandler(std::move(current));
    } else {
        m_impl->previousMessageBoxes = InstallDialogMessageBoxes();
        m_impl->ownsMessageBoxes = true;
    }
}

Application::Application() : Application(g_defaultArgc, g_defaultArgv) {}

Application::~Application() {
    detail::DestroyAll();
    // Widgets of destroyed windows are deleted later; later is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_impl->ownsMessageBoxes) {
        SetMessageBoxHandler(std::move(m_impl->previousMessageBoxes));
    }
    detail::InstallDispatcher(nullptr);
    m_impl->dispatcher.reset(); // drops undelivered messages and answers waiting senders
    m_impl->app.reset();
}

int Application::Run() {
    return QApplication::exec();
}

bool IsGuiThread() {
    return detail::OnGuiThread();
}

BOOL PostToGuiThread(std::function<void()> task) {
    return detail::PostTask(std::move(task)) ? TRUE : FALSE;
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds) {
    if (done()) {
        return true;
    }
    if (!detail::OnGuiThread()) {
        return false;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(5));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
    poll.start();
    deadline.start(std::chrono::milliseconds(std::max(0, timeoutMilliseconds)));
    loop.exec();
    return done();
}

void ProcessEventsFor(int milliseconds) {
    ProcessEventsUntil([] { return false; }, milliseconds);
}

} // namespace ui

void PostQuitMessage(int exitCode) {
    ui::detail::PostTask([exitCode] { QCoreApplication::exit(exitCode); });
}
