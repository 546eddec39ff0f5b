// Posted messages, tasks and cross-thread sends, delivered on the GUI thread in the
// order they were posted.
#include "platform/ui/window_internal.h"

#include <QEvent>

#include <condition_variable>
#include <mutex>

namespace ui::detail {
namespace {

// Qt hands out each registered type once per process, so event() can tell these three apart from
// Qt's own events and cast on the type alone.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kTaskEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSendEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct Message {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(const Message& m) : QEvent(kMessageEvent), message(m) {}
    Message message;
};

class TaskEvent : public QEvent {
public:
    explicit TaskEvent(std::function<void()> t) : QEvent(kTaskEvent), task(std::move(t)) {}
    std::function<void()> task;
};

// The sender waits on this; it is answered when the message is handled, or with 0
// when the event is thrown away undelivered (the application ended).
struct Answer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    LRESULT result = 0;

    // The first answer wins. After a handled send, the 0 from ~SendEvent finds `done` set and
    // changes nothing.
    void Give(LRESULT value) {
        std::lock_guard lock(mutex);
        if (!done) {
            done = true;
            result = value;
            ready.notify_all();
        }
    }
};

class SendEvent : public QEvent {
public:
    SendEvent(const Message& m, std::shared_ptr<Answer> a)
        : QEvent(kSendEvent), message(m), answer(std::move(a)) {}
    // Runs however the event ends, so a sender is released even if its message was never
    // dispatched.
    ~SendEvent() override { answer->Give(0); }
    Message message;
    std::shared_ptr<Answer> answer;
};

} // namespace

// Runs on the GUI thread for each posted event. The event stays alive until this returns, so the
// references into it hold while a handler runs.
bool Dispatcher::event(QEvent* event) {
    SynchronizeWithPosters(); // before the event's fields are read
    if (event->type() == kMessageEvent) {
        const Message& m = static_cast<MessageEvent*>(event)->message;
        Dispatch(m.hwnd, m.message, m.wParam, m.lParam); // a destroyed window drops it
        return true;
    }
    if (event->type() == kTaskEvent) {
        // Moved out of the event, so the task and what it captured are destroyed at the end of
        // this block rather than with the event.
        auto task = std::move(static_cast<TaskEvent*>(event)->task);
        if (task) {
            task();
        }
        return true;
    }
    if (event->type() == kSendEvent) {
        auto* send = static_cast<SendEvent*>(event);
        const Message& m = send->message;
        // The answer is given only after the window procedure returns, so the sender stays blocked
        // for the whole handler.
        send->answer->Give(Dispatch(m.hwnd, m.message, m.wParam, m.lParam));
        return true;
    }
    return QObject::event(event);
}

bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostIfWindow(hwnd,
                        std::make_unique<MessageEvent>(Message{hwnd, message, wParam, lParam}));
}

bool PostTask(std::function<void()> task) {
    return PostToDispatcher(std::make_unique<TaskEvent>(std::move(task)));
}

// Must not be called on the GUI thread: the wait would block the thread that has to deliver the
// message. A result of 0 can mean that the event was not posted, that it was discarded, or that
// the handler answered 0.
LRESULT SendFromOtherThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Shared by the sender and the event, since either may let go of it first.
    auto answer = std::make_shared<Answer>();
    if (!PostIfWindow(
            hwnd, std::make_unique<SendEvent>(Message{hwnd, message, wParam, lParam}, answer))) {
        return 0;
    }
    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer given before the wait begins, as well as spurious wake-ups.
    answer->ready.wait(lock, [&] { return answer->done; });
    return answer->result;
}

} // namespace ui::detail
