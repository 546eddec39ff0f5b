#include "player/engine/avi_export.h"

#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"
#include "platform/media/wide_string.h"
#include "platform/system/local_time.h"
#include "player/engine/dxgraph.h"
#include "player/engine/pin_functions.h"
#include "player/engine/recording_source.h"
#include "player/engine/stamped_names.h"

#include <filesystem>
#include <system_error>

namespace {

template <typename T> void ReleaseAndClear(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

void RemoveAndRelease(IGraphBuilder* graph, IBaseFilter*& filter) {
    if (filter && graph) {
        graph->RemoveFilter(filter);
    }
    ReleaseAndClear(filter);
}

// The record's pass is torn down in the order the graph was built backwards: the file is
// finalised when the mux stops, and the graph goes last.
void TearDown(ExportRecord* record) {
    if (record->control) {
        record->control->Stop();
    }
    if (record->event) {
        record->event->SetNotifyWindow(0, 0, 0);
    }
    RemoveAndRelease(record->graph, record->mux);
    RemoveAndRelease(record->graph, record->videoSource);
    RemoveAndRelease(record->graph, record->audioSource);
    ReleaseAndClear(record->control);
    ReleaseAndClear(record->event);
    ReleaseAndClear(record->builder);
    ReleaseAndClear(record->graph);
}

std::filesystem::path FsPath(const std::wstring& path) {
    return std::filesystem::path(media::WideToUtf8(path));
}

// The pass's file (see ExportRecord), or with "-2", "-3" ... when that name is taken: two
// passes may start within one second, and an existing file is never replaced.
std::wstring FreeOutputName(const ExportRecord& record) {
    const std::wstring stem = record.baseName.empty()
                                  ? media::Utf8ToWide(sys::LocalTimeStamp())
                                  : record.baseName + L"_ch" + std::to_wstring(record.channel);
    return FreeStampedName(record.path, stem, L".avi");
}

// The major type of the first type a pin offers, or GUID_NULL.
GUID MajorTypeOf(IPin* pin) {
    GUID major = GUID_NULL;
    IEnumMediaTypes* types = nullptr;
    if (FAILED(pin->EnumMediaTypes(&types)) || !types) {
        return major;
    }
    AM_MEDIA_TYPE* type = nullptr;
    if (types->Next(1, &type, nullptr) == S_OK && type) {
        major = type->majortype;
        DeleteMediaType(type);
    }
    types->Release();
    return major;
}

// The first free output pin of `filter` that carries `major` (AddRef'd), or null.
IPin* FreeOutputOf(IBaseFilter* filter, const GUID& major) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) {
        return nullptr;
    }
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK && pin) {
        PIN_DIRECTION direction;
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            if (SUCCEEDED(pin->ConnectedTo(&peer))) {
                peer->Release();
            } else if (MajorTypeOf(pin) == major) {
                found = pin;
                pin = nullptr;
            }
        }
        ReleaseAndClear(pin);
    }
    pins->Release();
    return found;
}

// Connects `out` to the mux's free input (the mux offers a new one after each
// connection, so the streams keep this order).
HRESULT ConnectToMux(ExportRecord* record, IPin* out) {
    IPin* in = nullptr;
    HRESULT hr = GetUnconnectedPin(record->mux, PINDIR_INPUT, &in);
    if (SUCCEEDED(hr)) {
        hr = record->graph->Connect(out, in);
        in->Release();
    }
    return hr;
}

// Where a stream begins in the AVI: `seconds` after its start. A source that cannot say
// so leaves the stream at the start.
void DelayStream(IPin* pin, double seconds) {
    IAMPushSource* push = nullptr;
    if (seconds > 0 &&
        SUCCEEDED(pin->QueryInterface(IID_IAMPushSource, reinterpret_cast<void**>(&push))) &&
        push) {
        push->SetStreamOffset(static_cast<REFERENCE_TIME>(seconds * 10000000.0));
        push->Release();
    }
}

HRESULT ConnectStreams(ExportRecord* record, double videoStart, double audioStart) {
    IPin* video = FreeOutputOf(record->videoSource, MEDIATYPE_Video);
    if (!video) {
        return VFW_E_NOT_FOUND;
    }
    if (record->audioSource) {
        DelayStream(video, videoStart - audioStart);
    }
    HRESULT hr = ConnectToMux(record, video);
    video->Release();
    if (FAILED(hr)) {
        return hr;
    }
    if (record->audioSource) {
        IPin* audio = nullptr;
        hr = GetUnconnectedPin(record->audioSource, PINDIR_OUTPUT, &audio);
        if (SUCCEEDED(hr)) {
            DelayStream(audio, audioStart - videoStart);
            hr = ConnectToMux(record, audio);
            audio->Release();
        }
        return hr;
    }
    // No audio file: a channel file split with audio/video synchronisation has the
    // sound inside.
    if (IPin* audio = FreeOutputOf(record->videoSource, MEDIATYPE_Audio)) {
        hr = ConnectToMux(record, audio);
        audio->Release();
    }
    return hr;
}

// The input's source, added to the pass's graph.
HRESULT AddInput(ExportRecord* record, const ExportInput& input, IBaseFilter** source) {
    if (input.slot < 0) {
        return record->graph->AddSourceFilter(input.path.c_str(), nullptr, source);
    }
    RecordingSourceInfo info;
    return AddRecordingSource(record->graph, input.path, input.slot, input.sync, nullptr, source,
                              &info);
}

HRESULT BuildAndRun(const ExportInput* audio, HWND window, ExportRecord* record,
                    const ExportInput& video, double videoStart, double audioStart) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&record->graph));
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->graph->QueryInterface(IID_IMediaControl,
                                       reinterpret_cast<void**>(&record->control));
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&record->event));
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->event->SetNotifyWindow(reinterpret_cast<OAHWND>(window), WM_GRAPHNOTIFY,
                                        kExportNotifyInstance);
    if (FAILED(hr)) {
        return hr;
    }
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL,
                          IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(&record->builder));
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->builder->SetFiltergraph(record->graph);
    if (FAILED(hr)) {
        return hr;
    }
    hr = AddInput(record, video, &record->videoSource);
    if (FAILED(hr)) {
        return hr;
    }
    if (audio) {
        hr = AddInput(record, *audio, &record->audioSource);
        if (FAILED(hr)) {
            return hr;
        }
    }
    hr = record->builder->SetOutputFileName(&MEDIASUBTYPE_Avi, record->output.c_str(), &record->mux,
                                            nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = ConnectStreams(record, videoStart, audioStart);
    if (FAILED(hr)) {
        return hr;
    }
    return record->control->Run();
}

} // namespace

bool StartExportPass(const std::wstring* audioFile, HWND window, ExportRecord* record,
                     const std::wstring& videoFile, double videoStart, double audioStart) {
    ExportInput audio;
    if (audioFile) {
        audio.path = *audioFile;
    }
    ExportInput video;
    video.path = videoFile;
    return StartExportPass(audioFile ? &audio : nullptr, window, record, video, videoStart,
                           audioStart);
}

bool StartExportPass(const ExportInput* audio, HWND window, ExportRecord* record,
                     const ExportInput& video, double videoStart, double audioStart) {
    if (!record) {
        return false;
    }
    if (record->graph) {
        return false; // one pass at a time; the running one goes on
    }
    record->output = FreeOutputName(*record);
    record->result = BuildAndRun(audio, window, record, video, videoStart, audioStart);
    if (SUCCEEDED(record->result)) {
        return true;
    }
    TearDown(record);
    // The name was free when the pass began: what is there now is this pass's.
    std::error_code error;
    std::filesystem::remove(FsPath(record->output), error);
    return false;
}

int HandleExportEvents(ExportRecord* record) {
    if (!record || !record->event) {
        return 1;
    }
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (SUCCEEDED(record->event->GetEvent(&code, &param1, &param2, 0))) {
        record->event->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) {
            record->result = S_OK;
            TearDown(record);
            return 2;
        }
        // A pass that failed never completes; it ends here instead of holding the
        // export forever.
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            const HRESULT failure = static_cast<HRESULT>(param1);
            record->result = FAILED(failure) ? failure : E_ABORT;
            TearDown(record);
            return 2;
        }
    }
    return 1;
}

void AbortExport(ExportRecord* record) {
    if (!record || !record->graph) {
        return;
    }
    record->result = E_ABORT;
    TearDown(record);
}
