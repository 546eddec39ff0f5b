/*
 * Lists the audio renderers registered with the system and moves a recording's sound to a chosen
 * one. Enumeration walks the category's monikers, filters them by name and binds the accepted ones
 * to filters, which can then be handed to ChooseAudioDevice. That function discards the old audio
 * graph, builds it again from the same file with the new renderer, and then pauses and seeks it to
 * match the first channel. The calling thread must have COM initialised.
 */
#include "player/engine/audio_devices.h"

#include "platform/com/moniker.h"
#include "platform/com/property_bag.h"
#include "platform/com/runtime.h"
#include "platform/media/device_enumerator.h"

#include <cwctype>
#include <utility>

namespace {

std::wstring UpperCased(const wchar_t* text, size_t length) {
    std::wstring upper(text, length);
    for (wchar_t& c : upper) {
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    }
    return upper;
}

bool BeginsWith(const std::wstring& text, const wchar_t* prefix) {
    // Searching backwards from position 0 can match only at the start: "DIRECTSOUND" begins with
    // "DIRECT", "MY DIRECT" does not.
    return text.rfind(prefix, 0) == 0;
}

// The device's friendly name, or false when its properties cannot be read. A name of
// another type than a string reads as empty, as an empty string would.
bool ReadFriendlyName(IMoniker* moniker, std::wstring* name) {
    media::ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void())) ||
        !bag) {
        return false;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    name->clear();
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal) {
        // The length comes from the BSTR itself, not from a search for a terminator. The text is
        // copied here because VariantClear frees the string.
        name->assign(value.bstrVal, SysStringLen(value.bstrVal));
    }
    VariantClear(&value);
    // Once the property bag is open the result is true, even if the name could not be read. Such a
    // device has an empty name, which matches neither excluded prefix, so it stays in the running.
    return true;
}

} // namespace

void EnumerateAudioRenderers(std::vector<media::ComPtr<IBaseFilter>>* devices,
                             std::vector<std::wstring>* names) {
    if (!devices) {
        return;
    }
    media::ComPtr<ICreateDevEnum> deviceEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                                deviceEnum.put_void())) ||
        !deviceEnum) {
        return;
    }
    media::ComPtr<IEnumMoniker> category;
    // Compared with S_OK because an empty category answers S_FALSE, which SUCCEEDED would accept
    // although there is no enumerator.
    if (deviceEnum->CreateClassEnumerator(CLSID_AudioRendererCategory, category.put(), 0) != S_OK ||
        !category) {
        return;
    }
    category->Reset();
    media::ComPtr<IMoniker> moniker;
    ULONG fetched = 0;
    while (category->Next(1, moniker.put(), &fetched) == S_OK && fetched == 1) {
        std::wstring name;
        if (!ReadFriendlyName(moniker.get(), &name)) {
            continue;
        }
        // The upper-case copy serves only the prefix tests; the caller gets the name in its
        // original spelling.
        const std::wstring upper = UpperCased(name.data(), name.size());
        if (BeginsWith(upper, L"DEFAULT") || BeginsWith(upper, L"DIRECT")) {
            continue;
        }
        media::ComPtr<IBaseFilter> filter;
        const HRESULT bound =
            moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.put_void());
        if (FAILED(bound) || !filter) {
            break;
        }
        // Both lists grow only after the filter exists, so a skipped or failed device leaves no
        // name without a filter.
        devices->push_back(std::move(filter));
        if (names) {
            names->push_back(name);
        }
    }
}

void ChooseAudioDevice(CDXGraph* audioGraph, CDXGraph* const slotGraphs[4], IBaseFilter* device,
                       HWND dialog) {
    if (!audioGraph) {
        return;
    }
    // The renderer object changes: keep what the user set on the old one.
    LONG volume = 0;
    IBasicAudio* const oldAudio = audioGraph->BasicAudio();
    // Read before ReleaseGraph, while the old renderer is still there to ask. If reading fails,
    // the new renderer keeps its own volume instead of being set to the 0 above.
    const bool haveVolume = oldAudio && SUCCEEDED(oldAudio->get_Volume(&volume));

    audioGraph->SetNotifyWindow(nullptr);
    audioGraph->ReleaseGraph();
    if (!audioGraph->CreateGraph(dialog)) {
        return;
    }
    // The renderer is named before the file is opened, so that the new chain is built on it.
    audioGraph->SetAudioRenderer(device);
    const std::wstring file = audioGraph->mFileName;
    audioGraph->OpenFile(file);
    // The interface is fetched again, as oldAudio belonged to the released graph; it is null when
    // the new graph offers no audio control.
    if (haveVolume && audioGraph->BasicAudio()) {
        audioGraph->BasicAudio()->put_Volume(volume);
    }

    // The channels are paused before the position is read, so that it does not run on while the
    // sound is being placed.
    for (int slot = 0; slot < 4; ++slot) {
        CDXGraph* graph = slotGraphs ? slotGraphs[slot] : nullptr;
        if (graph && graph->MediaControl() && !graph->IsPaused()) {
            graph->Pause();
        }
    }
    if (!audioGraph->IsPaused()) {
        audioGraph->Pause();
    }

    double position = 0.0;
    // The first slot sets the time: if it stands at 12.5, the sound is sought to 12.5. The tests
    // stop at the first null, and a failed query puts the position back to 0 whatever it wrote
    // there.
    if (!slotGraphs || !slotGraphs[0] || !slotGraphs[0]->GetCurrentPosition(&position)) {
        position = 0.0;
    }
    audioGraph->SetCurrentPosition(position);
}
