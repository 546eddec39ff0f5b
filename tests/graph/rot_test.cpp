// The running object table: registration with and without keeping the object alive,
// names compared as item monikers are, and a graph found by its name.
#include "platform/com/running_object_table.h"
#include "platform/com/runtime.h"
#include "platform/media/com_ptr.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/registration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

using media::ComPtr;

// Counts its references and says when it is gone.
class Counted final : public IUnknown {
public:
    // The new object starts with one reference, owned by the caller, and the flag behind gone must
    // outlive the last Release, which writes to it.
    explicit Counted(bool* gone) : gone_(gone) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        // The pointer handed out carries a reference of its own, which the receiver has to
        // release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // The remaining count is kept in a local because refs goes away with the object; after the
    // delete only that local may be read.
    ULONG Release() override {
        const ULONG left = --refs;
        if (left == 0) {
            *gone_ = true;
            delete this;
        }
        return left;
    }
    std::atomic<ULONG> refs{1};

private:
    // Lives in the test body, so it can still be read once the object has deleted itself.
    bool* gone_;
};

// Makes a new moniker on every call, so a lookup with a fresh Item shows that names are compared,
// not pointers. The check is an EXPECT because gtest's fatal assertions cannot be used in a
// function that returns a value.
ComPtr<IMoniker> Item(const wchar_t* name) {
    ComPtr<IMoniker> moniker;
    EXPECT_EQ(S_OK, CreateItemMoniker(L"!", name, moniker.put()));
    return moniker;
}

ComPtr<IRunningObjectTable> Table() {
    ComPtr<IRunningObjectTable> table;
    EXPECT_EQ(S_OK, GetRunningObjectTable(0, table.put()));
    return table;
}

TEST(RunningObjectTableTest, KeepAliveRegistrationHoldsTheObjectUntilRevoked) {
    auto table = Table();
    bool gone = false;
    // Kept as a raw pointer so that the test decides exactly when its own reference goes.
    auto* object = new Counted(&gone);
    auto name = Item(L"Keep 1");
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, name.get(), &cookie));
    EXPECT_NE(0u, cookie);
    object->Release(); // our reference; the table's keeps it
    EXPECT_FALSE(gone);

    EXPECT_EQ(S_OK, table->IsRunning(Item(L"keep 1").get())); // letter case does not matter
    ComPtr<IUnknown> found;
    ASSERT_EQ(S_OK, table->GetObject(name.get(), found.put()));
    EXPECT_EQ(object, found.get());
    // GetObject gave found its own reference; unless it is dropped here, the object would outlive
    // Revoke and gone would stay false.
    found.reset();

    EXPECT_EQ(S_OK, table->Revoke(cookie));
    EXPECT_TRUE(gone);
    // S_FALSE is a success code, so the exact value is compared; a SUCCEEDED test could not tell a
    // missing name from a running one.
    EXPECT_EQ(S_FALSE, table->IsRunning(name.get()));
    ComPtr<IUnknown> none;
    EXPECT_EQ(MK_E_UNAVAILABLE, table->GetObject(name.get(), none.put()));
    EXPECT_FALSE(none);
    // A cookie is good for one Revoke; the second finds no registration behind it.
    EXPECT_EQ(E_INVALIDARG, table->Revoke(cookie));
}

TEST(RunningObjectTableTest, WeakRegistrationTakesNoReference) {
    auto table = Table();
    bool gone = false;
    auto* object = new Counted(&gone);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, table->Register(0, object, Item(L"Weak").get(), &cookie));
    // The count is still the 1 the object was made with, so the table has only a bare pointer and
    // the entry must be revoked before the last Release.
    EXPECT_EQ(1u, object->refs.load());
    EXPECT_EQ(S_OK, table->Revoke(cookie));
    EXPECT_EQ(1u, object->refs.load());
    object->Release();
    EXPECT_TRUE(gone);
}

TEST(RunningObjectTableTest, SecondRegistrationOfANameGetsItsOwnCookie) {
    auto table = Table();
    bool gone = false;
    auto* object = new Counted(&gone);
    DWORD first = 0, second = 0;
    ASSERT_EQ(S_OK, table->Register(0, object, Item(L"Twice").get(), &first));
    // This is a success code too: the second entry is made and its cookie works, although the name
    // differs from the first only in letter case.
    EXPECT_EQ(MK_S_MONIKERALREADYREGISTERED,
              table->Register(0, object, Item(L"TWICE").get(), &second));
    EXPECT_NE(first, second);
    EXPECT_EQ(S_OK, table->Revoke(first));
    // One entry of the two is left, so the name still counts as running until the second cookie is
    // revoked.
    EXPECT_EQ(S_OK, table->IsRunning(Item(L"Twice").get()));
    EXPECT_EQ(S_OK, table->Revoke(second));
    EXPECT_EQ(S_FALSE, table->IsRunning(Item(L"Twice").get()));
    object->Release();
}

TEST(RunningObjectTableTest, RefusesBadArguments) {
    ComPtr<IRunningObjectTable> table;
    // The first argument is reserved and has to be 0.
    EXPECT_EQ(E_INVALIDARG, GetRunningObjectTable(1, table.put()));
    EXPECT_FALSE(table);
    table = Table();
    // Starts at 7 so that the check for 0 proves the failed Register cleared it.
    DWORD cookie = 7;
    EXPECT_EQ(E_INVALIDARG, table->Register(0, nullptr, Item(L"x").get(), &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_INVALIDARG, table->Revoke(0));
    IMoniker* moniker = nullptr;
    EXPECT_EQ(E_INVALIDARG, CreateItemMoniker(L"!", nullptr, &moniker));
}

TEST(RunningObjectTableTest, ItemMonikerShowsDelimiterAndName) {
    auto moniker = Item(L"FilterGraph 0000abcd pid 00000001");
    LPOLESTR name = nullptr;
    ASSERT_EQ(S_OK, moniker->GetDisplayName(nullptr, nullptr, &name));
    // The display name is the delimiter followed by the name, with its letter case kept even
    // though comparison ignores it.
    EXPECT_EQ(std::wstring(L"!FilterGraph 0000abcd pid 00000001"), name);
    std::free(name);
    EXPECT_EQ(S_OK, moniker->IsEqual(Item(L"filtergraph 0000ABCD PID 00000001").get()));
    // Only the last digit of the first number differs, abce against abcd, which is enough to make
    // another name.
    EXPECT_EQ(S_FALSE, moniker->IsEqual(Item(L"FilterGraph 0000abce pid 00000001").get()));
}

TEST(RunningObjectTableTest, AGraphIsFoundUnderItsName) {
    // The class has to be registered before CoCreateInstance can find it by its CLSID.
    media::RegisterBuiltinClasses();
    auto table = Table();
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, graph.put_void()));
    auto name = Item(L"FilterGraph graph test");
    DWORD cookie = 0;
    ASSERT_EQ(S_OK,
              table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, graph.get(), name.get(), &cookie));
    IGraphBuilder* raw = graph.get();
    graph.reset(); // the table keeps it alive
    ComPtr<IUnknown> found;
    ASSERT_EQ(S_OK, table->GetObject(name.get(), found.put()));
    // The table hands back a plain IUnknown, so the graph interface is asked for again and must
    // lead to the same object.
    auto again = found.As<IGraphBuilder>(IID_IGraphBuilder);
    EXPECT_EQ(raw, again.get());
    // Both lookups' references go before Revoke, so none of the test's own pointers holds the
    // graph when the table lets go.
    again.reset();
    found.reset();
    EXPECT_EQ(S_OK, table->Revoke(cookie));
}

} // namespace
