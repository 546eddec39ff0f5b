/*
 * Builds a DirectShow filter graph for a media file or one channel of a recording, plays it and
 * saves snapshots of decoded frames. CreateGraph has to succeed before either open call; both
 * opens go through BeginOpen and BuildFromSource, which picks the decoder chain or a plain render.
 * A tap behind the decoder hands frames to BufferCB on a streaming thread, and mSnapshotLock
 * guards the request and frame type shared with it. Positions are shifted by mStartOffset, and
 * SetCurrentPosition leaves the target that RunAt uses. ReleaseGraph stops and drops the graph, so
 * that CreateGraph can be called again.
 */
#include "player/engine/dxgraph.h"

#include "platform/com/running_object_table.h"
#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"
#include "platform/media/video_format.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "player/engine/codec_download.h"
#include "player/engine/pin_functions.h"
#include "player/engine/recording_source.h"
#include "player/engine/rotation_setting.h"
#include "player/engine/snapshot_pixels.h"
#include "player/engine/snapshot_tap.h"
#include "player/engine/snapshot_writer.h"
#include "velmora/irotation.h"

#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <utility>

namespace {

// Media time counts 100 ns units, so 2.5 seconds is 25,000,000.
constexpr double kUnitsPerSecond = 10000000.0;
constexpr long kHeaderDurationOffset = 102; // File Properties: Send Duration
// Bounds how long QueryState may hold up its caller while the graph is still changing state.
constexpr LONG kStateTimeoutMs = 10;

constexpr const char* kWarningTitle = "Warning!!!";
constexpr const char* kCodecMissingText =
    "It can't find any necessarity ffdshow codec, \n"
    "to connect ffdshow web and download the codec to install. ";

using media::ComPtr;

template <typename T> HRESULT QueryInto(IUnknown* from, REFIID iid, ComPtr<T>& into) {
    return from->QueryInterface(iid, into.put_void());
}

// A recording's channel file by its name: ".qvr" or ".asf" anywhere in the path, in any
// letter case (recorders write upper-case names on FAT media).
bool IsRecordingPath(const std::wstring& path) {
    // Works on a lower-case copy and changes only A to Z. The match may sit anywhere, so
    // "D:/A.QVR" counts, and so does a file inside a folder named "x.asf".
    std::wstring lower = path;
    for (wchar_t& c : lower) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return lower.find(L".qvr") != std::wstring::npos || lower.find(L".asf") != std::wstring::npos;
}

OAHWND ToOaHwnd(HWND window) {
    return reinterpret_cast<OAHWND>(window);
}

// A snapshot that could not be written is told on the GUI thread: the streaming thread
// that found out must not wait for the user.
void PostSnapshotMessage(HWND owner, const std::string& text) {
    // The lambda copies the handle and the text because it runs after this function has returned.
    // By then the owner may be gone, hence the IsWindow check, which falls back to a message box
    // without an owner.
    const bool posted = ui::PostToGuiThread([owner, text] {
        MessageBox(IsWindow(owner) ? owner : nullptr, text.c_str(), kWarningTitle,
                   MB_OK | MB_ICONWARNING);
    });
    if (!posted) {
        std::fprintf(stderr, "%s: %s\n", kWarningTitle, text.c_str());
    }
}

} // namespace

CDXGraph::CDXGraph() = default;

CDXGraph::~CDXGraph() {
    // An owner that did not tear the graph down must not leave the tap calling back here.
    DetachFrameTap();
    // Freed only after the tap has been detached, because BufferCB reads the format block.
    FreeMediaType(mFrameType);
}

// ---- frame callback ----

HRESULT CDXGraph::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOTIMPL;
}

ULONG CDXGraph::AddRef() {
    return 1;
}

ULONG CDXGraph::Release() {
    return 2;
}

HRESULT CDXGraph::SampleCB(double, IMediaSample*) {
    return E_NOTIMPL;
}

// Runs on the streaming thread for the frames that reach the tap. It claims a pending request
// under the lock, then converts and writes the frame before returning, while the buffer is still
// valid.
HRESULT CDXGraph::BufferCB(double, BYTE* buffer, LONG bufferLength) {
    std::wstring path;
    bool jpeg = false;
    snapshot::FrameFormat format;
    {
        std::lock_guard lock(mSnapshotLock);
        const auto known = snapshot::ReadFrameFormat(mFrameType);
        if (!known) {
            return VFW_E_INVALIDMEDIATYPE;
        }
        if (!mSnapshotPath) {
            return S_OK;
        }
        // A frame that cannot be converted (another subtype, a short or missing buffer)
        // leaves the request for the next one.
        if (!snapshot::CanConvert(*known, buffer, bufferLength)) {
            // Tells the two refusals apart: a subtype that has a conversion but came with an
            // unusable buffer gives E_INVALIDARG, a subtype without one gives
            // VFW_E_INVALIDMEDIATYPE.
            return snapshot::HasConversion(known->subtype) ? E_INVALIDARG : VFW_E_INVALIDMEDIATYPE;
        }
        // Taken before the file is written: a request made meanwhile waits for the next
        // frame instead of being cleared with this one.
        path = std::move(*mSnapshotPath);
        // Moving the string out leaves the optional engaged, so without this reset the next frame
        // would be taken for a new request.
        mSnapshotPath.reset();
        jpeg = mSnapshotJpeg;
        mSnapshotJpeg = false;
        // Copied out so that the write below needs neither mFrameType nor the lock.
        format = *known;
    }
    std::string error;
    // Done outside the lock, so that a new request on the user-interface thread does not wait for
    // the disk. A failed write is reported but not retried, as the request is already cleared.
    if (!snapshot::WriteSnapshot(path, jpeg, format, buffer, &error)) {
        PostSnapshotMessage(mOwnerWindow, error);
    }
    return S_OK;
}

void CDXGraph::RequestJpegSnapshot(const std::wstring& path) {
    RequestSnapshot(path, true);
}

void CDXGraph::RequestBmpSnapshot(const std::wstring& path) {
    RequestSnapshot(path, false);
}

// Both formats share one slot: a JPEG request followed by a BMP request before the next frame
// leaves only the BMP one. Path and format change together under the lock, so BufferCB cannot pair
// one request's path with the other's format.
void CDXGraph::RequestSnapshot(const std::wstring& path, bool jpeg) {
    {
        std::lock_guard lock(mSnapshotLock);
        mSnapshotPath = path;
        mSnapshotJpeg = jpeg;
    }
    // A paused graph holds its picture and decodes nothing more: seeking to where it
    // stands sends that frame through the tap again.
    if (mpFrameTap && mSeeking && IsPaused()) {
        LONGLONG position = 0;
        if (SUCCEEDED(mSeeking->GetCurrentPosition(&position))) {
            // Seeks to the position just read, so the picture on screen does not change.
            mSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning);
        }
    }
}

void CDXGraph::AttachFrameTap(ComPtr<IPin>& out, IBaseFilter*& decoderEnd) {
    // Silences the tap of an earlier build first, so that two grabbers never call this object.
    DetachFrameTap();
    AM_MEDIA_TYPE frameType{};
    FrameTap tap = AddFrameTap(mGraph.get(), out.get(), this, &frameType);
    {
        std::lock_guard lock(mSnapshotLock);
        // The old format block is released before the new one is stored, both under the lock,
        // since BufferCB may be reading it.
        FreeMediaType(mFrameType);
        mFrameType = frameType; // takes the format block over
    }
    if (!tap.filter) {
        return; // no snapshots: the chain goes on from the decoder
    }
    ComPtr<IPin> tapOut;
    if (FAILED(GetUnconnectedPin(tap.filter.get(), PINDIR_OUTPUT, tapOut.put()))) {
        // Cannot be: a connected grabber has its output. Take the tap out again.
        tap.grabber->SetCallback(nullptr, 0);
        mGraph->RemoveFilter(tap.filter.get());
        std::lock_guard lock(mSnapshotLock);
        FreeMediaType(mFrameType);
        return;
    }
    // From here the caller continues the chain at the tap: `out` is the pin to render and
    // `decoderEnd` the filter to connect from. If the tap cannot be added, both keep pointing at
    // the decoder.
    out = std::move(tapOut);
    decoderEnd = tap.filter.get(); // the graph holds the filter
    mpFrameTap = std::move(tap.grabber);
}

void CDXGraph::DetachFrameTap() {
    if (mpFrameTap) {
        // The graph still holds the grabber filter after our reference is gone, so the callback
        // has to be cleared first or it would go on calling this object.
        mpFrameTap->SetCallback(nullptr, 0);
        mpFrameTap.reset();
    }
}

// ---- graph lifetime ----

bool CDXGraph::CreateGraph(HWND owner) {
    if (mGraph) {
        return false;
    }
    mOwnerWindow = owner;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                mGraph.put_void()))) {
        mGraph.reset();
        return false;
    }
    bool all = SUCCEEDED(QueryInto(mGraph.get(), IID_IMediaControl, mMediaControl));
    // The query stands left of `&& all` so that it runs even when an earlier one failed; the other
    // order would skip the remaining interfaces.
    all = SUCCEEDED(QueryInto(mGraph.get(), IID_IMediaEventEx, mEvent)) && all;
    all = SUCCEEDED(QueryInto(mGraph.get(), IID_IBasicVideo, mBasicVideo)) && all;
    all = SUCCEEDED(QueryInto(mGraph.get(), IID_IBasicAudio, mBasicAudio)) && all;
    all = SUCCEEDED(QueryInto(mGraph.get(), IID_IVideoWindow, mVideoWindow)) && all;
    all = SUCCEEDED(QueryInto(mGraph.get(), IID_IMediaSeeking, mSeeking)) && all;
    if (mSeeking) {
        // The position methods convert with kUnitsPerSecond, which is right only while the graph
        // counts in media time.
        return SUCCEEDED(mSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    }
    return all;
}

bool CDXGraph::ReleaseGraph() {
    if (mMediaControl) {
        // Stopping comes first: it ends the streaming before the tap is detached and filters are
        // taken out of the graph.
        mMediaControl->Stop();
    }
    DetachFrameTap();
    if (mSource) {
        if (mGraph) {
            mGraph->RemoveFilter(mSource.get());
        }
        mSource.reset();
    }
    if (mpAudioRenderer) {
        if (mGraph) {
            mGraph->RemoveFilter(mpAudioRenderer.get());
        }
        mpAudioRenderer.reset();
    }
    mBasicVideo.reset();
    mBasicAudio.reset();
    mSeeking.reset();
    if (mVideoWindow) {
        // Hidden before the interface is dropped, because nothing here can reach the window
        // afterwards.
        mVideoWindow->put_Visible(OAFALSE);
        mVideoWindow.reset();
    }
    mMediaControl.reset();
    mEvent.reset();
    mGraph.reset();
    mpVelmora.reset();
    mpMp4Filter.reset();
    // Zero means that the graph was not registered. The table holds its own reference to the
    // graph, so without Revoke the graph would outlive the reset of mGraph above.
    if (mRotCookie != 0) {
        ComPtr<IRunningObjectTable> table;
        if (SUCCEEDED(GetRunningObjectTable(0, table.put())) && table) {
            table->Revoke(mRotCookie);
        }
        mRotCookie = 0;
    }
    return true;
}

void CDXGraph::AddGraphToRot() {
    ComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table.put())) || !table) {
        return;
    }
    wchar_t name[64];
    // GraphEdit finds graphs to connect to by names of this form. Only the low 32 bits of the
    // pointer are used: a graph at 0x7f0012345678 in process 4660 becomes "FilterGraph 12345678
    // pid 00001234".
    std::swprintf(name, 64, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(mGraph.get())),
                  static_cast<unsigned>(getpid()));
    ComPtr<IMoniker> moniker;
    if (SUCCEEDED(CreateItemMoniker(L"!", name, moniker.put())) && moniker) {
        DWORD cookie = 0;
        // With this flag the table keeps the graph alive until the cookie is revoked, which
        // ReleaseGraph does.
        if (SUCCEEDED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, mGraph.get(), moniker.get(),
                                      &cookie))) {
            mRotCookie = cookie;
        }
    }
}

// ---- building ----

int CDXGraph::Warn(const char* text) {
    // Blocks until the user answers. Only the missing-codec question uses the answer; for the
    // build warnings OK and Cancel have the same effect.
    return MessageBox(mOwnerWindow, text, kWarningTitle, MB_OKCANCEL);
}

// Takes the duration straight from the file's header, without the graph. If the file cannot be
// opened or is too short, mDuration keeps its earlier value.
void CDXGraph::ReadHeaderDuration() {
    const std::string path = media::WideToUtf8(mFileName);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return;
    }
    unsigned char bytes[8];
    if (std::fseek(file, kHeaderDurationOffset, SEEK_SET) == 0 &&
        std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
        uint64_t value = 0;
        // The value is stored low byte first, so the loop starts from the last byte. The bytes 80
        // 96 98 00 00 00 00 00 give 0x989680, that is 10,000,000 units or 1.0 second.
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | bytes[i];
        }
        mDuration = static_cast<double>(static_cast<int64_t>(value)) / kUnitsPerSecond;
    }
    std::fclose(file);
}

void CDXGraph::BeginOpen(const std::wstring& path, bool recording) {
    // Reset here because BuildRecordingChain sets it only when a recording's picture size can be
    // read.
    mLargeFrameCount = 0;
    // Set before ReadHeaderDuration, which opens the file by this name.
    mFileName = path;
    mIsRecording = recording;
    if (mIsRecording) {
        ReadHeaderDuration();
    }
    mSource.reset();
}

bool CDXGraph::OpenFile(const std::wstring& path) {
    if (!mGraph) {
        return false;
    }
    // Here the name alone decides between the decoder chain and a plain render; the content is not
    // looked at.
    BeginOpen(path, IsRecordingPath(path));
    mRecordingSlot = -1;
    if (FAILED(mGraph->AddSourceFilter(path.c_str(), nullptr, mSource.put())) || !mSource) {
        mSource.reset();
        return false;
    }
    return BuildFromSource();
}

bool CDXGraph::OpenRecordingChannel(const std::wstring& path, int32_t slot, int32_t sync) {
    if (!mGraph) {
        return false;
    }
    // Slot 0 is sound only, so it is not treated as a recording: BuildFromSource then skips the
    // video decoder and renders the pin directly.
    BeginOpen(path, slot != 0);
    mRecordingSlot = slot;
    mRecordingSync = sync;
    RecordingSourceInfo info;
    const HRESULT hr =
        AddRecordingSource(mGraph.get(), path, slot, sync, path.c_str(), mSource.put(), &info);
    // Stored before the failure check, so that the caller can read the reason after a false
    // result.
    mOpenResult = info.result;
    if (FAILED(hr) || !mSource) {
        mSource.reset();
        return false;
    }
    // Reached only on success; a failed open leaves the earlier offset in place.
    mStartOffset = info.start;
    return BuildFromSource();
}

bool CDXGraph::BuildFromSource() {
    ComPtr<IPin> out;
    if (FAILED(GetUnconnectedPin(mSource.get(), PINDIR_OUTPUT, out.put()))) {
        return false;
    }

    if (mIsRecording) {
        // The decoder is created before anything is connected, so a missing codec ends the open
        // with only the source in the graph.
        if (FAILED(CoCreateInstance(CLSID_Mpeg4VideoDecoder, nullptr, CLSCTX_INPROC,
                                    IID_IBaseFilter, mpMp4Filter.put_void()))) {
            mpMp4Filter.reset();
            out.reset();
            if (Warn(kCodecMissingText) == IDOK) {
                OpenCodecDownloadPage(mOwnerWindow);
            }
            return false;
        }
        BuildRecordingChain(out);
        RenderOtherStreams();
    } else {
        if (mpAudioRenderer) {
            // Added before Render because the graph tries the filters it already holds before it
            // looks for others; this is how the chosen device gets the sound.
            mGraph->AddFilter(mpAudioRenderer.get(), L"Audio Render");
        }
        mGraph->Render(out.get());
    }

    out.reset();
    // The graph keeps its own reference to the filters added to it, so only the build needs this
    // one.
    mpMp4Filter.reset();
    AddGraphToRot();
    return true;
}

// A channel file split with audio/video synchronisation on (or a channel read with its
// recording's sound) carries the sound too: it plays in this graph, beside the picture.
void CDXGraph::RenderOtherStreams() {
    ComPtr<IPin> pin;
    while (mSource && SUCCEEDED(GetUnconnectedPin(mSource.get(), PINDIR_OUTPUT, pin.put())) &&
           pin) {
        if (mpAudioRenderer) {
            mGraph->AddFilter(mpAudioRenderer.get(), L"Audio Render");
        }
        // A pin that failed to render stays unconnected and would be found again on the next pass,
        // so the loop must end here.
        if (FAILED(mGraph->Render(pin.get()))) {
            break;
        }
    }
}

// source → MPEG-4 decoder → rotation filter (set to the stored orientation) → renderer.
// Every failure is shown and the build goes on with what exists.
void CDXGraph::BuildRecordingChain(ComPtr<IPin>& out) {
    if (FAILED(mGraph->AddFilter(mpMp4Filter.get(), L"MPEG4 Video Decoder"))) {
        Warn("Failed to AddFilter(MPEG4 Video Decoder), please check it !");
    }
    if (FAILED(ConnectFilters(mGraph.get(), mSource.get(), mpMp4Filter.get()))) {
        Warn("Failed to ConnectFilters(mGraph, mSource, mpMp4Filter), please check it !");
    }
    if (FAILED(GetUnconnectedPin(mpMp4Filter.get(), PINDIR_OUTPUT, out.put()))) {
        Warn("Failed to GetUnconnectedPin(mpMp4Filter, PINDIR_OUTPUT, &pOut), please check it !");
    }
    // The frame tap for snapshots goes right behind the decoder; the rest of the chain
    // then continues from the tap.
    IBaseFilter* decoderEnd = mpMp4Filter.get();
    if (out) {
        AttachFrameTap(out, decoderEnd);
    }

    if (FAILED(CoCreateInstance(CLSID_Velmora, nullptr, CLSCTX_INPROC, IID_IBaseFilter,
                                mpVelmora.put_void()))) {
        mpVelmora.reset();
        Warn("Failed to CoCreateInstance(Tarvik Rotate Filter), please check it !");
    }
    // Without the rotation filter the decoder's output is rendered as it is: the picture
    // is shown unturned rather than not at all.
    if (mpVelmora) {
        if (FAILED(mGraph->AddFilter(mpVelmora.get(), L"Tarvik Rotate Filter"))) {
            Warn("Failed to AddFilter(Tarvik Rotate Filter), please check it !");
        }
        if (FAILED(ConnectFilters(mGraph.get(), decoderEnd, mpVelmora.get()))) {
            Warn("Failed to ConnectFilters(mGraph, mpMp4Filter, mpVelmora), please check it !");
        }
        // The stored orientation is applied before the output is rendered, so the renderer is
        // connected to a filter that is already set.
        int32_t rotation = ReadRotationSetting();
        if (const auto rotate = mpVelmora.As<IRotation>(IID_IRotation)) {
            int32_t current = 0;
            rotate->GetRotation(&current);
            rotate->SetRotation(&rotation);
        }
        // Replaces the decoder or tap pin in `out`, so that the Render below goes on behind the
        // rotation filter.
        if (FAILED(GetUnconnectedPin(mpVelmora.get(), PINDIR_OUTPUT, out.put()))) {
            Warn("Failed to GetUnconnectedPin(mpVelmora, PINDIR_OUTPUT, &pOut), please check it !");
        }
    }

    if (!out || FAILED(mGraph->Render(out.get()))) {
        Warn("Failed to mGraph->Render, please check it !");
    }

    LONG width = 0;
    LONG height = 0;
    // Asked only after Render, since the size comes from the connected video renderer. Just three
    // exact sizes count: 640x480 gives 1, while 320x240 and 704x576 give 0.
    if (mBasicVideo && SUCCEEDED(mBasicVideo->GetVideoSize(&width, &height))) {
        const bool large = (width == 640 && height == 480) || (width == 640 && height == 384) ||
                           (width == 480 && height == 640);
        mLargeFrameCount = large ? 1 : 0;
    }
}

// ---- rotation ----

void CDXGraph::RotateRight() {
    StepRotation(true);
}

void CDXGraph::RotateLeft() {
    StepRotation(false);
}

// Turns the picture by rebuilding what follows the rotation filter: stop, remove the downstream
// filters, change and store the mode, render again. A graph without the rotation filter is only
// stopped.
void CDXGraph::StepRotation(bool right) {
    if (mMediaControl) {
        mMediaControl->Stop();
    }
    if (!mGraph || !mpVelmora) {
        return;
    }
    // Needs the stopped graph, as filters cannot be disconnected while it streams. The old
    // renderer was connected with the output of the earlier orientation.
    RemoveDownstream(mGraph.get(), mpVelmora.get());
    const auto rotate = mpVelmora.As<IRotation>(IID_IRotation);
    if (!rotate) {
        return;
    }
    // Stays in use as the starting mode if GetRotation does not fill it in.
    int32_t mode = 2;
    rotate->GetRotation(&mode);
    mode = right ? RotationAfterRightStep(mode) : RotationAfterLeftStep(mode);
    rotate->SetRotation(&mode);
    const bool kept = WriteRotationSetting(mode);
    ComPtr<IPin> out;
    if (SUCCEEDED(GetUnconnectedPin(mpVelmora.get(), PINDIR_OUTPUT, out.put()))) {
        mGraph->Render(out.get());
    }
    // Told once, not for every channel of every click, until a write succeeds again.
    static bool told = false;
    // `told` is static and so shared by all CDXGraph objects: with four channels turned by one
    // click and no write succeeding, the first shows the message and the other three stay quiet.
    if (!kept && !told) {
        const std::string text = "Failed to write the orientation to " + RotateIniPath() +
                                 ", it will not be kept, please check it !";
        MessageBox(mOwnerWindow, text.c_str(), kWarningTitle, MB_OK | MB_ICONWARNING);
    }
    told = !kept;
}

// ---- state ----

bool CDXGraph::QueryState(OAFilterState wanted) {
    if (!mGraph || !mMediaControl) {
        return false;
    }
    OAFilterState state = State_Stopped;
    // An intermediate state (a success code other than S_OK) has not settled: not in it.
    return mMediaControl->GetState(kStateTimeoutMs, &state) == S_OK && state == wanted;
}

bool CDXGraph::IsRunning() {
    return QueryState(State_Running);
}

bool CDXGraph::IsPaused() {
    return QueryState(State_Paused);
}

bool CDXGraph::IsStopped() {
    return QueryState(State_Stopped);
}

void CDXGraph::Run() {
    if (mGraph && mMediaControl && !IsRunning()) {
        mMediaControl->Run();
    }
}

void CDXGraph::Pause() {
    if (mGraph && mMediaControl && !IsPaused()) {
        mMediaControl->Pause();
    }
}

void CDXGraph::Stop() {
    if (mGraph && mMediaControl && !IsStopped()) {
        mMediaControl->Stop();
    }
}

// ---- positions ----

bool CDXGraph::GetCurrentPosition(double* seconds) {
    LONGLONG position = 0;
    if (!seconds || !mSeeking || FAILED(mSeeking->GetCurrentPosition(&position))) {
        return false;
    }
    *seconds = static_cast<double>(position) / kUnitsPerSecond + mStartOffset;
    return true;
}

bool CDXGraph::SetCurrentPosition(double seconds) {
    if (!mSeeking) {
        return false;
    }
    // Keeps the position as asked for, before it is limited to the file's start, because RunAt
    // works out its delay from the difference.
    mTarget = seconds;
    mSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    // With mStartOffset 5.0, a request for 7.5 seeks to 2.5 seconds in the file, and a request for
    // 3.0 seeks to 0.
    const double own = seconds > mStartOffset ? seconds - mStartOffset : 0.0;
    LONGLONG position = static_cast<LONGLONG>(kUnitsPerSecond * own);
    return SUCCEEDED(mSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning));
}

double CDXGraph::GetDuration() {
    LONGLONG duration = 0;
    if (mSeeking && SUCCEEDED(mSeeking->GetDuration(&duration))) {
        // This is where the file ends on the recording's time line, not its length: 60 seconds of
        // media with mStartOffset 5.0 give 65.0.
        return static_cast<double>(duration) / kUnitsPerSecond + mStartOffset;
    }
    return 0.0;
}

// ---- clock ----

bool CDXGraph::UseClock(IReferenceClock* clock) {
    if (!mGraph) {
        return false;
    }
    ComPtr<IMediaFilter> filter;
    if (FAILED(QueryInto(mGraph.get(), IID_IMediaFilter, filter)) || !filter) {
        return false;
    }
    // The graph accepts a new clock only while it is stopped. It is not started again here; that
    // is left to the caller.
    if (mMediaControl && !IsStopped()) {
        mMediaControl->Stop();
    }
    return SUCCEEDED(filter->SetSyncSource(clock));
}

// Walks the graph's filters and returns the first that offers IReferenceClock, whichever filter
// that is. The result is empty without a graph or when no filter offers a clock.
ComPtr<IReferenceClock> CDXGraph::RendererClock() {
    ComPtr<IReferenceClock> clock;
    ComPtr<IEnumFilters> filters;
    if (!mGraph || FAILED(mGraph->EnumFilters(filters.put())) || !filters) {
        return clock;
    }
    ComPtr<IBaseFilter> filter;
    while (!clock && filters->Next(1, filter.put(), nullptr) == S_OK && filter) {
        clock = filter.As<IReferenceClock>(IID_IReferenceClock);
    }
    return clock;
}

// Goes through IMediaFilter because IMediaControl::Run takes no start time. Graphs that share one
// clock and get the same `start` thus play in step.
void CDXGraph::RunAt(REFERENCE_TIME start) {
    if (!mGraph || !mMediaControl) {
        return;
    }
    ComPtr<IMediaFilter> filter;
    if (FAILED(QueryInto(mGraph.get(), IID_IMediaFilter, filter)) || !filter) {
        return;
    }
    // A file that begins after the position waits for the clock to reach its first moment.
    const double wait = mStartOffset > mTarget ? mStartOffset - mTarget : 0.0;
    filter->Run(start + static_cast<REFERENCE_TIME>(wait * kUnitsPerSecond));
}

// ---- video window ----

bool CDXGraph::SetDisplayWindow(HWND pane) {
    if (!mVideoWindow) {
        return false;
    }
    // Hidden first, so that the moves and the change of owner below are not seen on screen.
    mVideoWindow->put_Visible(OAFALSE);
    if (pane) {
        RECT client{};
        GetClientRect(pane, &client);
        const LONG paneWidth = client.right - client.left;
        const LONG paneHeight = client.bottom - client.top;
        LONG videoWidth = 0;
        LONG videoHeight = 0;
        if (!mBasicVideo || FAILED(mBasicVideo->GetVideoSize(&videoWidth, &videoHeight)) ||
            videoWidth <= 0 || videoHeight <= 0) {
            // No picture size to keep: fill the pane.
            videoWidth = paneWidth;
            // At least 1, because the height is the divisor of the aspect ratio.
            videoHeight = paneHeight > 0 ? paneHeight : 1;
        }
        const float aspect = static_cast<float>(videoWidth) / static_cast<float>(videoHeight);
        // The height the picture needs at full pane width; the added 0.5 makes the later cast
        // round to the nearest pixel.
        const float fitted = static_cast<float>(paneWidth) / aspect + 0.5f;
        // A 640x480 picture in an 800x700 pane needs a height of 600, which fits, so it is placed
        // at top 50 with bars above and below.
        if (static_cast<float>(paneHeight) + 0.5f >= fitted) {
            const LONG height = static_cast<LONG>(fitted);
            mVideoWindow->put_Left(0);
            mVideoWindow->put_Top((paneHeight - height) / 2);
            mVideoWindow->put_Width(paneWidth);
            mVideoWindow->put_Height(height);
        } else {
            // Here the height is the limit: in a 1000x600 pane the same picture becomes 800 wide
            // and is placed at left 100.
            const LONG width = static_cast<LONG>(aspect * static_cast<float>(paneHeight) + 0.5f);
            mVideoWindow->put_Left((paneWidth - width) / 2);
            mVideoWindow->put_Top(0);
            mVideoWindow->put_Width(width);
            mVideoWindow->put_Height(paneHeight);
        }
    }
    // Without a pane the owner becomes null, which detaches the window, and it stays hidden.
    mVideoWindow->put_Owner(ToOaHwnd(pane));
    mVideoWindow->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    mVideoWindow->put_Visible(pane ? OATRUE : OAFALSE);
    return true;
}

// ---- events ----

bool CDXGraph::SetNotifyWindow(HWND window) {
    if (!mEvent) {
        return false;
    }
    mEvent->SetNotifyWindow(ToOaHwnd(window), WM_GRAPHNOTIFY, 0);
    return true;
}

int CDXGraph::HandleGraphEvents() {
    if (!mEvent) {
        return 1;
    }
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // The timeout of 0 keeps the user-interface thread from waiting on an empty queue. A
    // completion or an abort returns at once, and events behind it stay queued for the next call.
    while (mEvent->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        // Each event fetched has to have its parameters freed. It can be done right away because
        // only the code is used below.
        mEvent->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) {
            // The last picture stays while the recording's other channels play on; the
            // recording as a whole returns to its start once every channel has ended.
            if (mGraph && mMediaControl && !IsPaused()) {
                mMediaControl->Pause();
            }
            return 2;
        }
        if (code == EC_USERABORT) {
            // Rewinds before stopping, which also sets the target for RunAt back to 0.
            SetCurrentPosition(0);
            if (mGraph && mMediaControl && !IsStopped()) {
                mMediaControl->Stop();
            }
            return 0;
        }
    }
    return 1;
}
