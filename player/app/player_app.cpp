#include "player/app/player_app.h"

#include "platform/com/runtime.h"
#include "platform/media/registration.h"
#include "platform/media/wide_string.h"
#include "platform/system/known_folders.h"
#include "platform/system/single_instance.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "player/app/installation.h"
#include "player/app/main_dialog.h"
#include "player/app/work_folders.h"
#include "player/resources/resource_ids.h"
#include "player/resources/string_table.h"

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
        dialog.SetPendingFiles(std::move(paths));
    }
    dialog.DoModal();
    return 0;
}
