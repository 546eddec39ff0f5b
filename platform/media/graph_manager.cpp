/*
 * Keeps the graph's list of filters and the clock they share, and creates, connects, orders and
 * lets go of them. AddFilter names a filter, joins it to the graph and hands it the clock, and
 * RemoveFilter undoes this in reverse. Every change to the list raises version_, which is how a
 * FilterEnumerator, working on its own copy of the list, notices that the copy is stale. The list,
 * version and clock are guarded by the recursive lock_, so public methods can call each other
 * while holding it.
 */
#include "platform/media/graph_manager.h"

#include "platform/com/runtime.h"
#include "platform/media/builtin_filters.h"
#include "platform/media/graph_pins.h"
#include "platform/media/system_clock.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>

namespace media {

// A snapshot of the graph's filters; out of sync once the graph's list changes.
class FilterEnumerator final : public CUnknown, public IEnumFilters {
public:
    // The graph is held twice: graph_ owns a reference, while owner_ is the plain pointer through
    // which the private list, version and lock are reached.
    explicit FilterEnumerator(FilterGraph* graph)
        : CUnknown(L"filter enumerator", nullptr), graph_(static_cast<IGraphBuilder*>(graph)),
          owner_(graph) {
        Snapshot();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IEnumFilters)
            return GetInterface(static_cast<IEnumFilters*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // Each filter handed out carries a reference that the caller must release. Without fetched,
    // only a count of at most 1 is accepted, since a short answer could not be told apart. With
    // three filters and position_ at 2, Next(2) stores one filter, sets fetched to 1 and returns
    // S_FALSE.
    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        if (!filters || (count > 1 && !fetched))
            return E_POINTER;
        if (fetched)
            *fetched = 0;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG n = 0;
        while (n < count && position_ < filters_.size()) {
            filters[n] = filters_[position_++].get();
            filters[n]->AddRef();
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        // Clamping to what is left keeps position_ within the list. With three filters and
        // position_ at 1, Skip(5) moves to 3 and returns S_FALSE.
        const size_t left = filters_.size() - position_;
        position_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    // Taking a new snapshot is the way back from VFW_E_ENUM_OUT_OF_SYNC.
    HRESULT Reset() override {
        Snapshot();
        return S_OK;
    }
    HRESULT Clone(IEnumFilters** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        auto* copy = new (std::nothrow) FilterEnumerator(owner_);
        if (!copy) {
            *ppEnum = nullptr;
            return E_OUTOFMEMORY;
        }
        // The constructor took a fresh snapshot; it is overwritten so that the clone continues at
        // the same place in the same list. With version_ copied too, a clone of a stale enumerator
        // is stale as well.
        copy->filters_ = filters_;
        copy->version_ = version_;
        copy->position_ = position_;
        return GetInterface(static_cast<IEnumFilters*>(copy), reinterpret_cast<void**>(ppEnum));
    }

private:
    void Snapshot() {
        // One lock spans both reads, so the list and its version belong together. Filters() takes
        // the same lock again, which works because it is recursive.
        std::lock_guard lock(owner_->lock_);
        filters_ = owner_->Filters();
        version_ = owner_->version_;
        position_ = 0;
    }
    bool OutOfSync() const {
        std::lock_guard lock(owner_->lock_);
        return version_ != owner_->version_;
    }

    ComPtr<IGraphBuilder> graph_; // keeps the graph alive
    FilterGraph* owner_;
    std::vector<ComPtr<IBaseFilter>> filters_;
    LONG version_ = 0;
    size_t position_ = 0;
};

namespace {

// Two interface pointers to one object may differ in address, but COM guarantees that asking for
// IUnknown gives the same pointer each time, so only those are compared. Null is never the same as
// anything, not even null.
bool SameObject(IUnknown* a, IUnknown* b) {
    if (!a || !b)
        return false;
    ComPtr<IUnknown> ua, ub;
    if (FAILED(a->QueryInterface(IID_IUnknown, ua.put_void())) ||
        FAILED(b->QueryInterface(IID_IUnknown, ub.put_void())))
        return false;
    return ua.get() == ub.get();
}

// Looks the filter's class up among the candidate filters; the result is empty when the filter
// gives no class id or the class is not listed.
std::wstring RegisteredName(IBaseFilter* filter) {
    CLSID clsid{};
    if (FAILED(filter->GetClassID(&clsid)))
        return {};
    for (const auto& entry : ListCandidateFilters())
        if (entry.clsid == clsid)
            return entry.name;
    return {};
}

// The create pointer is captured by value because the returned factory is called after this
// function has ended; the inner lambda can capture by reference, as outer and create live through
// the call.
template <typename T> com::BuiltinFactory FactoryOf(CUnknown* (*create)(IUnknown*, HRESULT*)) {
    return [create](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
        return CreateComObject(outer, riid, ppv, [&](HRESULT* phr) { return create(outer, phr); });
    };
}

} // namespace

FilterGraph::FilterGraph(IUnknown* outer) : CUnknown(L"filter graph", outer) {}

FilterGraph::~FilterGraph() {
    ReleaseAllFilters();
}

// Writes phr only when allocation fails, so the caller must have set it to a success code
// beforehand.
CUnknown* FilterGraph::CreateInstance(IUnknown* outer, HRESULT* phr) {
    auto* graph = new (std::nothrow) FilterGraph(outer);
    if (!graph && phr)
        *phr = E_OUTOFMEMORY;
    return graph;
}

// Each static_cast selects the base whose method table the caller expects, since the bases lie at
// different addresses in the object. A base interface is answered through the one derived from it,
// as IFilterGraph is through IGraphBuilder.
HRESULT FilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IGraphBuilder || riid == IID_IFilterGraph)
        return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
    if (riid == IID_IMediaControl)
        return GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (riid == IID_IMediaEventEx || riid == IID_IMediaEvent)
        return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
    if (riid == IID_IMediaEventSink)
        return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IBasicVideo)
        return GetInterface(static_cast<IBasicVideo*>(this), ppv);
    if (riid == IID_IVideoWindow)
        return GetInterface(static_cast<IVideoWindow*>(this), ppv);
    if (riid == IID_IBasicAudio)
        return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Compares IBaseFilter pointers directly and takes no lock, so the caller must hold lock_.
bool FilterGraph::Contains(IBaseFilter* filter) const {
    return std::any_of(members_.begin(), members_.end(),
                       [&](const Member& m) { return m.filter.get() == filter; });
}

bool FilterGraph::ContainsPinFilter(IPin* pin) const {
    auto filter = FilterOfPin(pin);
    return filter && Contains(filter.get());
}

std::vector<ComPtr<IBaseFilter>> FilterGraph::Filters() const {
    std::lock_guard lock(lock_);
    std::vector<ComPtr<IBaseFilter>> filters;
    for (const auto& m : members_)
        filters.push_back(m.filter);
    return filters;
}

// Finds a name no member has, with lock_ held by the caller. If "Video" and "Video 0001" are
// taken, the answer is "Video 0002" with renamed set. Shortening an overlong name does not count
// as renaming. The result is empty once all 9999 suffixes are used.
std::wstring FilterGraph::UniqueName(const std::wstring& wanted, bool* renamed) const {
    auto taken = [this](const std::wstring& name) {
        return std::any_of(members_.begin(), members_.end(),
                           [&](const Member& m) { return m.name == name; });
    };
    *renamed = false;
    std::wstring base = wanted.substr(0, MAX_FILTER_NAME - 1);
    if (!taken(base))
        return base;
    // Makes room for the suffix, a space and four digits, so that the whole name still fits in
    // MAX_FILTER_NAME with its terminator.
    base = base.substr(0, MAX_FILTER_NAME - 1 - 5);
    for (int n = 1; n <= 9999; ++n) {
        wchar_t suffix[8];
        std::swprintf(suffix, 8, L" %04d", n);
        std::wstring candidate = base + suffix;
        if (!taken(candidate)) {
            *renamed = true;
            return candidate;
        }
    }
    return {};
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (Contains(filter))
        return E_INVALIDARG;
    std::wstring wanted = name ? name : RegisteredName(filter);
    if (wanted.empty())
        wanted = L"Filter";
    bool renamed = false;
    const std::wstring unique = UniqueName(wanted, &renamed);
    if (unique.empty())
        return VFW_E_DUPLICATE_NAME;
    // The filter is listed only after it has agreed to join, so a refusal leaves the list and
    // version_ unchanged.
    const HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), unique.c_str());
    if (FAILED(hr))
        return hr;
    members_.push_back({ComPtr<IBaseFilter>(filter), unique});
    ++version_;
    // A filter added after the clock was chosen would otherwise have none until the next
    // distribution.
    if (clock_)
        filter->SetSyncSource(clock_.get());
    // A caller who passed no name is not told about a suffix, as there was no wish to deviate
    // from.
    return renamed && name ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    auto it = std::find_if(members_.begin(), members_.end(),
                           [&](const Member& m) { return m.filter.get() == filter; });
    if (it == members_.end())
        return VFW_E_NOT_FOUND;
    // Erasing the member drops the graph's reference, which may be the last one; this one keeps
    // the filter alive for the calls that follow.
    ComPtr<IBaseFilter> leaving = it->filter;
    FILTER_STATE state = State_Stopped;
    // Stopping comes before disconnecting, because pins commonly refuse to disconnect while their
    // filter is active. The zero timeout asks for the state without waiting.
    if (SUCCEEDED(filter->GetState(0, &state)) && state != State_Stopped)
        filter->Stop();
    for (const auto& pin : PinsOf(filter))
        DisconnectBothSides(pin.get());
    // The member must be gone before a new default clock is sought, or the leaving filter could be
    // chosen again.
    members_.erase(it);
    ++version_;
    if (clock_ && SameObject(clock_.get(), filter)) {
        // Its clock goes with it: back to the default one.
        clockFromClient_ = false;
        clock_.reset();
        SetDefaultSyncSource();
    }
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    auto* made = new (std::nothrow) FilterEnumerator(this);
    if (!made) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumFilters*>(made), reinterpret_cast<void**>(ppEnum));
}

// The match is exact, including case, and the filter found carries a reference for the caller.
// When nothing matches, the output is null.
HRESULT FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!name || !filter)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *filter = nullptr;
    for (const auto& m : members_) {
        if (m.name == name) {
            *filter = m.filter.get();
            (*filter)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// Both filters must already be in the graph. A pin that cannot tell its direction fails the check
// as well, since an empty optional equals neither direction. The type may be null, which leaves
// the choice to the pins.
HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    if (!out || !in)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (!ContainsPinFilter(out) || !ContainsPinFilter(in))
        return VFW_E_NOT_IN_GRAPH;
    if (PinDirection(out) != PINDIR_OUTPUT || PinDirection(in) != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, type);
}

HRESULT FilterGraph::Reconnect(IPin* pin) {
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(lock_);
    auto peer = PeerOf(pin);
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    // Either end may be passed in; the pair is sorted here because the connection has to start
    // from the output pin.
    IPin* out = PinDirection(pin) == PINDIR_OUTPUT ? pin : peer.get();
    IPin* in = out == pin ? peer.get() : pin;
    CMediaType previous;
    // The type must be read while the pins are still connected. It serves as the fallback when
    // free negotiation fails below; if that fails too, the pins stay disconnected and the second
    // error is returned.
    out->ConnectionMediaType(&previous);
    HRESULT hr = DisconnectBothSides(pin);
    if (FAILED(hr))
        return hr;
    hr = out->Connect(in, nullptr);
    if (FAILED(hr) && previous.IsValid())
        hr = out->Connect(in, &previous);
    return hr;
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(lock_);
    return pin->Disconnect();
}

// Scans the members in list order and falls back on the system clock. If that cannot be created,
// clock_ and the filters keep what they had.
HRESULT FilterGraph::SetDefaultSyncSource() {
    std::lock_guard lock(lock_);
    clockFromClient_ = false;
    ComPtr<IReferenceClock> chosen;
    for (const auto& m : members_) {
        chosen = m.filter.As<IReferenceClock>(IID_IReferenceClock);
        if (chosen)
            break;
    }
    if (!chosen) {
        if (!systemClock_) {
            const HRESULT hr = CreateSystemClock(systemClock_.put());
            if (FAILED(hr))
                return hr;
        }
        chosen = systemClock_;
    }
    clock_ = chosen;
    DistributeClock();
    return S_OK;
}

void FilterGraph::DistributeClock() {
    for (const auto& m : members_)
        m.filter->SetSyncSource(clock_.get());
}

// A null clock also sets clockFromClient_, so having no clock counts as a choice of the client's
// and not as a missing one.
HRESULT FilterGraph::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    clockFromClient_ = true;
    clock_ = ComPtr<IReferenceClock>(clock);
    DistributeClock();
    return S_OK;
}

// Succeeds with a null clock when the graph has none, so callers must check the pointer as well.
HRESULT FilterGraph::GetSyncSource(IReferenceClock** clock) {
    if (!clock)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *clock = clock_.get();
    if (*clock)
        (*clock)->AddRef();
    return S_OK;
}

HRESULT FilterGraph::GetClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

// Depth-first walk that appends a filter only after everything it feeds. For source, decoder and
// renderer in a row, the order is renderer, decoder, source, whichever was added first.
std::vector<ComPtr<IBaseFilter>> FilterGraph::DownstreamFirst() const {
    std::lock_guard lock(lock_);
    std::vector<ComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> visited;
    // The lambda receives itself as self because it cannot name itself to recurse. The visited set
    // lists a filter reached by two branches once, and ends the walk if connections form a loop.
    auto visit = [&](auto&& self, IBaseFilter* filter) -> void {
        if (!visited.insert(filter).second)
            return;
        for (const auto& next : DownstreamFilters(filter))
            if (Contains(next.get()))
                self(self, next.get());
        order.emplace_back(filter);
    };
    for (const auto& m : members_)
        visit(visit, m.filter.get());
    return order;
}

// An unconnected renderer is left out, as no data reaches it. The pointers carry no reference and
// are valid only while the filters stay in the graph, so callers should hold lock_ while using
// them.
std::vector<IBaseFilter*> FilterGraph::Renderers() const {
    std::lock_guard lock(lock_);
    std::vector<IBaseFilter*> renderers;
    for (const auto& m : members_) {
        if (!IsRendererFilter(m.filter.get()))
            continue;
        const auto inputs = PinsOf(m.filter.get(), PINDIR_INPUT);
        if (std::any_of(inputs.begin(), inputs.end(),
                        [](const ComPtr<IPin>& p) { return PinIsConnected(p.get()); }))
            renderers.push_back(m.filter.get());
    }
    return renderers;
}

void FilterGraph::ReleaseAllFilters() {
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped)
        StopLocked();
    // Connections hold references both ways: break them, or the filters never go.
    for (const auto& m : members_)
        for (const auto& pin : PinsOf(m.filter.get()))
            DisconnectBothSides(pin.get());
    // A second pass, so that every connection is broken before the first filter is told to leave.
    // Passing null makes each filter give up the clock and graph pointers it was given in
    // AddFilter.
    for (const auto& m : members_) {
        m.filter->SetSyncSource(nullptr);
        m.filter->JoinFilterGraph(nullptr, nullptr);
    }
    members_.clear();
    ++version_;
    clock_.reset();
    systemClock_.reset();
}

// Both classes go through FactoryOf, which adapts their CreateInstance functions to the factory
// form the runtime takes.
void RegisterGraphClasses() {
    com::RegisterBuiltinClass(CLSID_FilterGraph,
                              FactoryOf<FilterGraph>(FilterGraph::CreateInstance));
    com::RegisterBuiltinClass(CLSID_SystemClock,
                              FactoryOf<CSystemClock>(CSystemClock::CreateInstance));
}

} // namespace media
