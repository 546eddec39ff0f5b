// A recording's split runs on a thread of its own while the window goes on painting and
// answering; after half a second a progress window shows the bytes done of the file,
// and its Cancel stops the split (which then leaves no file behind). While the split
// runs, the window takes no command: nothing may open or close a recording meanwhile.
#include "player/app/main_dialog.h"

#include "platform/ui/application.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_recording.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// What the split's thread tells the window.
struct SplitState {
    std::atomic<uint64_t> packetsRead{0};
    std::atomic<bool> done{false};
    std::atomic<int32_t> cancel{0};
    int32_t result = 0; // read once `done`
    std::function<void()> hook;
};

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

int32_t CPelvorMediaPlayerDlg::RunSplit(QvrFile* file, const std::string& recording,
                                        const std::string& folder, QvrExtractOptions options) {
    struct stat info {};
    const uint64_t fileBytes =
        stat(recording.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    const uint64_t headerBytes = file && file->data ? file->data->packets_position : 0;
    const uint64_t packetBytes = file ? file->packet_size : 0;

    auto state = std::make_shared<SplitState>();
    state->hook = m_splitHook;
    options.progress = [](void* context, uint64_t read, uint64_t) {
        auto* shared = static_cast<SplitState*>(context);
        shared->packetsRead.store(read, std::memory_order_relaxed);
        if (shared->hook) {
            shared->hook();
        }
    };
    options.progress_context = state.get();
    options.cancel = &state->cancel;

    const std::string name = recording.substr(recording.find_last_of('/') + 1);
    m_preparing = true;
    m_splitProgress.Begin(GetSafeHwnd(), "Preparing " + name + "...");
    m_splitProgress.SetCancelAction([state] { state->cancel.store(1); });
    std::thread worker([state, file, folder, options] {
        state->result = qvr_extract_channels(file, folder.c_str(), &options);
        state->done.store(true);
    });
    while (!state->done.load()) {
        ui::ProcessEventsUntil([&] { return state->done.load(); }, 100);
        if (m_splitProgress.Cancelled() || m_closeAfterPrepare) {
            state->cancel.store(1);
        }
        const uint64_t done =
            headerBytes + state->packetsRead.load(std::memory_order_relaxed) * packetBytes;
        const uint64_t shown = fileBytes ? std::min(done, fileBytes) : done;
        m_splitProgress.Update("Preparing " + name + ": " + Megabytes(shown) + " of " +
                                   Megabytes(fileBytes),
                               fileBytes ? static_cast<double>(shown) / fileBytes : 0);
    }
    worker.join();
    m_splitProgress.SetCancelAction({});
    m_splitProgress.End();
    m_preparing = false;
    if (m_closeAfterPrepare) {
        m_closeAfterPrepare = false;
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
    }
    return state->result;
}

bool CPelvorMediaPlayerDlg::TakenWhilePreparing(UINT message) {
    if (!m_preparing) {
        return false;
    }
    switch (message) {
    case WM_CLOSE: // closes once the split has stopped
        m_closeAfterPrepare = true;
        return true;
    case WM_COMMAND:
    case WM_DROPFILES:
    case WM_KEYDOWN:
    case WM_HSCROLL:
    case WM_RBUTTONUP:
    case WM_PLAYER_FILEMENU:
    case WM_PLAYER_LOADPENDING:
        return true;
    default:
        return false;
    }
}
