/*
 * Tests how the runtime turns a class identifier into an object, first from classes built into the
 * program and then from the module named in the registry. Most tests register a module, create
 * objects through CreateCounter, and then use the module's event log and IsLoaded to see when it
 * was loaded or unloaded. BuiltinCounter counts from 1001 and the module's counter from 1, so the
 * first Increment tells which one answered. References have to be released before an unload is
 * expected, because a module with live objects stays loaded.
 */
#include "com_fixture.h"

#include "platform/com/module.h"
#include "platform/com/runtime.h"

#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// {C0FFEE00-1234-4ABC-9DEF-0123456789AB}
constexpr CLSID CLSID_Unregistered{
    0xC0FFEE00, 0x1234, 0x4ABC, {0x9D, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}};

// A counter served by the program itself, to tell built-in objects from the module's.
class BuiltinCounter final : public ICounter {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_ICounter) {
            *ppv = static_cast<ICounter*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // The first call gives 1001, where the module's counter gives 1.
    ULONG Increment() override { return 1000 + ++count_; }
    HRESULT CreateFromModule(REFCLSID, REFIID, void**) override { return E_NOTIMPL; }

    // The new object starts with one reference. A successful QueryInterface makes it two and
    // Release brings it back to one, owned by the caller. For an unsupported interface nothing is
    // added, so Release deletes the object.
    static HRESULT Create(IUnknown*, REFIID riid, void** ppv) {
        auto* counter = new BuiltinCounter;
        const HRESULT hr = counter->QueryInterface(riid, ppv);
        counter->Release();
        return hr;
    }

private:
    // Private, so that the object can end only through Release.
    ~BuiltinCounter() = default;
    ULONG refs_ = 1;
    ULONG count_ = 0;
};

ICounter* CreateCounter(REFCLSID clsid, HRESULT* result = nullptr) {
    // Starts as a non-null marker, so the check below also proves that a failed creation sets the
    // pointer to null.
    void* object = reinterpret_cast<void*>(1);
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object);
    if (result)
        *result = hr;
    EXPECT_EQ(SUCCEEDED(hr), object != nullptr);
    // The cast from void* is valid because IID_ICounter was requested, for which an ICounter
    // pointer is stored.
    return static_cast<ICounter*>(object);
}

} // namespace

using RuntimeTest = ComTest;

TEST_F(RuntimeTest, CreatesObjectsFromTheRegisteredModuleLoadedOnce) {
    RegisterServer(CLSID_TestCounter, COM_TEST_MODULE);
    // The same file under another spelling is the same module.
    const auto dir = std::filesystem::path(COM_TEST_MODULE).parent_path();
    // Inserts a "." folder into the path, so the text differs while the file is the same.
    RegisterServer(CLSID_NotServed,
                   (dir / "." / std::filesystem::path(COM_TEST_MODULE).filename()).string());

    ICounter* first = CreateCounter(CLSID_TestCounter);
    ICounter* second = CreateCounter(CLSID_TestCounter);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Increment(), 1u);
    EXPECT_EQ(first->Increment(), 2u);
    // Each object has its own count, although both come from one module.
    EXPECT_EQ(second->Increment(), 1u);

    IUnknown* unknown = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();

    HRESULT hr = S_OK;
    EXPECT_EQ(CreateCounter(CLSID_NotServed, &hr), nullptr);
    // The module is reached but does not serve this class, so the error is its own and not the one
    // for an unregistered class.
    EXPECT_EQ(hr, CLASS_E_CLASSNOTAVAILABLE);
    // A single attach after three creation attempts under two spellings shows that the module was
    // loaded once.
    EXPECT_THAT(Events(), ElementsAre("attach"));

    first->Release();
    second->Release();
}

TEST_F(RuntimeTest, CreationFailuresSayWhy) {
    const auto textFile = dir_ / "not-a-library.so";
    std::ofstream(textFile) << "plain text\n";
    // Gives this class a key but no InprocServer32 below it, for the check after the loop.
    ASSERT_TRUE(com::registry::SetValue("CLSID\\" + com::GuidToString(CLSID_NotServed), "", "x"));

    struct Case {
        const char* name;
        const char* modulePath; // null: CLSID_Unregistered stays out of the registry
        bool refuseAttach;
        HRESULT expected;
        std::vector<std::string> events;
    };
    // Named so that the pointer kept in the table stays valid.
    const std::string text = textFile.string();
    // The first four cases fail before any module code runs, so they log nothing. In the last two
    // the bare module is loaded, then found unusable and unloaded again, which gives both events.
    const std::vector<Case> cases = {
        {"not registered", nullptr, false, REGDB_E_CLASSNOTREG, {}},
        {"module file missing", "/nonexistent/libnothing.so", false, CO_E_DLLNOTFOUND, {}},
        {"empty module path", "", false, CO_E_DLLNOTFOUND, {}},
        {"not a library", text.c_str(), false, CO_E_ERRORINDLL, {}},
        {"no DllGetClassObject", COM_BARE_MODULE, false, CO_E_ERRORINDLL, {"attach", "detach"}},
        {"DllMain refuses", COM_BARE_MODULE, true, CO_E_ERRORINDLL, {"attach", "detach"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty log and no registration left by the case before it.
        std::filesystem::remove(dir_ / "modules.log");
        com::registry::DeleteKey("CLSID\\" + com::GuidToString(CLSID_Unregistered));
        if (c.modulePath)
            RegisterServer(CLSID_Unregistered, c.modulePath);
        // The module's DllMain runs in this same process and sees the variable, so it has to be
        // cleared for the other cases.
        if (c.refuseAttach)
            setenv(kRefuseAttachVariable, "1", 1);
        else
            unsetenv(kRefuseAttachVariable);

        HRESULT hr = S_OK;
        EXPECT_EQ(CreateCounter(CLSID_Unregistered, &hr), nullptr);
        EXPECT_EQ(hr, c.expected) << com::HResultText(hr);
        EXPECT_EQ(Events(), c.events);
        // A module that failed to deliver must not stay loaded.
        EXPECT_FALSE(IsLoaded(COM_BARE_MODULE));
    }

    // A CLSID key without InprocServer32, and contexts other than in-process.
    HRESULT hr = S_OK;
    // The key exists, but without a module path the class counts as not registered.
    EXPECT_EQ(CreateCounter(CLSID_NotServed, &hr), nullptr);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    RegisterServer(CLSID_TestCounter, COM_TEST_MODULE);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestCounter, nullptr, 0x4 /* local server */, IID_ICounter, &object),
        REGDB_E_CLASSNOTREG);
    // The pointer is cleared even when the context rules the request out.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ICounter, nullptr),
              E_POINTER);
}

TEST_F(RuntimeTest, BuiltinClassesComeBeforeTheRegistry) {
    // The class is available from both sources, so the result shows which one is asked first.
    RegisterServer(CLSID_TestCounter, COM_TEST_MODULE);
    com::RegisterBuiltinClass(CLSID_TestCounter, BuiltinCounter::Create);

    ICounter* counter = CreateCounter(CLSID_TestCounter);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Increment(), 1001u);
    counter->Release();

    IClassFactory* factory = nullptr;
    // Only a creation function was registered, yet the class can also be reached through a class
    // factory.
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICounter, reinterpret_cast<void**>(&counter)),
              S_OK);
    EXPECT_EQ(counter->Increment(), 1001u);
    counter->Release();
    factory->Release();
    // The module was not loaded at all while the built-in class answered.
    EXPECT_THAT(Events(), IsEmpty());
    EXPECT_FALSE(IsLoaded(COM_TEST_MODULE));

    // With the built-in class gone, the same request falls through to the registry, and the count
    // starts at 1 instead of 1001.
    com::UnregisterBuiltinClass(CLSID_TestCounter);
    counter = CreateCounter(CLSID_TestCounter);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Increment(), 1u);
    counter->Release();
}

// The program and the modules it loads share one runtime: a module sees the program's
// built-in classes.
TEST_F(RuntimeTest, ModulesSeeTheProgramsBuiltinClasses) {
    RegisterServer(CLSID_TestCounter, COM_TEST_MODULE);
    // This class is given no registry entry here, so the module can get it only from the program's
    // built-in classes.
    com::RegisterBuiltinClass(CLSID_Unregistered, BuiltinCounter::Create);
    ICounter* counter = CreateCounter(CLSID_TestCounter);
    ASSERT_NE(counter, nullptr);
    ICounter* builtin = nullptr;
    // The call goes from the test into the module, from there to CoCreateInstance, and back to
    // BuiltinCounter::Create in the program.
    ASSERT_EQ(counter->CreateFromModule(CLSID_Unregistered, IID_ICounter,
                                        reinterpret_cast<void**>(&builtin)),
              S_OK);
    EXPECT_EQ(builtin->Increment(), 1001u);
    builtin->Release();
    counter->Release();
    com::UnregisterBuiltinClass(CLSID_Unregistered);
}

TEST_F(RuntimeTest, UnusedModulesAreUnloadedOnlyWhenTheyAgree) {
    RegisterServer(CLSID_TestCounter, COM_TEST_MODULE);
    ICounter* counter = CreateCounter(CLSID_TestCounter);
    ASSERT_NE(counter, nullptr);

    CoFreeUnusedLibraries(); // an object is alive
    EXPECT_TRUE(IsLoaded(COM_TEST_MODULE));
    counter->Release();

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock is counted for the whole module, not in the factory, so it still holds after this
    // factory is released.
    factory->LockServer(TRUE);
    factory->Release();
    CoFreeUnusedLibraries(); // the server is locked
    EXPECT_TRUE(IsLoaded(COM_TEST_MODULE));
    EXPECT_THAT(Events(), ElementsAre("attach"));

    // A new factory can undo the lock for the same reason.
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    // No object and no lock remains, so the module's DllCanUnloadNow answers S_OK and it is
    // unloaded.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(COM_TEST_MODULE));
    EXPECT_THAT(Events(), ElementsAre("attach", "detach"));

    // Loaded again on demand.
    counter = CreateCounter(CLSID_TestCounter);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->Increment(), 1u);
    counter->Release();
    EXPECT_THAT(Events(), ElementsAre("attach", "detach", "attach"));
}

TEST_F(RuntimeTest, InitialisationIsCountedPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is still a success and counts, so it needs a CoUninitialize of its own.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    HRESULT other = E_FAIL;
    // A new thread starts its own count, so its first call gives S_OK even though this thread has
    // already initialised twice. Joining makes the result ready to read.
    std::thread([&] {
        other = CoInitialize(nullptr);
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK);

    RegisterServer(CLSID_TestCounter, COM_TEST_MODULE);
    // Released at once, which leaves the module loaded but unused.
    CreateCounter(CLSID_TestCounter)->Release();
    // Takes the count from two to one, so nothing is freed yet.
    CoUninitialize();
    EXPECT_TRUE(IsLoaded(COM_TEST_MODULE));
    CoUninitialize(); // the thread's last one frees unused modules
    EXPECT_FALSE(IsLoaded(COM_TEST_MODULE));
    CoUninitialize(); // one too many is ignored
    // S_OK, as for a first call, shows that the surplus call did not disturb the count.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}
