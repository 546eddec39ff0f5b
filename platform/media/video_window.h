// The video renderer's window: a widget that paints the last presented frame stretched to
// its size. Every call may come from any thread; the widget itself is only touched on the
// GUI thread (calls there act at once, calls from elsewhere are posted). Without a GUI
// application nothing is shown, and frames are still accepted.
#pragma once

#include "platform/media/video_frame.h"

#include <cstdint>
#include <memory>
#include <string>

namespace media {

struct VideoWindowPlacement {
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;
};

class VideoWindow {
public:
    VideoWindow();
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // Whether `owner` is a window handle (0 counts as valid: no owner). Any thread.
    static bool IsOwnerValid(intptr_t owner);

    // The frame to paint from now on.
    void Present(std::shared_ptr<const VideoFrame> frame);

    // 0 makes the window a hidden-until-shown top-level window; otherwise it becomes a
    // child of the owner's window, placed in the owner's client co-ordinates.
    void SetOwner(intptr_t owner);
    // The whole window: owner client co-ordinates for a child, screen for a top-level.
    void SetPlacement(const VideoWindowPlacement& placement);
    void SetVisible(bool visible);
    void SetCaption(const std::string& caption);
    // Where in the window the picture is drawn; width 0: the whole window.
    void SetDestination(const VideoWindowPlacement& destination);

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace media
