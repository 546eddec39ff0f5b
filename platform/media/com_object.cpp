/*
 * Counts live objects and references. A CUnknown starts with zero references, so its creator must
 * take one before releasing; the release that brings the count back to zero deletes it.
 */
#include "platform/media/com_object.h"

namespace {
std::atomic<LONG> g_activeObjects{0};
}

CBaseObject::CBaseObject(LPCWSTR name) : name_(name) {
    g_activeObjects.fetch_add(1);
}

CBaseObject::~CBaseObject() {
    g_activeObjects.fetch_sub(1);
}

LONG CBaseObject::ObjectsActive() {
    return g_activeObjects.load();
}

CUnknown::CUnknown(LPCWSTR name, IUnknown* outer, HRESULT* /*phr*/)
    : CBaseObject(name), inner_(this), owner_(outer ? outer : &inner_) {}

CUnknown::~CUnknown() = default;

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // Gives out inner_ even under aggregation, so the reference taken lands in m_cRef and not in
    // the outer object's count.
    if (riid == IID_IUnknown)
        return GetInterface(&inner_, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(m_cRef.fetch_add(1) + 1);
}

ULONG CUnknown::NonDelegatingRelease() {
    const LONG count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) {
        // Guard against the destructor's own AddRef/Release pairs deleting twice.
        m_cRef.store(1);
        delete this;
        return 0;
    }
    // A pair made during destruction takes the count 1, 2, 1 and ends here, short of zero.
    return static_cast<ULONG>(count > 0 ? count : 1);
}

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = unknown;
    unknown->AddRef();
    return S_OK;
}
