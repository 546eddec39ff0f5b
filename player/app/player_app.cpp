#include "app/player_app.h"

#include "app/installation.h"
#include "app/main_dialog.h"
#include "com/runtime.h"
#include "media/registration.h"
#include "media/wide_string.h"
#include "system/known_folders.h"
#include "system/single_instance.h"
#include "ui/window.h"

CPelvorMediaPlayerApp::CPelvorMediaPlayerApp(std::vector<std::string> files)
    : m_files(std::move(files)) {}

int CPelvorMediaPlayerApp::InitInstance() {
    // Held until the process ends, so a second instance ends at once and silently.
    static sys::SingleInstanceLock instance;
    if (!instance.TryAcquire("Quenlo") && instance.HeldElsewhere()) {
        return 0;
    }
    CoInitialize(nullptr);
    media::RegisterBuiltinClasses();
    RegisterMissingModules(sys::ExecutableFolder());

    CPelvorMediaPlayerDlg dialog;
    if (!m_files.empty()) {
        std::vector<std::wstring> paths;
        for (const std::string& file : m_files) {
            paths.push_back(media::Utf8ToWide(file));
        }
        // Loaded once the dialog runs, as if they had been dropped on it.
        dialog.m_pendingFiles = std::move(paths);
    }
    dialog.DoModal();
    return 0;
}
