// CDXGraph: the playback object of one file, or of one channel of a recording read
// straight from it. It owns one filter graph, builds the decoder and rotation chain of a
// channel (or the renderer chain of a sound), drives the graph and routes its events to a
// window. Positions are
// seconds at this interface and 100-nanosecond units inside.
//
// Every operation belongs to the user-interface thread; the frame callback
// (ISampleGrabberCB) is the only entry another thread may call.
#pragma once

#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"
#include "platform/ui/window_types.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The message a graph posts to its notify window when it has queued an event; lParam 0
// marks a playback graph.
inline constexpr UINT WM_GRAPHNOTIFY = WM_USER + 20;

// The codec pack's MPEG-4 video decoder, reached only by its class id.
inline constexpr CLSID CLSID_Mpeg4VideoDecoder{
    0x04FE9017, 0xF873, 0x410E, {0x87, 0x1E, 0xAB, 0x91, 0x66, 0x1A, 0x4E, 0xF7}};

class CDXGraph : public ISampleGrabberCB {
public:
    CDXGraph();
    // Lets go of what it still holds and frees mFrameType; ReleaseGraph first stops the
    // graph and takes its filters out in order.
    virtual ~CDXGraph();
    CDXGraph(const CDXGraph&) = delete;
    CDXGraph& operator=(const CDXGraph&) = delete;

    // ISampleGrabberCB. The owner holds the object by pointer and deletes it: AddRef and
    // Release count nothing, so the graph's hold on the callback never frees it.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SampleCB(double sampleTime, IMediaSample* sample) override;
    HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG bufferLength) override;

    // Creates the graph manager and its interfaces; false when a graph exists already.
    bool CreateGraph(HWND owner);
    // Builds the chain for the file; false when it cannot be added as a source, has no
    // free output, or the MPEG-4 decoder is missing. Later failures show a message and
    // answer true.
    bool OpenFile(const std::wstring& path);
    // Builds the same chain over slot `slot` of the recording at `path`, read straight from
    // it (ChannelPacketReader): 1-4 a channel, with the sound when the recording's sound
    // travels with it in `sync` mode; 0 the sound alone. mStartOffset becomes where the
    // slot begins on the recording's time line. False, with mOpenResult telling why (a
    // QVR_ERROR_* code of the recording, or a slot it has nothing in), when it cannot be
    // read; the rest as OpenFile.
    bool OpenRecordingChannel(const std::wstring& path, int32_t slot, int32_t sync);
    // Tears the graph down; the object may be given a new graph afterwards. Always true.
    bool ReleaseGraph();

    void Run();
    void Pause();
    void Stop();
    bool IsRunning();
    bool IsPaused();
    bool IsStopped();

    // Positions are on the recording's time line: the file's own times plus
    // mStartOffset. A position before the file's first moment puts the graph at its start,
    // and RunAt then holds it back until the clock gets there.
    bool GetCurrentPosition(double* seconds);
    bool SetCurrentPosition(double seconds);
    double GetDuration();

    // The clock the graph follows from now on (none: the graph's own choice); a graph
    // that is not stopped is stopped first.
    bool UseClock(IReferenceClock* clock);
    // The clock of the graph's audio renderer; none when it has none.
    media::ComPtr<IReferenceClock> RendererClock();
    // Runs the graph, paused or stopped, so that the position last set plays at `start` of
    // its clock (100 ns units).
    void RunAt(REFERENCE_TIME start);

    // Places the video window into the pane, fitted and centred with the picture's aspect
    // ratio, and shows it; none hides it and takes it out of its pane.
    bool SetDisplayWindow(HWND pane);
    // Events reach `window` as WM_GRAPHNOTIFY; none stops the notification.
    bool SetNotifyWindow(HWND window);
    // Drains the event queue: 2 when the file played to its end (the graph is then paused
    // on its last picture), 0 on a user abort (stopped at 0), 1 when the queue ran empty.
    int HandleGraphEvents();

    // One step of the picture orientation; the graph is left stopped with a new
    // renderer, and the caller binds the video window again.
    void RotateRight();
    void RotateLeft();

    // A picture of the next decoded frame is to be written to `path` (replacing any
    // pending request). A paused channel graph sends the frame at its position again, so
    // the picture on screen is written at once. The file is written on the streaming
    // thread; when it cannot be, a message is posted to the GUI thread and the request
    // is dropped.
    void RequestJpegSnapshot(const std::wstring& path);
    void RequestBmpSnapshot(const std::wstring& path);

    // The graph's interfaces and filters, held by the graph object; null before
    // CreateGraph and after ReleaseGraph (the filters also before OpenFile builds them).
    IGraphBuilder* Graph() const { return mGraph.get(); }
    IMediaControl* MediaControl() const { return mMediaControl.get(); }
    IMediaEventEx* Events() const { return mEvent.get(); }
    IMediaSeeking* Seeking() const { return mSeeking.get(); }
    IBasicVideo* BasicVideo() const { return mBasicVideo.get(); }
    IBasicAudio* BasicAudio() const { return mBasicAudio.get(); }
    IVideoWindow* VideoWindow() const { return mVideoWindow.get(); }
    IBaseFilter* Source() const { return mSource.get(); }
    IBaseFilter* Velmora() const { return mpVelmora.get(); }
    // The MPEG-4 decoder, held only while OpenFile builds.
    IBaseFilter* Mp4Decoder() const { return mpMp4Filter.get(); }
    // The audio renderer the next OpenFile puts into the graph (a device of the audio
    // device list; none: the graph's own choice). ReleaseGraph lets go of it.
    IBaseFilter* AudioRenderer() const { return mpAudioRenderer.get(); }
    void SetAudioRenderer(IBaseFilter* renderer) {
        mpAudioRenderer = media::ComPtr<IBaseFilter>(renderer);
    }

    // Not cut to the 260 units of the original platform: file paths here may be longer.
    bool mIsRecording = false;
    std::wstring mFileName;
    std::optional<std::wstring> mSnapshotPath;
    AM_MEDIA_TYPE mFrameType{};
    bool mSnapshotJpeg = false;
    double mDuration = 0.0;
    // Where the file's first moment stands on its recording's time line, in seconds.
    double mStartOffset = 0.0;
    // What OpenRecordingChannel read: the slot (-1: a file opened with OpenFile) and the
    // synchronisation mode; and what opening the recording answered (1, or a QVR_ERROR_*
    // code).
    int32_t mRecordingSlot = -1;
    int32_t mRecordingSync = 0;
    int32_t mOpenResult = 1;
    int32_t mLargeFrameCount = 0;
    HWND mOwnerWindow = nullptr;
    DWORD mRotCookie = 0;

private:
    media::ComPtr<IBaseFilter> mpVelmora;
    media::ComPtr<IBaseFilter> mSource;
    media::ComPtr<IBaseFilter> mpAudioRenderer;
    media::ComPtr<IBaseFilter> mpMp4Filter;
    media::ComPtr<IGraphBuilder> mGraph;
    media::ComPtr<IMediaControl> mMediaControl;
    media::ComPtr<IMediaEventEx> mEvent;
    media::ComPtr<IBasicVideo> mBasicVideo;
    media::ComPtr<IBasicAudio> mBasicAudio;
    media::ComPtr<IVideoWindow> mVideoWindow;
    media::ComPtr<IMediaSeeking> mSeeking;

    // The recording position last set.
    double mTarget = 0.0;

    bool QueryState(OAFilterState wanted);
    // What every open starts with: the file's name and kind, the header's duration of a
    // recording, no source.
    void BeginOpen(const std::wstring& path, bool recording);
    // Builds the chain behind mSource: the channel chain for a recording's channel, else
    // the renderers of its streams.
    bool BuildFromSource();
    void ReadHeaderDuration();
    void BuildRecordingChain(media::ComPtr<IPin>& out);
    void RenderOtherStreams();
    void StepRotation(bool right);
    void AddGraphToRot();
    int Warn(const char* text);
    void RequestSnapshot(const std::wstring& path, bool jpeg);
    // Puts the frame tap behind the decoder's output `out`; on success `out` becomes the
    // tap's output and `decoderEnd` the tap (which the graph holds).
    void AttachFrameTap(media::ComPtr<IPin>& out, IBaseFilter*& decoderEnd);
    void DetachFrameTap();

    // Guards the snapshot request and mFrameType, which the frame callback reads on a
    // streaming thread.
    std::mutex mSnapshotLock;
    // The sample grabber that calls BufferCB, held until ReleaseGraph.
    media::ComPtr<ISampleGrabber> mpFrameTap;
};
