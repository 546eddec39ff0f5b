// The filter mapper: which filters are registered, under which category, with what merit
// and pins. Entries live in the registry file under
//   CLSID\{category}\Instance\{filter clsid}     FriendlyName, CLSID, Merit (0x%08X)
//     Pin<n>                                      Name, Rendered, Output, Zero, Many,
//                                                 ConnectsToFilter, ConnectsToPin,
//                                                 Type<k> = "{major} {minor}"
// and categories under CLSID\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\Instance\{category}.
#pragma once

#include "platform/com/unknown.h"
#include "platform/media/media_guids.h"
#include "platform/media/setup.h"

#include <string>
#include <vector>

struct IMoniker;
struct IEnumMoniker;
struct REGPINMEDIUM;

inline constexpr IID IID_IFilterMapper2{
    0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
inline constexpr CLSID CLSID_ActiveMovieCategories{
    0xDA4E3DA0, 0xD07D, 0x11D0, {0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

struct IFilterMapper2 : IUnknown {
    virtual HRESULT CreateCategory(REFCLSID category, DWORD categoryMerit, LPCWSTR description) = 0;
    // Null category: CLSID_LegacyAmFilterCategory; null instance: the filter's CLSID.
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there was no such entry.
    virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                     REFCLSID filter) = 0;
    // Replaces an entry of the same category and instance. No moniker is made here:
    // *moniker (when asked for) is set to null.
    virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                   const CLSID* category, LPCOLESTR instance,
                                   const REGFILTER2* data) = 0;
    // Not served: the graph reads the entries through media::ListRegisteredFilters.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD flags, BOOL exactMatch,
                                        DWORD minMerit, BOOL inputNeeded, DWORD inputTypes,
                                        const GUID* inputTypeList, const REGPINMEDIUM* inputMedium,
                                        const CLSID* inputCategory, BOOL render, BOOL outputNeeded,
                                        DWORD outputTypes, const GUID* outputTypeList,
                                        const REGPINMEDIUM* outputMedium,
                                        const CLSID* outputCategory) = 0;

protected:
    ~IFilterMapper2() = default;
};

namespace media {

struct RegisteredPin {
    std::wstring name;
    bool rendered = false;
    bool output = false;
    bool zero = false;
    bool many = false;
    std::vector<std::pair<GUID, GUID>> types; // major, minor (GUID_NULL: any)
};

struct RegisteredFilter {
    CLSID clsid{};
    std::wstring name;
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};

// The registry key of a mapper entry ("CLSID\{category}\Instance\{instance}").
std::string FilterMapperKey(REFCLSID category, const std::string& instance);

// The entries of a category, in registration order; unreadable entries are skipped.
std::vector<RegisteredFilter>
ListRegisteredFilters(REFCLSID category = CLSID_LegacyAmFilterCategory);

// A filter mapper object of this module (what CLSID_FilterMapper2 creates).
HRESULT CreateFilterMapper(IFilterMapper2** mapper);
// The same as a class object's CreateInstance (aggregation: IUnknown only).
HRESULT CreateFilterMapperObject(IUnknown* outer, REFIID riid, void** ppv);

} // namespace media
