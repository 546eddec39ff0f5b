// Class objects of a module: the factory template table a module supplies (g_Templates,
// g_cTemplates) and the class factory made for one template, plus the work behind a
// module's DllGetClassObject and DllCanUnloadNow.
#pragma once

#include "platform/media/com_object.h"
#include "platform/media/setup.h"

using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* phr);
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

class CFactoryTemplate {
public:
    LPCWSTR m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    bool IsClassID(REFCLSID clsid) const { return m_ClsID && *m_ClsID == clsid; }
    CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

class CClassFactory : public CUnknown, public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* templ);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // E_POINTER for a null ppv; with an outer object only IUnknown may be asked
    // (E_NOINTERFACE); then the template's creation function and QueryInterface.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

    // The module is locked while this is above zero.
    static LONG ServerLocks();
    static bool IsLocked() { return ServerLocks() > 0; }

private:
    const CFactoryTemplate* template_;
};

namespace media {

// DllGetClassObject over a template table: *ppv null first; E_NOINTERFACE unless riid is
// IUnknown or IClassFactory; CLASS_E_CLASSNOTAVAILABLE for a class not in the table;
// E_OUTOFMEMORY; else a new CClassFactory for the template.
HRESULT GetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID riid,
                       void** ppv);

// DllCanUnloadNow: S_FALSE while the server is locked or any object of this module
// (filter, pin, enumerator, allocator, class factory) is alive, else S_OK.
HRESULT CanUnloadNow();

// The load (TRUE) or unload (FALSE) call of every template's initialisation function.
void CallTemplateInitRoutines(const CFactoryTemplate* templates, int count, BOOL loading);

} // namespace media
