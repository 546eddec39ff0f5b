/*
 * Writes a module's classes to the registry and its filters to the filter mapper, or removes both.
 * Registering writes the CLSID keys before the mapper entries. Removal goes the other way and
 * deletes the keys only once the mapper work has succeeded, so a failed removal leaves them in
 * place. Nothing is rolled back: entries handled before a failure stay as they are.
 */
#include "platform/media/registration.h"

#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/media/errors.h"
#include "platform/media/filter_mapper.h"
#include "platform/media/media_guids.h"

namespace media {

namespace {

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_CANTWRITE = 1013;
const HRESULT kNotFound = HResultFromWin32(ERROR_FILE_NOT_FOUND);

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + com::GuidToString(clsid);
}

HRESULT WriteClassKeys(const CFactoryTemplate& t, const std::string& modulePath) {
    const std::string key = ClassKey(*t.m_ClsID);
    // The chain stops at the first write that fails. A template without a name gets an empty
    // default value.
    const bool ok = com::registry::SetValue(key, "", WideToUtf8(t.m_Name ? t.m_Name : L"")) &&
                    com::registry::SetValue(key + "\\InprocServer32", "", modulePath) &&
                    com::registry::SetValue(key + "\\InprocServer32", "ThreadingModel", "Both");
    return ok ? S_OK : HResultFromWin32(ERROR_CANTWRITE);
}

// The system mapper when the runtime serves it, else one of this module's own (the
// entries are the same registry keys either way).
HRESULT OpenMapper(IFilterMapper2** mapper) {
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(mapper));
    if (FAILED(hr))
        hr = CreateFilterMapper(mapper);
    return hr;
}

HRESULT UpdateMapper(IFilterMapper2* mapper, const CFactoryTemplate& t, BOOL doRegister) {
    const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter;
    // The old entry goes first in both directions, so registering again replaces it. When
    // registering, the result of this removal is overwritten by that of RegisterFilter.
    HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
    if (doRegister) {
        REGFILTER2 data{};
        data.dwVersion = 1;
        data.dwMerit = setup->dwMerit;
        data.cPins = setup->nPins;
        data.rgPins = setup->lpPin;
        hr = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr,
                                    &CLSID_LegacyAmFilterCategory, nullptr, &data);
    }
    return hr == kNotFound ? S_OK : hr;
}

} // namespace

HRESULT RegisterTemplates(const CFactoryTemplate* templates, int count,
                          const std::string& modulePath, BOOL doRegister) {
    if (modulePath.empty())
        return HResultFromWin32(ERROR_MOD_NOT_FOUND);

    HRESULT hr = S_OK;
    if (doRegister) {
        for (int i = 0; i < count && SUCCEEDED(hr); ++i)
            hr = WriteClassKeys(templates[i], modulePath);
        if (FAILED(hr))
            return hr;
    }

    // OpenMapper needs COM on this thread. Success, including S_FALSE for a thread already
    // initialised, has to be balanced by CoUninitialize, while a failure must not be, hence the
    // result is kept.
    const HRESULT init = CoInitialize(nullptr);
    IFilterMapper2* mapper = nullptr;
    hr = OpenMapper(&mapper);
    if (SUCCEEDED(hr)) {
        for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
            if (templates[i].m_pAMovieSetup_Filter)
                hr = UpdateMapper(mapper, templates[i], doRegister);
        }
        mapper->Release();
    }
    // This comes after the mapper's release, so that a library loaded to serve it can be let go.
    CoFreeUnusedLibraries();
    if (SUCCEEDED(init))
        CoUninitialize();

    if (SUCCEEDED(hr) && !doRegister) {
        for (int i = 0; i < count; ++i)
            com::registry::DeleteKey(ClassKey(*templates[i].m_ClsID)); // absent: already gone
    }
    return hr;
}

} // namespace media
