// Inside platform/ui only: the window records behind the handles and the object on
// the GUI thread that delivers posted messages, timer ticks and translated Qt events.
#pragma once

#include "platform/ui/drop_files.h"
#include "platform/ui/qt_window.h"
#include "platform/ui/window.h"

#include <QEventLoop>
#include <QMargins>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui::detail {

struct ModalLoop {
    QEventLoop loop;
    int result = 0;
};

// One window. Lives in the registry from creation to the end of DestroyWindow; touched
// only on the GUI thread.
struct WindowRecord {
    HWND hwnd = nullptr;
    QPointer<QWidget> widget;
    HWND parent = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    LONG_PTR userData = 0;
    std::string text; // used when the class keeps no text of its own
    WindowClass windowClass;
    std::shared_ptr<WindowProcedure> procedure;
    std::map<UINT_PTR, int> timers; // window timer id -> Qt timer id
    std::vector<ModalLoop*> modalLoops;
    bool acceptFiles = false;
    // Sees the keys of this window and of every window inside it first (SetKeyFilter).
    std::shared_ptr<std::function<bool(const MSG&)>> keyFilter;
    bool destroying = false;
    bool ownsWidget = true; // false: DestroyWindow leaves the widget to its owner
    // Last WM_SIZE / WM_MOVE sent, so a Qt event that repeats them sends nothing.
    WPARAM sentSizeType = ~WPARAM{0};
    int sentWidth = -1;
    int sentHeight = -1;
    bool sentMove = false;
    int sentX = 0;
    int sentY = 0;
};

// Delivers posted messages and tasks, timer ticks and the Qt events of every window.
class Dispatcher : public QObject {
public:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void timerEvent(QTimerEvent* event) override;
};

// Made and removed by the Application; PostMessage and PostToGuiThread post to it.
void InstallDispatcher(Dispatcher* dispatcher);
Dispatcher* CurrentDispatcher();
bool OnGuiThread();

// Any thread: whether the handle is a live window.
bool Exists(HWND hwnd);
// Any thread: posts `event` to the dispatcher when hwnd is a window / when it exists.
bool PostIfWindow(HWND hwnd, std::unique_ptr<QEvent> event);
bool PostToDispatcher(std::unique_ptr<QEvent> event);
// Passes through the lock that posting holds, so that what the poster wrote before
// posting is visibly ordered before delivery (Qt's own queue lock is invisible to the
// thread sanitizer).
void SynchronizeWithPosters();

// Queue to the GUI thread (any thread); false when the window (or the dispatcher) is
// gone.
bool PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool PostTask(std::function<void()> task);
// SendMessage from a thread other than the GUI thread: waits for the answer.
LRESULT SendFromOtherThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The live record of a window (also while it handles WM_DESTROY), GUI thread only.
WindowRecord* Find(HWND hwnd);
WindowRecord* FindByWidget(const QObject* widget);
// Records a new window for `widget` and starts translating its events.
WindowRecord* Register(QWidget* widget, HWND parent, DWORD style, DWORD exStyle, int id,
                       WindowProcedure procedure, WindowClass windowClass);
// WM_DESTROY, the children, WM_NCDESTROY, then the record goes; the widget is hidden
// and deleted later (it may be in the middle of its own event).
bool Destroy(HWND hwnd);
// Destroys every window (the Application's end).
void DestroyAll();
std::vector<HWND> Children(HWND parent);

// Calls the window procedure (DefWindowProc when it has none); 0 for a handle that is
// not a window.
LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_SIZE / WM_MOVE when the widget's state differs from what was last sent.
void NotifySize(HWND hwnd);
void NotifyMove(HWND hwnd);
// Asks a top-level window for WM_GETMINMAXINFO and applies its track sizes.
void QueryMinMaxInfo(HWND hwnd);

// Non-client size of a top-level window (zero for a child, or before it is shown).
QMargins FrameMargins(const QWidget* widget);

// Timers of a window, removed with it.
void StopTimers(WindowRecord& record);

// File drops (drop_files.cpp).
HDROP CreateDrop(std::vector<std::string> paths, POINT point);
void FreeDrop(HDROP drop);

// Window classes (window_classes.cpp); the plain class and the standard controls are
// always there.
bool FindWindowClass(const std::string& name, WindowClass* windowClass);
// Registers the dialog class and the standard controls (standard_classes.cpp).
void RegisterStandardClasses();
// Default handling every window shares beyond DefWindowProc's own: fonts and icons
// (gdi_objects.cpp); true when handled.
bool DefaultObjectMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

} // namespace ui::detail
