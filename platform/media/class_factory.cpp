/*
 * Serves COM class objects from a table of templates and tells whether the module may be unloaded.
 * GetClassObject finds the template for a CLSID and wraps it in a CClassFactory, whose
 * CreateInstance runs the template's creation function. The server locks are one counter shared by
 * the factories, and CanUnloadNow weighs it together with the count of live objects.
 */
#include "platform/media/class_factory.h"

#include <new>

namespace {
std::atomic<LONG> g_serverLocks{0};
}

// The template is kept by pointer, not copied, so the table has to outlive its factories.
CClassFactory::CClassFactory(const CFactoryTemplate* templ)
    : CUnknown(L"Class factory", nullptr), template_(templ) {}

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IClassFactory)
        return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateComObject(outer, riid, ppv,
                           [&](HRESULT* phr) { return template_->CreateInstance(outer, phr); });
}

HRESULT CClassFactory::LockServer(BOOL lock) {
    // Locks are counted, so each TRUE needs one matching FALSE before the module can unload.
    if (lock)
        g_serverLocks.fetch_add(1);
    else
        g_serverLocks.fetch_sub(1);
    return S_OK;
}

LONG CClassFactory::ServerLocks() {
    return g_serverLocks.load();
}

namespace media {

HRESULT GetClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID riid,
                       void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown) && !(riid == IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < count; ++i) {
        if (!templates[i].IsClassID(clsid))
            continue;
        auto* factory = new (std::nothrow) CClassFactory(&templates[i]);
        if (!factory)
            return E_OUTOFMEMORY;
        // Takes the reference that the caller receives with *ppv.
        factory->NonDelegatingAddRef();
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() {
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

void CallTemplateInitRoutines(const CFactoryTemplate* templates, int count, BOOL loading) {
    for (int i = 0; i < count; ++i) {
        if (templates[i].m_lpfnInit)
            templates[i].m_lpfnInit(loading, templates[i].m_ClsID);
    }
}

} // namespace media
