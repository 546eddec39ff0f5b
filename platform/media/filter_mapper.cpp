/*
 * Stores filter registrations as registry keys and reads them back as plain structures.
 * CFilterMapper2 is the writing side: RegisterFilter turns either version of the registration data
 * into PinRecord values, and WritePin stores each one under a numbered subkey.
 * ListRegisteredFilters is the reading side and walks the same layout, counting pins and types up
 * from 0 until a number is missing. The two sides share only the text formats, so a change to
 * Flag, Hex, TypeText or the key names has to be matched in the reader.
 */
#include "platform/media/filter_mapper.h"

#include "platform/com/registry.h"
#include "platform/media/com_object.h"
#include "platform/media/errors.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace media {

namespace {

// "The configuration registry key could not be written."
constexpr DWORD ERROR_CANTWRITE = 1013;

std::string Braced(REFGUID guid) {
    return com::GuidToString(guid);
}

// Registering and unregistering both name the entry through this function, so a filter registered
// under its own instance name is found again only when the same name is passed.
std::string InstanceName(LPCOLESTR instance, REFCLSID filter) {
    return instance ? WideToUtf8(instance) : Braced(filter);
}

// Writes a fixed eight digits with the 0x prefix, so 0x200000 becomes "0x00200000". The prefix
// matters to the reader, which lets strtoul work out the base from it.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string Flag(BOOL value) {
    return value ? "1" : "0";
}

// A null major or minor type is stored as GUID_NULL, the wildcard. The single space is the
// separator at which ListRegisteredFilters splits the text.
std::string TypeText(const REGPINTYPES& type) {
    return Braced(type.clsMajorType ? *type.clsMajorType : GUID_NULL) + " " +
           Braced(type.clsMinorType ? *type.clsMinorType : GUID_NULL);
}

// Common form of a version 1 and a version 2 pin. The pointers are borrowed from the caller's
// registration data, so a record must not outlive the call. RegisterFilter fills it by position,
// which makes the field order significant.
struct PinRecord {
    std::wstring name;
    bool rendered, output, zero, many;
    const CLSID* connectsToFilter;
    LPCWSTR connectsToPin;
    UINT typeCount;
    const REGPINTYPES* types;
};

// Stops at the first value that cannot be written and returns false; values written before that
// stay in the key.
bool WritePin(const std::string& key, const PinRecord& pin) {
    bool ok = com::registry::SetValue(key, "Name", WideToUtf8(pin.name)) &&
              com::registry::SetValue(key, "Rendered", Flag(pin.rendered)) &&
              com::registry::SetValue(key, "Output", Flag(pin.output)) &&
              com::registry::SetValue(key, "Zero", Flag(pin.zero)) &&
              com::registry::SetValue(key, "Many", Flag(pin.many));
    if (ok && pin.connectsToFilter)
        ok = com::registry::SetValue(key, "ConnectsToFilter", Braced(*pin.connectsToFilter));
    if (ok && pin.connectsToPin)
        ok = com::registry::SetValue(key, "ConnectsToPin", WideToUtf8(pin.connectsToPin));
    // Types are numbered from 0 without gaps because the reader stops at the first missing number.
    for (UINT t = 0; ok && pin.types && t < pin.typeCount; ++t)
        ok = com::registry::SetValue(key, "Type" + std::to_string(t), TypeText(pin.types[t]));
    return ok;
}

class CFilterMapper2 : public CUnknown, public IFilterMapper2 {
public:
    explicit CFilterMapper2(IUnknown* outer) : CUnknown(L"CFilterMapper2", outer) {}

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IFilterMapper2)
            return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // A category is itself stored as an instance, under CLSID_ActiveMovieCategories and named by
    // its own GUID.
    HRESULT CreateCategory(REFCLSID category, DWORD categoryMerit, LPCWSTR description) override {
        const std::string key = FilterMapperKey(CLSID_ActiveMovieCategories, Braced(category));
        const bool ok = com::registry::SetValue(key, "FriendlyName",
                                                description ? WideToUtf8(description) : "") &&
                        com::registry::SetValue(key, "CLSID", Braced(category)) &&
                        com::registry::SetValue(key, "Merit", Hex(categoryMerit));
        return ok ? S_OK : HResultFromWin32(ERROR_CANTWRITE);
    }

    HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override {
        const std::string key = FilterMapperKey(category ? *category : CLSID_LegacyAmFilterCategory,
                                                InstanceName(instance, filter));
        return com::registry::DeleteKey(key) ? S_OK : HResultFromWin32(ERROR_FILE_NOT_FOUND);
    }

    HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                           LPCOLESTR instance, const REGFILTER2* data) override {
        // Cleared before the argument checks, so the caller also finds null after a failure.
        if (moniker)
            *moniker = nullptr;
        if (!name || !data)
            return E_POINTER;
        // The version decides which pin array is read below. Checking it before the old key is
        // deleted leaves an existing entry intact when the data is rejected.
        if (data->dwVersion != 1 && data->dwVersion != 2)
            return E_INVALIDARG;
        const std::string key = FilterMapperKey(category ? *category : CLSID_LegacyAmFilterCategory,
                                                InstanceName(instance, filter));
        // The result is ignored because a first registration has nothing to delete. Without this
        // step, going from three pins to one would leave Pin1 and Pin2 behind, and they would
        // still be listed.
        com::registry::DeleteKey(key); // a new registration replaces the old pins
        bool ok = com::registry::SetValue(key, "FriendlyName", WideToUtf8(name)) &&
                  com::registry::SetValue(key, "CLSID", Braced(filter)) &&
                  com::registry::SetValue(key, "Merit", Hex(data->dwMerit));
        if (data->dwVersion == 1) {
            for (ULONG i = 0; ok && data->rgPins && i < data->cPins; ++i) {
                const REGFILTERPINS& p = data->rgPins[i];
                // The comparisons with FALSE turn any nonzero BOOL into true, and avoid a
                // narrowing conversion that brace initialisation does not allow.
                ok =
                    WritePin(key + "\\Pin" + std::to_string(i),
                             {p.strName ? p.strName : L"", p.bRendered != FALSE, p.bOutput != FALSE,
                              p.bZero != FALSE, p.bMany != FALSE, p.clsConnectsToFilter,
                              p.strConnectsToPin, p.nMediaTypes, p.lpMediaType});
            }
        } else {
            for (ULONG i = 0; ok && data->rgPins2 && i < data->cPins2; ++i) {
                const REGFILTERPINS2& p = data->rgPins2[i];
                // Version 2 pins are stored with an empty name and no connection hints. Their
                // flags are bits of one word: REG_PINFLAG_B_OUTPUT with REG_PINFLAG_B_MANY gives
                // Output and Many "1", Rendered and Zero "0".
                ok = WritePin(key + "\\Pin" + std::to_string(i),
                              {L"", (p.dwFlags & REG_PINFLAG_B_RENDERER) != 0,
                               (p.dwFlags & REG_PINFLAG_B_OUTPUT) != 0,
                               (p.dwFlags & REG_PINFLAG_B_ZERO) != 0,
                               (p.dwFlags & REG_PINFLAG_B_MANY) != 0, nullptr, nullptr,
                               p.nMediaTypes, p.lpMediaType});
            }
        }
        return ok ? S_OK : HResultFromWin32(ERROR_CANTWRITE);
    }

    HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                const REGPINMEDIUM*, const CLSID*) override {
        if (ppEnum)
            *ppEnum = nullptr;
        return E_NOTIMPL;
    }
};

// A missing value, or any text other than "1", reads as false.
bool ReadFlag(const std::string& key, const char* name) {
    return com::registry::GetValue(key, name).value_or("0") == "1";
}

} // namespace

std::string FilterMapperKey(REFCLSID category, const std::string& instance) {
    return "CLSID\\" + Braced(category) + "\\Instance\\" + instance;
}

std::vector<RegisteredFilter> ListRegisteredFilters(REFCLSID category) {
    std::vector<RegisteredFilter> filters;
    // Must stay the same path that FilterMapperKey builds, or registered entries would not be
    // found.
    const std::string base = "CLSID\\" + Braced(category) + "\\Instance";
    for (const std::string& instance : com::registry::SubKeys(base)) {
        const std::string key = base + "\\" + instance;
        // An entry without a readable CLSID is skipped whole, whereas a missing name or merit only
        // falls back to a default.
        const auto clsid = com::GuidFromString(com::registry::GetValue(key, "CLSID").value_or(""));
        if (!clsid)
            continue;
        RegisteredFilter filter;
        filter.clsid = *clsid;
        filter.name = Utf8ToWide(com::registry::GetValue(key, "FriendlyName").value_or(""));
        // Base 0 accepts hexadecimal with its prefix as well as decimal: "0x00200000" gives
        // 2097152. Text that is not a number gives 0.
        filter.merit = static_cast<DWORD>(
            std::strtoul(com::registry::GetValue(key, "Merit").value_or("0").c_str(), nullptr, 0));
        // Ends at the first missing pin key, so with Pin0 and Pin2 present only Pin0 is read.
        for (int i = 0;; ++i) {
            const std::string pinKey = key + "\\Pin" + std::to_string(i);
            if (!com::registry::KeyExists(pinKey))
                break;
            RegisteredPin pin;
            pin.name = Utf8ToWide(com::registry::GetValue(pinKey, "Name").value_or(""));
            pin.rendered = ReadFlag(pinKey, "Rendered");
            pin.output = ReadFlag(pinKey, "Output");
            pin.zero = ReadFlag(pinKey, "Zero");
            pin.many = ReadFlag(pinKey, "Many");
            for (int t = 0;; ++t) {
                const auto text = com::registry::GetValue(pinKey, "Type" + std::to_string(t));
                if (!text)
                    break;
                const auto space = text->find(' ');
                const auto major = com::GuidFromString(text->substr(0, space));
                // Without a space, the major part takes the whole text and the minor stays empty.
                // Such a type is left out, but reading goes on with the next number.
                const auto minor = space == std::string::npos
                                       ? std::nullopt
                                       : com::GuidFromString(text->substr(space + 1));
                if (major && minor)
                    pin.types.emplace_back(*major, *minor);
            }
            filter.pins.push_back(std::move(pin));
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

HRESULT CreateFilterMapper(IFilterMapper2** mapper) {
    if (!mapper)
        return E_POINTER;
    auto* made = new (std::nothrow) CFilterMapper2(nullptr);
    if (!made) {
        *mapper = nullptr;
        return E_OUTOFMEMORY;
    }
    // The static_cast comes first because it adjusts the pointer to the IFilterMapper2 base; the
    // reinterpret_cast merely relabels the caller's slot.
    return GetInterface(static_cast<IFilterMapper2*>(made), reinterpret_cast<void**>(mapper));
}

HRESULT CreateFilterMapperObject(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject(outer, riid, ppv,
                           [&](HRESULT*) { return new (std::nothrow) CFilterMapper2(outer); });
}

} // namespace media
