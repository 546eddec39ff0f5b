/*
 * Describes the source-side filters to the graph and ties each to its CreateInstance. For each
 * filter, RegisterSourceFilters fills a BuiltinFilter with class id, name, merit and pins, wraps
 * the creator with Factory, and moves the result into the registry.
 */
#include "platform/media/source_filters.h"

#include "platform/media/adpcm_decoder.h"
#include "platform/media/builtin_filters.h"
#include "platform/media/file_source.h"
#include "platform/media/media_guids.h"
#include "platform/media/sample_grabber.h"

namespace media {

namespace {

using Create = CUnknown* (*)(IUnknown* outer, HRESULT* phr);

com::BuiltinFactory Factory(Create create) {
    // The creator is captured by value because the returned function outlives this call. Each
    // later call runs it through CreateComObject with that caller's outer object and requested
    // interface.
    return [create](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
        return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) { return create(outer, phr); });
    };
}

RegisteredPin Pin(const wchar_t* name, bool output, GUID major, GUID minor) {
    RegisteredPin pin;
    pin.name = name;
    pin.output = output;
    pin.types.emplace_back(major, minor);
    return pin;
}

} // namespace

void RegisterSourceFilters() {
    BuiltinFilter source;
    source.entry.clsid = CLSID_QuenloFileSource;
    source.entry.name = L"Quenlo File Source";
    source.entry.merit = MERIT_UNLIKELY;
    // GUID_NULL twice, as the entry promises no particular output type.
    source.entry.pins = {Pin(L"Output", true, GUID_NULL, GUID_NULL)};
    source.factory = Factory(&CFileSource::CreateInstance);
    RegisterBuiltinFilter(std::move(source));

    BuiltinFilter adpcm;
    adpcm.entry.clsid = CLSID_QuenloAdpcmDecoder;
    adpcm.entry.name = L"Quenlo MS ADPCM Decoder";
    adpcm.entry.merit = MERIT_NORMAL;
    // The output pair is the same audio and PCM pair the default audio renderer is registered for,
    // so the two match by their mapper data.
    adpcm.entry.pins = {Pin(L"XForm In", false, MEDIATYPE_Audio, MEDIASUBTYPE_MSADPCM),
                        Pin(L"XForm Out", true, MEDIATYPE_Audio, MEDIASUBTYPE_PCM)};
    adpcm.factory = Factory(&CAdpcmDecoder::CreateInstance);
    RegisterBuiltinFilter(std::move(adpcm));

    BuiltinFilter grabber;
    grabber.entry.clsid = CLSID_SampleGrabber;
    grabber.entry.name = L"SampleGrabber";
    grabber.entry.merit = MERIT_DO_NOT_USE;
    grabber.entry.pins = {Pin(L"In", false, GUID_NULL, GUID_NULL),
                          Pin(L"Out", true, GUID_NULL, GUID_NULL)};
    grabber.factory = Factory(&CSampleGrabber::CreateInstance);
    RegisterBuiltinFilter(std::move(grabber));
}

} // namespace media
