// Helpers of the engine tests: windows that stand for the dialog and its panes, the
// renderers of a built graph, the frames they present, and the simulator's stamps.
#pragma once

#include "platform/media/renderer_probe.h"
#include "player/engine/dxgraph.h"

#include "deadline.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine_test {

// A top-level window (the dialog) that counts the graph notifications it receives, and
// child panes inside it.
class DialogWindow {
public:
    DialogWindow();
    ~DialogWindow();
    HWND hwnd() const { return hwnd_; }
    // A pane whose client area is width × height.
    HWND AddPane(int width, int height);
    // WM_GRAPHNOTIFY messages received, and how many of them carried lParam 0.
    int Notifications() const { return notifications_->first; }
    int PlaybackNotifications() const { return notifications_->second; }

private:
    HWND hwnd_ = nullptr;
    std::shared_ptr<std::pair<int, int>> notifications_ = std::make_shared<std::pair<int, int>>();
};

// A presented picture, RGB24 top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    REFERENCE_TIME sampleStart = 0;
    const uint8_t* Pixel(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * width + x) * 3];
    }
};

// The filter named `name` in the graph (AddRef'd), or null.
IBaseFilter* FindFilter(CDXGraph& graph, const wchar_t* name);
// Names of the graph's filters, in enumeration order.
std::vector<std::wstring> FilterNames(CDXGraph& graph);
// The probe of the graph's video renderer (AddRef'd), or null.
IRendererProbe* VideoProbe(CDXGraph& graph);

// The last frame the video renderer presented, if any.
std::optional<Picture> PresentedPicture(CDXGraph& graph);
// Runs the event loop until the video renderer has presented more than `countBefore`
// frames and `accept` agrees with the last one.
std::optional<Picture> WaitForPicture(CDXGraph& graph, LONG countBefore,
                                      const std::function<bool(const Picture&)>& accept,
                                      int timeoutMs = test_support::kDeadlineMs);
LONG PresentedCount(CDXGraph& graph);

// The picture as it was before the rotation filter turned it by `mode`.
Picture Unturned(const Picture& turned, int32_t mode);
// The frame number of an upright picture of ours, if it carries a readable stamp.
std::optional<qvr_synth::PictureStamp> Stamp(const Picture& picture);
// Mean absolute difference per byte against the simulator's own picture of that frame.
double DifferenceFromSimulator(const Picture& picture, int frame, int channel);

// Waits (running the event loop) until the graph reports `state`.
bool WaitForState(CDXGraph& graph, bool (CDXGraph::*query)(),
                  int timeoutMs = test_support::kDeadlineMs);

struct GraphDeleter {
    void operator()(CDXGraph* graph) const {
        graph->ReleaseGraph();
        delete graph;
    }
};
using GraphPtr = std::unique_ptr<CDXGraph, GraphDeleter>;

// Answers `graph`'s events as `dialog` is told of them until the graph tells of its end
// (HandleGraphEvents answers 2), within the deadline; `lastAnswer` gets the last answer.
bool WaitForTheEnd(const DialogWindow& dialog, CDXGraph& graph, int* lastAnswer = nullptr);

// Opens `file` in a fresh graph owned by `dialog`, shows it in `pane` and answers it; a
// test failure when any step fails.
GraphPtr OpenInPane(const DialogWindow& dialog, HWND pane, const std::wstring& file);
// The same with slot `slot` of `recording`, read straight from it (OpenRecordingChannel).
GraphPtr OpenSlotInPane(const DialogWindow& dialog, HWND pane, const std::wstring& recording,
                        int slot, int sync);

// Records the message boxes shown while it lives and gives `answer` to each.
class MessageRecorder {
public:
    struct Message {
        HWND owner;
        std::string text;
        std::string caption;
        unsigned type;
    };
    explicit MessageRecorder(int answer = 2 /* IDCANCEL */);
    ~MessageRecorder();
    const std::vector<Message>& messages() const { return messages_; }
    std::vector<std::string> Texts() const;

private:
    std::vector<Message> messages_;
};

// Rotate.ini in the settings folder ($XDG_CONFIG_HOME/quenlo of this process); writing
// it removes one in the current directory.
void WriteRotateIni(const std::string& text);
std::string ReadRotateIni();
// The text of the Rotation key's line in Rotate.ini (after "Rotation=", line end removed).
std::string StoredRotationText();

} // namespace engine_test
