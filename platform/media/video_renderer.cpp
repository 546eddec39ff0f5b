/*
 * Shows a stream of uncompressed pictures in a window and answers the window, picture and probe
 * interfaces about it. Connecting stores the layout of the accepted type; PrepareSample then turns
 * a sample into a frame, either the sample's own or a converted one, and DoRenderSample keeps it
 * as the last frame and passes it to the window. Separate mutexes guard the format, the window
 * settings and the last frame, because streaming and application calls may come on different
 * threads. Calls into the window are made with none of them held.
 */
#include "platform/media/video_renderer.h"

#include "platform/media/graph_interfaces.h"
#include "platform/media/media_guids.h"
#include "platform/media/renderer_base.h"
#include "platform/media/renderer_probe.h"
#include "platform/media/video_format.h"
#include "platform/media/video_frame.h"
#include "platform/media/video_frame_sample.h"
#include "platform/media/video_window.h"

#include <atomic>
#include <cstring>
#include <new>

namespace media {

namespace {

// The window style a renderer's window starts with (overlapped window, clipping).
constexpr LONG kDefaultWindowStyle = 0x06CF0000;

// Placement, visibility, owner and destination are kept here as well as passed to the window, and
// the getters answer from the members alone.
class CVideoRenderer : public CBaseRenderer,
                       public IVideoWindow,
                       public IBasicVideo,
                       public IRendererProbe {
public:
    CVideoRenderer(IUnknown* outer, HRESULT* phr)
        : CBaseRenderer(CLSID_VideoRenderer, L"Video Renderer", outer, phr) {}

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // The casts pick the base whose method table fits the interface asked for; with several
        // bases deriving from IUnknown, a bare `this` would not do.
        if (riid == IID_IVideoWindow)
            return GetInterface(static_cast<IVideoWindow*>(this), ppv);
        if (riid == IID_IBasicVideo)
            return GetInterface(static_cast<IBasicVideo*>(this), ppv);
        if (riid == IID_IRendererProbe)
            return GetInterface(static_cast<IRendererProbe*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }

    // CBaseRenderer.
    HRESULT CheckMediaType(const CMediaType* type) override {
        // Asks the same question as SetMediaType, so a type accepted here is not refused there.
        VideoLayout layout;
        return DescribeVideo(*type, &layout) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetMediaType(const CMediaType* type) override {
        VideoLayout layout;
        if (!DescribeVideo(*type, &layout))
            return VFW_E_TYPE_NOT_ACCEPTED;
        VIDEOINFOHEADER vih;
        std::memcpy(&vih, type->pbFormat, sizeof vih);
        std::lock_guard lock(m_formatMutex);
        // Changed together under one lock, so a reader can't pair the new layout with the old
        // frame time. `m_connected` lets the IBasicVideo size and time queries answer until
        // BreakConnect.
        m_layout = layout;
        m_avgTimePerFrame = vih.AvgTimePerFrame;
        m_connected = true;
        return S_OK;
    }

    HRESULT CompleteConnect(IPin*) override {
        VideoWindowPlacement placement;
        bool apply = false;
        {
            // The one place that holds two of the mutexes: format first, then window. Code that
            // comes to need both must keep this order, or two threads can deadlock.
            std::lock_guard lock(m_formatMutex);
            std::lock_guard window(m_windowMutex);
            // `m_placementSet` is left false here, so a later connection with another picture size
            // fits the window again, until Place sets the flag.
            if (!m_placementSet) {
                // A new window takes the picture's size, as long as nobody placed it.
                m_placement.width = m_layout.width;
                m_placement.height = m_layout.height;
                placement = m_placement;
                apply = true;
            }
        }
        // The window gets a copy after the locks are gone, so a slow window call holds up nobody
        // who waits for the settings.
        if (apply)
            m_window.SetPlacement(placement);
        return S_OK;
    }

    void BreakConnect() override {
        std::lock_guard lock(m_formatMutex);
        // The layout itself stays; the size and time queries just begin to answer
        // VFW_E_NOT_CONNECTED.
        m_connected = false;
    }

    // Upstream writes into the renderer's own frames; one that writes them as the window
    // paints them spares the conversion below.
    HRESULT CreateInputAllocator(IMemAllocator** allocator) override {
        HRESULT hr = S_OK;
        // The allocator gets a copy of the pool, which shares its shelf: frames lent upstream and
        // frames converted into here come from one stock.
        auto* made = new (std::nothrow) CVideoFrameAllocator(m_frames, &hr);
        if (!made)
            return E_OUTOFMEMORY;
        // A reference held for the length of the query. The release below then leaves the caller's
        // reference in place, or drops the last one when construction or the query failed.
        made->NonDelegatingAddRef();
        if (SUCCEEDED(hr))
            hr = made->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                   reinterpret_cast<void**>(allocator));
        made->NonDelegatingRelease();
        return hr;
    }

    // Enough frames that a filter passing its frames through may lend them upstream.
    HRESULT GetInputAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        *props = ALLOCATOR_PROPERTIES{};
        props->cBuffers = kLentBuffersLeast;
        return S_OK;
    }

    HRESULT PrepareSample(IMediaSample* sample) override {
        VideoLayout layout;
        {
            std::lock_guard lock(m_formatMutex);
            // Copied, so that the lock isn't held through a conversion.
            layout = m_layout;
        }
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        // Tried first because it needs no copy; null means the bytes have to be converted from the
        // connection's layout.
        std::shared_ptr<VideoFrame> frame = WrittenAsPainted(sample, layout);
        if (!frame) {
            BYTE* data = nullptr;
            if (FAILED(sample->GetPointer(&data)) || !data)
                return S_FALSE;
            const LONG length = sample->GetActualDataLength();
            frame = m_frames.Acquire();
            // A sample shorter than a picture is dropped rather than read past its end.
            if (length <= 0 ||
                !m_converter.Convert(layout, data, static_cast<size_t>(length), frame.get()))
                return S_FALSE;
        }
        // A sample without a time counts as starting at 0.
        frame->start = timed ? start : 0;
        // Waits here for DoRenderSample. A sample dropped with S_FALSE above leaves this member
        // alone.
        m_prepared = std::move(frame);
        return S_OK;
    }

    void DoRenderSample(IMediaSample*) override {
        if (!m_prepared)
            return;
        {
            // The extra hold keeps the frame off the pool's shelf, and so its pixels from being
            // reused, as long as GetCurrentImage or the probe may ask for it.
            std::lock_guard lock(m_lastMutex);
            m_last = m_prepared;
        }
        m_window.Present(std::move(m_prepared));
        ++m_presented;
    }

    void OnActive() override {
        bool show = false;
        {
            std::lock_guard lock(m_windowMutex);
            // Like a platform video window, it shows itself when the graph first pauses,
            // unless its visibility was set.
            if (!m_visibleSet) {
                // Nothing clears this flag again, so a window hidden after the first start isn't
                // shown by the next one.
                m_visibleSet = true;
                m_visible = true;
                show = true;
            }
        }
        if (show)
            m_window.SetVisible(true);
    }

    // IVideoWindow.
    HRESULT put_Caption(LPCWSTR caption) override {
        if (!caption)
            return E_POINTER;
        m_window.SetCaption(WideToUtf8(caption));
        return S_OK;
    }
    HRESULT put_WindowStyle(LONG style) override {
        std::lock_guard lock(m_windowMutex);
        m_style = style;
        return S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        if (!style)
            return E_POINTER;
        std::lock_guard lock(m_windowMutex);
        *style = m_style;
        return S_OK;
    }
    HRESULT put_Visible(LONG visible) override {
        {
            std::lock_guard lock(m_windowMutex);
            m_visibleSet = true;
            // Any value but OAFALSE shows the window; after put_Visible(1), get_Visible gives
            // OATRUE.
            m_visible = visible != OAFALSE;
        }
        m_window.SetVisible(visible != OAFALSE);
        return S_OK;
    }
    HRESULT get_Visible(LONG* visible) override {
        if (!visible)
            return E_POINTER;
        std::lock_guard lock(m_windowMutex);
        *visible = m_visible ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT put_Left(LONG left) override {
        return Place([left](VideoWindowPlacement& p) { p.left = left; });
    }
    HRESULT get_Left(LONG* left) override { return Read(left, &VideoWindowPlacement::left); }
    HRESULT put_Top(LONG top) override {
        return Place([top](VideoWindowPlacement& p) { p.top = top; });
    }
    HRESULT get_Top(LONG* top) override { return Read(top, &VideoWindowPlacement::top); }
    HRESULT put_Width(LONG width) override {
        if (width < 0)
            return E_INVALIDARG;
        return Place([width](VideoWindowPlacement& p) { p.width = width; });
    }
    HRESULT get_Width(LONG* width) override { return Read(width, &VideoWindowPlacement::width); }
    HRESULT put_Height(LONG height) override {
        if (height < 0)
            return E_INVALIDARG;
        return Place([height](VideoWindowPlacement& p) { p.height = height; });
    }
    HRESULT get_Height(LONG* height) override {
        return Read(height, &VideoWindowPlacement::height);
    }
    HRESULT put_Owner(OAHWND owner) override {
        // Checked before anything is stored, so a refused handle leaves the old owner in place.
        if (!VideoWindow::IsOwnerValid(owner))
            return E_INVALIDARG;
        {
            std::lock_guard lock(m_windowMutex);
            m_owner = owner;
        }
        m_window.SetOwner(owner);
        return S_OK;
    }
    HRESULT get_Owner(OAHWND* owner) override {
        if (!owner)
            return E_POINTER;
        std::lock_guard lock(m_windowMutex);
        *owner = m_owner;
        return S_OK;
    }
    HRESULT put_MessageDrain(OAHWND drain) override {
        std::lock_guard lock(m_windowMutex);
        m_drain = drain;
        return S_OK;
    }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        if (width < 0 || height < 0)
            return E_INVALIDARG;
        // Replaces the four values in one change, so the window goes straight to its new place
        // instead of through the steps that single setters would cause.
        return Place([&](VideoWindowPlacement& p) { p = {left, top, width, height}; });
    }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        std::lock_guard lock(m_windowMutex);
        *left = m_placement.left;
        *top = m_placement.top;
        *width = m_placement.width;
        *height = m_placement.height;
        return S_OK;
    }

    // IBasicVideo.
    HRESULT get_AvgTimePerFrame(REFERENCE_TIME* time) override {
        if (!time)
            return E_POINTER;
        std::lock_guard lock(m_formatMutex);
        if (!m_connected)
            return VFW_E_NOT_CONNECTED;
        *time = m_avgTimePerFrame;
        return S_OK;
    }
    HRESULT get_VideoWidth(LONG* width) override {
        LONG height = 0;
        // The unwanted height goes to a local; a null `width` is caught by GetVideoSize.
        return GetVideoSize(width, &height);
    }
    HRESULT get_VideoHeight(LONG* height) override {
        LONG width = 0;
        return GetVideoSize(&width, height);
    }
    HRESULT GetVideoSize(LONG* width, LONG* height) override {
        if (!width || !height)
            return E_POINTER;
        std::lock_guard lock(m_formatMutex);
        if (!m_connected)
            return VFW_E_NOT_CONNECTED;
        *width = m_layout.width;
        *height = m_layout.height;
        return S_OK;
    }
    HRESULT SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override {
        // Zero is refused too, because GetDestinationPosition takes a width above zero as the sign
        // that a destination was set.
        if (width <= 0 || height <= 0)
            return E_INVALIDARG;
        m_window.SetDestination({left, top, width, height});
        std::lock_guard lock(m_windowMutex);
        m_destination = {left, top, width, height};
        return S_OK;
    }
    HRESULT GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (!left || !top || !width || !height)
            return E_POINTER;
        std::lock_guard lock(m_windowMutex);
        // The default destination is the whole window.
        const VideoWindowPlacement d =
            m_destination.width > 0
                ? m_destination
                : VideoWindowPlacement{0, 0, m_placement.width, m_placement.height};
        *left = d.left;
        *top = d.top;
        *width = d.width;
        *height = d.height;
        return S_OK;
    }
    HRESULT SetDefaultDestinationPosition() override {
        m_window.SetDestination({});
        std::lock_guard lock(m_windowMutex);
        // An empty placement stands for the default. GetDestinationPosition then follows the
        // stored window size, for example 0, 0, 640, 480 for a 640 × 480 window.
        m_destination = {};
        return S_OK;
    }
    HRESULT GetCurrentImage(LONG* bufferSize, LONG* dibImage) override {
        if (!bufferSize)
            return E_POINTER;
        std::shared_ptr<const VideoFrame> frame;
        {
            std::lock_guard lock(m_lastMutex);
            // Holding the frame is enough to read it after the lock is gone: a newer picture
            // replaces `m_last`, and the pool doesn't hand this frame out while it is held.
            frame = m_last;
        }
        if (!frame)
            return E_UNEXPECTED;
        const size_t rowBytes = static_cast<size_t>(frame->width) * 4;
        const size_t pixels = rowBytes * static_cast<size_t>(frame->height);
        const size_t needed = sizeof(BITMAPINFOHEADER) + pixels;
        // Without a buffer the call just tells the size in bytes: a 640 × 480 picture takes 40 +
        // 2560 × 480 = 1,228,840. The limit on picture sides keeps the sum within a LONG.
        if (!dibImage) {
            *bufferSize = static_cast<LONG>(needed);
            return S_OK;
        }
        // The sign is tested first, since a negative size turned into size_t would look huge and
        // pass.
        if (*bufferSize < 0 || static_cast<size_t>(*bufferSize) < needed)
            return E_OUTOFMEMORY;
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = frame->width;
        header.biHeight = frame->height; // bottom-up rows, as a packed DIB has them
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(pixels);
        auto* out = reinterpret_cast<BYTE*>(dibImage);
        std::memcpy(out, &header, sizeof header);
        out += sizeof header;
        const size_t rows = static_cast<size_t>(frame->height);
        // Turns the picture over, because the frame has its top row first while a positive
        // biHeight promises the bottom one: with 480 rows, output row 0 is frame row 479.
        for (size_t row = 0; row < rows; ++row)
            std::memcpy(out + row * rowBytes, frame->bgra.data() + (rows - 1 - row) * rowBytes,
                        rowBytes);
        *bufferSize = static_cast<LONG>(needed);
        return S_OK;
    }

    // IRendererProbe.
    HRESULT GetLastPresentedFrame(std::vector<uint8_t>* bgra, LONG* width, LONG* height,
                                  REFERENCE_TIME* sampleStart) override {
        std::shared_ptr<const VideoFrame> frame;
        {
            std::lock_guard lock(m_lastMutex);
            frame = m_last;
        }
        // Until a first picture is presented the answer is S_FALSE, with no output written.
        if (!frame)
            return S_FALSE;
        // A caller passes null for what it doesn't want. The pixels keep the frame's order, top
        // row first, unlike those of GetCurrentImage.
        if (bgra)
            *bgra = frame->bgra;
        if (width)
            *width = frame->width;
        if (height)
            *height = frame->height;
        if (sampleStart)
            *sampleStart = frame->start;
        return S_OK;
    }
    LONG GetPresentedCount() override { return m_presented; }
    LONGLONG GetRenderedBytes() override { return 0; }

private:
    // The sample's own frame, when its writer filled it with this layout's picture as the
    // window paints it.
    static std::shared_ptr<VideoFrame> WrittenAsPainted(IMediaSample* sample,
                                                        const VideoLayout& layout) {
        // A marked frame has 4-byte pixels, so other kinds go to the converter. A bottom-up layout
        // doesn't rule the shortcut out, as the mark itself says that the writer put the top row
        // first.
        if (layout.kind != VideoLayout::Kind::Rgb32 ||
            sample->GetActualDataLength() < static_cast<LONG>(layout.imageBytes))
            return nullptr;
        IVideoFrameSample* own = nullptr;
        if (FAILED(sample->QueryInterface(IID_IVideoFrameSample, reinterpret_cast<void**>(&own))) ||
            !own)
            return nullptr;
        // The returned pointer holds the frame by itself, so the interface can be released at
        // once. It is null when the writer made no mark or marked another size.
        std::shared_ptr<VideoFrame> frame = own->TopDownFrame(layout.width, layout.height);
        own->Release();
        return frame;
    }

    // The placement setters come through here. `change` edits the stored placement under the lock,
    // so setters on two threads don't undo each other's fields: put_Left(10) changes `left` and
    // passes the other three on as they were. Even that one call sets `m_placementSet`, after
    // which CompleteConnect no longer fits the window to the picture.
    template <typename Change> HRESULT Place(Change change) {
        VideoWindowPlacement placement;
        {
            std::lock_guard lock(m_windowMutex);
            change(m_placement);
            m_placementSet = true;
            placement = m_placement;
        }
        m_window.SetPlacement(placement);
        return S_OK;
    }
    HRESULT Read(LONG* out, LONG VideoWindowPlacement::*field) {
        if (!out)
            return E_POINTER;
        std::lock_guard lock(m_windowMutex);
        *out = m_placement.*field;
        return S_OK;
    }

    VideoWindow m_window;

    // Guards the layout, the frame time and `m_connected`, which connecting writes and
    // PrepareSample and the IBasicVideo queries read.
    std::mutex m_formatMutex;
    VideoLayout m_layout;
    REFERENCE_TIME m_avgTimePerFrame = 0;
    bool m_connected = false;

    // Guards the settings from here down to `m_destination`.
    std::mutex m_windowMutex;
    OAHWND m_owner = 0;
    OAHWND m_drain = 0;
    LONG m_style = kDefaultWindowStyle;
    bool m_visible = false;
    bool m_visibleSet = false;
    VideoWindowPlacement m_placement;
    bool m_placementSet = false;
    VideoWindowPlacement m_destination;

    // Streaming thread only.
    VideoConverter m_converter;
    VideoFramePool m_frames;
    std::shared_ptr<VideoFrame> m_prepared;

    // Guards `m_last` alone, so fetching the last picture doesn't wait for a change of format or
    // window settings.
    std::mutex m_lastMutex;
    std::shared_ptr<const VideoFrame> m_last;
    // Atomic because GetPresentedCount reads it without a mutex.
    std::atomic<LONG> m_presented{0};
};

} // namespace

HRESULT CreateVideoRenderer(IUnknown* outer, REFIID riid, void** ppv) {
    // The constructor reports failure through `phr`, while running out of memory shows as a null
    // pointer.
    return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) {
        return new (std::nothrow) CVideoRenderer(outer, phr);
    });
}

} // namespace media
