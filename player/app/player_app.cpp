#include "app/player_app.h"

#include "app/installation.h"
#include "app/main_dialog.h"
#include "app/work_folders.h"
#include "com/runtime.h"
#include "media/registration.h"
#include "media/wide_string.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "system/known_folders.h"
#include "system/single_instance.h"
#include "ui/message_box.h"
#include "ui/window.h"

CPelvorMediaPlayerApp::CPelvorMediaPlayerApp(std::vector<std::string> files)
    : m_files(std::move(files)) {}

int CPelvorMediaPlayerApp::InitInstance() {
    // Held until the process ends, so a second instance ends at once and silently.
    static sys::SingleInstanceLock instance;
    const bool alone = instance.TryAcquire("Quenlo");
    if (!alone && instance.HeldElsewhere()) {
        return 0;
    }
    // No other player runs: a work folder left in place is one that a killed run could
    // not remove.
    if (alone) {
        const std::vector<std::string> stayed =
            RemoveStaleWorkFolders(sys::AppDataFolder() + "/Quenlo");
        for (const std::string& folder : stayed) {
            const std::string text = "The work folder " + folder +
                                     " of an earlier run could not be removed; please "
                                     "remove it yourself.";
            MessageBox(nullptr, text.c_str(), resources::LoadPlayerString(IDS_APP_TITLE), MB_OK);
        }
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
