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

using media::ComPtr;

void RemoveAndRelease(IGraphBuilder* graph, ComPtr<IBaseFilter>& filter) {
    if (filter && graph) {
        graph->RemoveFilter(filter.get());
    }
    filter.reset();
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
    RemoveAndRelease(record->graph.get(), record->mux);
    RemoveAndRelease(record->graph.get(), record->videoSource);
    RemoveAndRelease(record->graph.get(), record->audioSource);
    record->control.reset();
    record->event.reset();
    record->builder.reset();
    record->graph.reset();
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
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types) {
        return major;
    }
    AM_MEDIA_TYPE* type = nullptr;
    if (types->Next(1, &type, nullptr) == S_OK && type) {
        major = type->majortype;
        DeleteMediaType(type);
    }
    return major;
}

// The first free output pin of `filter` that carries `major`, or empty.
ComPtr<IPin> FreeOutputOf(IBaseFilter* filter, const GUID& major) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins) {
        return {};
    }
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        PIN_DIRECTION direction;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            FAILED(pin->ConnectedTo(peer.put())) && MajorTypeOf(pin.get()) == major) {
            return pin;
        }
    }
    return {};
}

// Connects `out` to the mux's free input (the mux offers a new one after each
// connection, so the streams keep this order).
HRESULT ConnectToMux(ExportRecord* record, IPin* out) {
    ComPtr<IPin> in;
    HRESULT hr = GetUnconnectedPin(record->mux.get(), PINDIR_INPUT, in.put());
    if (SUCCEEDED(hr)) {
        hr = record->graph->Connect(out, in.get());
    }
    return hr;
}

// Where a stream begins in the AVI: `seconds` after its start. A source that cannot say
// so leaves the stream at the start.
void DelayStream(IPin* pin, double seconds) {
    ComPtr<IAMPushSource> push;
    if (seconds > 0 && SUCCEEDED(pin->QueryInterface(IID_IAMPushSource, push.put_void())) && push) {
        push->SetStreamOffset(static_cast<REFERENCE_TIME>(seconds * 10000000.0));
    }
}

HRESULT ConnectStreams(ExportRecord* record, double videoStart, double audioStart) {
    const ComPtr<IPin> video = FreeOutputOf(record->videoSource.get(), MEDIATYPE_Video);
    if (!video) {
        return VFW_E_NOT_FOUND;
    }
    if (record->audioSource) {
        DelayStream(video.get(), videoStart - audioStart);
    }
    HRESULT hr = ConnectToMux(record, video.get());
    if (FAILED(hr)) {
        return hr;
    }
    if (record->audioSource) {
        ComPtr<IPin> audio;
        hr = GetUnconnectedPin(record->audioSource.get(), PINDIR_OUTPUT, audio.put());
        if (SUCCEEDED(hr)) {
            DelayStream(audio.get(), audioStart - videoStart);
            hr = ConnectToMux(record, audio.get());
        }
        return hr;
    }
    // No audio file: a channel file split with audio/video synchronisation has the
    // sound inside.
    if (const ComPtr<IPin> audio = FreeOutputOf(record->videoSource.get(), MEDIATYPE_Audio)) {
        hr = ConnectToMux(record, audio.get());
    }
    return hr;
}

// The input's source, added to the pass's graph.
HRESULT AddInput(ExportRecord* record, const ExportInput& input, IBaseFilter** source) {
    if (input.slot < 0) {
        return record->graph->AddSourceFilter(input.path.c_str(), nullptr, source);
    }
    RecordingSourceInfo info;
    return AddRecordingSource(record->graph.get(), input.path, input.slot, input.sync, nullptr,
                              source, &info);
}

HRESULT BuildAndRun(const ExportInput* audio, HWND window, ExportRecord* record,
                    const ExportInput& video, double videoStart, double audioStart) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, record->graph.put_void());
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->graph->QueryInterface(IID_IMediaControl, record->control.put_void());
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->graph->QueryInterface(IID_IMediaEventEx, record->event.put_void());
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->event->SetNotifyWindow(reinterpret_cast<OAHWND>(window), WM_GRAPHNOTIFY,
                                        kExportNotifyInstance);
    if (FAILED(hr)) {
        return hr;
    }
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL,
                          IID_ICaptureGraphBuilder2, record->builder.put_void());
    if (FAILED(hr)) {
        return hr;
    }
    hr = record->builder->SetFiltergraph(record->graph.get());
    if (FAILED(hr)) {
        return hr;
    }
    hr = AddInput(record, video, record->videoSource.put());
    if (FAILED(hr)) {
        return hr;
    }
    if (audio) {
        hr = AddInput(record, *audio, record->audioSource.put());
        if (FAILED(hr)) {
            return hr;
        }
    }
    hr = record->builder->SetOutputFileName(&MEDIASUBTYPE_Avi, record->output.c_str(),
                                            record->mux.put(), nullptr);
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
