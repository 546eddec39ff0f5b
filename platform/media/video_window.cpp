/*
 * Shows video frames in a widget that lives on the GUI thread, while calls may arrive from others.
 * Requests about the window are recorded in Impl::wanted and brought to the widget by Apply; the
 * frame and its destination go into a FrameSlot, which paintEvent reads after Repaint asks for an
 * update. Each of the two stores has its own mutex. Posted Apply and Repaint tasks hold the Impl
 * weakly, so they do nothing once it is gone.
 */
#include "platform/media/video_window.h"

#include "platform/ui/application.h"
#include "platform/ui/qt_window.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <mutex>

namespace media {

namespace {

// What the widget paints; shared with the window object, which may go first.
struct FrameSlot {
    std::mutex mutex;
    std::shared_ptr<const VideoFrame> frame;
    VideoWindowPlacement destination;
};

class VideoWidget : public QWidget {
public:
    explicit VideoWidget(std::shared_ptr<FrameSlot> slot) : m_slot(std::move(slot)) {
        // Qt then skips clearing the background, so paintEvent has to cover the whole widget
        // itself, hence its black fills.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        std::shared_ptr<const VideoFrame> frame;
        VideoWindowPlacement destination;
        {
            // Only the pointer is copied under the lock; the reference keeps the pixels alive
            // while painting, even if Present swaps the slot's frame.
            std::lock_guard lock(m_slot->mutex);
            frame = m_slot->frame;
            destination = m_slot->destination;
        }
        QPainter painter(this);
        const QRect target =
            destination.width > 0 && destination.height > 0
                ? QRect(destination.left, destination.top, destination.width, destination.height)
                : rect();
        if (!frame || frame->width <= 0 || frame->height <= 0) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        if (target != rect())
            painter.fillRect(rect(), Qt::black);
        // QImage wraps the pixels without a copy, with rows packed at width * 4 bytes: 2560 for a
        // width of 640.
        const QImage image(frame->bgra.data(), frame->width, frame->height, frame->width * 4,
                           QImage::Format_RGB32);
        if (target.size() == image.size()) {
            painter.drawImage(target.topLeft(), image); // 1:1, a plain copy
            return;
        }
        // Qt's raster engine hands a fill of many rows to its thread pool and waits for it;
        // for one picture the hand-over costs more than it saves. Bands of fewer rows are
        // filled here, each the same pixels the whole would have.
        constexpr int kBandRows = 64;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole target is drawn each time and the clip picks the band, so the scaling does not
        // change between bands. A target of 150 rows from 0 takes bands at 0, 64 and 128.
        for (int top = target.top(); top <= target.bottom(); top += kBandRows) {
            painter.setClipRect(QRect(target.left(), top, target.width(), kBandRows));
            painter.drawImage(target, image);
        }
    }

private:
    std::shared_ptr<FrameSlot> m_slot;
};

} // namespace

struct VideoWindow::Impl : std::enable_shared_from_this<Impl> {
    struct Wanted {
        intptr_t owner = 0;
        VideoWindowPlacement placement;
        bool visible = false;
        std::string caption = "ActiveMovie Window";
    };

    ~Impl() {
        if (!widget)
            return;
        const HWND window = hwnd;
        QPointer<VideoWidget> doomed = widget;
        // Captures the handle and a QPointer instead of this, because a posted task runs after the
        // Impl is gone. If Qt has already deleted the widget, the QPointer is null and the delete
        // does nothing.
        auto destroy = [window, doomed] {
            if (IsWindow(window))
                DestroyWindow(window);
            else
                delete doomed.data();
        };
        if (ui::IsGuiThread())
            destroy();
        else
            ui::PostToGuiThread(destroy);
    }

    // Runs `task` with this object on the GUI thread: now when called there, else posted.
    void OnGui(void (*task)(Impl&)) {
        if (ui::IsGuiThread()) {
            task(*this);
            return;
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        ui::PostToGuiThread([weak, task] {
            if (auto self = weak.lock())
                task(*self);
        });
    }

    // GUI thread: brings the widget to what was asked for last.
    static void Apply(Impl& self) {
        // Works from a copy so that no window call runs under the lock. Since the whole state is
        // applied each time, several queued calls settle on the latest.
        Wanted wanted;
        {
            std::lock_guard lock(self.mutex);
            wanted = self.wanted;
        }
        HWND owner = reinterpret_cast<HWND>(wanted.owner);
        if (owner && !ui::WidgetFromHwnd(owner))
            return; // the owner is gone (and our widget with it): wait for a new one
        // The window can be destroyed along with its owner. A new widget starts without a parent,
        // so ownerApplied returns to 0 and a non-zero owner is set again below.
        if (!self.widget || !IsWindow(self.hwnd)) {
            self.widget = new VideoWidget(self.slot);
            self.widget->hide();
            self.hwnd = ui::AdoptWidget(self.widget);
            self.ownerApplied = 0;
        }
        if (self.ownerApplied != wanted.owner) {
            SetParent(self.hwnd, owner);
            self.ownerApplied = wanted.owner;
        }
        const VideoWindowPlacement& p = wanted.placement;
        MoveWindow(self.hwnd, p.left, p.top, p.width, p.height, TRUE);
        self.widget->setWindowTitle(QString::fromStdString(wanted.caption));
        ShowWindow(self.hwnd, wanted.visible ? SW_SHOWNA : SW_HIDE);
        self.widget->update();
    }

    static void Repaint(Impl& self) {
        // Cleared before the update, so a frame presented from here on asks for its own repaint.
        self.repaintPosted = false;
        if (self.widget)
            self.widget->update();
    }

    std::mutex mutex;
    Wanted wanted; // guarded by mutex
    std::shared_ptr<FrameSlot> slot = std::make_shared<FrameSlot>();
    std::atomic<bool> repaintPosted{false};
    // GUI thread only.
    QPointer<VideoWidget> widget;
    HWND hwnd = nullptr;
    intptr_t ownerApplied = 0;
};

VideoWindow::VideoWindow() : m_impl(std::make_shared<Impl>()) {
    m_impl->OnGui(&Impl::Apply);
}

VideoWindow::~VideoWindow() = default;

bool VideoWindow::IsOwnerValid(intptr_t owner) {
    return owner == 0 || IsWindow(reinterpret_cast<HWND>(owner));
}

void VideoWindow::Present(std::shared_ptr<const VideoFrame> frame) {
    {
        // The frame must be in the slot before repaintPosted is tested; otherwise a pending
        // repaint could show the old one and nothing would ask for the new.
        std::lock_guard lock(m_impl->slot->mutex);
        m_impl->slot->frame = std::move(frame);
    }
    // One repaint pending at a time: the widget paints whatever frame is newest then.
    if (!m_impl->repaintPosted.exchange(true)) {
        if (ui::IsGuiThread()) {
            Impl::Repaint(*m_impl);
            return;
        }
        std::weak_ptr<Impl> weak = m_impl;
        // If posting fails the flag is taken back; left set, it would stop later frames from
        // posting a repaint.
        if (!ui::PostToGuiThread([weak] {
                if (auto self = weak.lock())
                    Impl::Repaint(*self);
            }))
            m_impl->repaintPosted = false;
    }
}

void VideoWindow::SetOwner(intptr_t owner) {
    {
        // The lock ends before OnGui, which on the GUI thread runs Apply at once, and Apply takes
        // the same mutex.
        std::lock_guard lock(m_impl->mutex);
        m_impl->wanted.owner = owner;
    }
    m_impl->OnGui(&Impl::Apply);
}

void VideoWindow::SetPlacement(const VideoWindowPlacement& placement) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->wanted.placement = placement;
    }
    m_impl->OnGui(&Impl::Apply);
}

void VideoWindow::SetVisible(bool visible) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->wanted.visible = visible;
    }
    m_impl->OnGui(&Impl::Apply);
}

void VideoWindow::SetCaption(const std::string& caption) {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->wanted.caption = caption;
    }
    m_impl->OnGui(&Impl::Apply);
}

void VideoWindow::SetDestination(const VideoWindowPlacement& destination) {
    {
        // paintEvent reads the destination from the slot, so the slot's mutex guards it and a
        // repaint is enough.
        std::lock_guard lock(m_impl->slot->mutex);
        m_impl->slot->destination = destination;
    }
    m_impl->OnGui(&Impl::Repaint);
}

} // namespace media
