// The GUI application: makes the toolkit's application object on the calling thread
// (which becomes the GUI thread), runs its event loop and quits it. With
// QT_QPA_PLATFORM=offscreen it runs headless. One at a time per process.
#pragma once

#include "platform/ui/window_types.h"

#include <functional>
#include <memory>

namespace ui {

class Application {
public:
    // argc must outlive the object (the toolkit keeps a reference to it).
    Application(int& argc, char** argv);
    // For tests and tools: a program name and no arguments.
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    // Destroys every window still open and restores the message box handler.
    ~Application();

    // Runs the event loop until PostQuitMessage; answers its exit code.
    int Run();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True on the thread that made the Application.
bool IsGuiThread();

// Runs `task` on the GUI thread, in order with posted messages. FALSE when no
// Application runs. Safe from any thread.
BOOL PostToGuiThread(std::function<void()> task);

// Runs the event loop for `milliseconds` (GUI thread; used by tests).
void ProcessEventsFor(int milliseconds);
// Runs the event loop until `done` answers true (checked between events and at least
// every few milliseconds) or `timeoutMilliseconds` pass; answers `done()`.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds);

} // namespace ui

// Ends Application::Run with `exitCode` once the messages posted before it are handled.
// Safe from any thread.
void PostQuitMessage(int exitCode);
