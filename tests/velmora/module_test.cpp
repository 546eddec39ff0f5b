// The built libvelmora.so as the runtime and quenlo-regsvr see it: its entry points, its
// registry entries, and a filter created by class id.
#include "platform/com/module.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/media/filter_mapper.h"
#include "platform/media/interfaces.h"
#include "test_filters.h"
#include "velmora/irotation.h"
#include "velmora/rotate_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace media_test;

namespace {

// Loads the built module, calls its exported entry points and checks registration, the class
// factory, aggregation, unloading and creation by class id. The fixture points the registry at a
// file of its own before loading the module, so tests start with no entries and leave none behind.
// Objects made by a test have their code in the module, so they have to be released before
// TearDown drops it.
const std::string kClassKey = "CLSID\\{731C6E75-2B13-4C5F-9FDC-AE91C059419E}";

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the load and before any registry call, so that both use the test's file.
        // Child processes inherit the variable as well.
        setenv("QUENLO_REGISTRY", registry_.c_str(), 1);
        std::string error;
        module_ = com::Module::Load(VELMORA_MODULE, nullptr, &error);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(module_) << error;
        // The looked-up pointers lead into the module's code and are valid only while module_ is
        // held.
        getClassObject = module_->Entry<com::DllGetClassObjectProc>("DllGetClassObject");
        canUnloadNow = module_->Entry<com::DllCanUnloadNowProc>("DllCanUnloadNow");
        registerServer = module_->Entry<com::DllRegisterServerProc>("DllRegisterServer");
        unregisterServer = module_->Entry<com::DllUnregisterServerProc>("DllUnregisterServer");
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
        ASSERT_NE(module_->Symbol("DllMain"), nullptr);
    }
    void TearDown() override {
        // The interface pointers are locals of the test body and are gone by now; releasing one
        // after the unload would call code that is no longer mapped. The file need not exist, as
        // remove just returns false then.
        module_.reset();
        std::filesystem::remove(registry_);
    }

    HRESULT Factory(ComPtr<IClassFactory>& factory) {
        return getClassObject(CLSID_Velmora, IID_IClassFactory, factory.put_void());
    }

    com::DllGetClassObjectProc getClassObject = nullptr;
    com::DllCanUnloadNowProc canUnloadNow = nullptr;
    com::DllRegisterServerProc registerServer = nullptr;
    com::DllUnregisterServerProc unregisterServer = nullptr;

private:
    // The process id in the name keeps test processes running at the same time from sharing a
    // registry.
    std::filesystem::path registry_ =
        std::filesystem::temp_directory_path() / ("velmora-" + std::to_string(getpid()) + ".ini");
    std::unique_ptr<com::Module> module_;
};

TEST_F(ModuleTest, RegistersItsClassAndMapperEntryAndRemovesThem) {
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(com::registry::GetValue(kClassKey), "Tarvik Rotate Filter");
    const auto path = com::registry::GetValue(kClassKey + "\\InprocServer32");
    ASSERT_TRUE(path);
    // A relative path would be looked up from the working directory of whichever process creates
    // the filter.
    EXPECT_TRUE(std::filesystem::path(*path).is_absolute()) << *path;
    // Compares the files rather than the strings, since one file can be reached by differently
    // written paths.
    EXPECT_TRUE(std::filesystem::equivalent(*path, VELMORA_MODULE));
    EXPECT_EQ(com::registry::GetValue(kClassKey + "\\InprocServer32", "ThreadingModel"), "Both");
    const auto filters = media::ListRegisteredFilters();
    // An exact count works because the registry file starts out empty.
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].clsid, CLSID_Velmora);
    EXPECT_EQ(filters[0].name, L"Tarvik Rotate Filter");
    EXPECT_EQ(filters[0].merit, MERIT_NORMAL);
    EXPECT_TRUE(filters[0].pins.empty());

    // Registering twice leaves one entry.
    ASSERT_EQ(registerServer(), S_OK);
    EXPECT_EQ(media::ListRegisteredFilters().size(), 1u);

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(com::registry::KeyExists(kClassKey));
    EXPECT_TRUE(media::ListRegisteredFilters().empty());
    // Nothing left to remove is no failure.
    EXPECT_EQ(unregisterServer(), S_OK);
}

TEST_F(ModuleTest, ServesOnlyItsClassThroughAClassFactory) {
    // Starts as a non-null value, so the null seen afterwards must have been written by the
    // failing call.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_Velmora, IID_IRotation, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    // An interface id passed as the class id stands for a class the module does not know.
    EXPECT_EQ(getClassObject(IID_IRotation, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(getClassObject(CLSID_Velmora, IID_IUnknown, unknown.put_void()), S_OK);

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(Factory(factory), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);
    ComPtr<IBaseFilter> filter;
    // Any non-null outer object will do here. COM lets an aggregated object be created only
    // through IUnknown, so asking for IBaseFilter is refused.
    EXPECT_EQ(factory->CreateInstance(unknown.get(), IID_IBaseFilter, filter.put_void()),
              E_NOINTERFACE);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_Velmora);
}

// An outer object that counts the references its inner object forwards to it.
struct Outer : IUnknown {
    // Offers no interface, not even IUnknown: the test needs only the reference count.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Deletes nothing at zero, because the object lives on the test's stack.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST_F(ModuleTest, AggregatedFilterDelegatesItsInterfacesToTheOuterObject) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(Factory(factory), S_OK);
    Outer outer;
    // Declared after outer so that it is destroyed first; the inner object refers to the outer
    // one.
    ComPtr<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()), S_OK);
    IRotation* rotation = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IRotation, reinterpret_cast<void**>(&rotation)), S_OK);
    // One reference is the starting count and one belongs to rotation. The total also shows that
    // the inner object holds no counted reference to its outer, which would be a cycle.
    EXPECT_EQ(outer.refs, 2u); // the interface's reference is the outer object's
    int32_t mode = -1;
    EXPECT_EQ(rotation->GetRotation(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    // Released by hand so that the drop back to 1 can be checked while both objects still exist.
    rotation->Release();
    EXPECT_EQ(outer.refs, 1u);
}

TEST_F(ModuleTest, CanUnloadOnlyWithNoObjectAliveAndNoLock) {
    EXPECT_EQ(canUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(Factory(factory), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // Locks the module, not this factory: the lock still counts after the factory is released, and
    // a second factory takes it off below.
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);

    ASSERT_EQ(Factory(factory), S_OK);
    factory->LockServer(FALSE);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()), S_OK);
    factory.reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // A pin enumerator lives on after its filter's other references.
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.put()), S_OK);
    // The enumerator holds the filter, so the module stays in use until pins is released too.
    filter.reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    pins.reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, CreatedByClassIdAfterRegistrationWithTheTool) {
    const std::string command =
        std::string("'") + QUENLO_REGSVR + "' '" + VELMORA_MODULE + "' >/dev/null 2>&1";
    // The tool runs as its own process and inherits QUENLO_REGISTRY, so it writes to the file this
    // test reads next. The quotes keep paths with spaces whole.
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(com::registry::GetValue(kClassKey), "Tarvik Rotate Filter");

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CoCreateInstance(CLSID_Velmora, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.put_void()),
              S_OK);
    ComPtr<IRotation> rotation;
    ASSERT_EQ(filter->QueryInterface(IID_IRotation, rotation.put_void()), S_OK);
    int32_t mode = 2;
    ASSERT_EQ(rotation->SetRotation(&mode), S_OK);

    // Frames go through it.
    ComPtr<IPin> in, out;
    ASSERT_EQ(filter->FindPin(L"In", in.put()), S_OK);
    ASSERT_EQ(filter->FindPin(L"Out", out.put()), S_OK);
    const CMediaType type = VideoType(MEDIASUBTYPE_RGB32, 4, 3, 32);
    // One 4 x 3 RGB32 frame: 4 * 3 * 4 = 48 bytes.
    auto source = MakeRef<TestSource>(std::vector<CMediaType>{type}, 48);
    auto sink = MakeRef<TestSink>();
    ASSERT_EQ(source->Output()->Connect(in.get(), nullptr), S_OK);
    ASSERT_EQ(out->Connect(sink->Input(), nullptr), S_OK);
    // The call fails because the output is connected, which shows that the mode is locked in the
    // built module too.
    EXPECT_EQ(rotation->GetRotation(&mode), E_FAIL);
    ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);
    ASSERT_EQ(source->Pause(), S_OK);
    const auto frame = Pattern(48);
    ASSERT_EQ(source->Send(frame), S_OK);
    ASSERT_EQ(sink->received.size(), 1u);
    std::vector<BYTE> expected(48);
    const RotateParams params{4, 3, 4, 2};
    ASSERT_TRUE(RotateImage(frame.data(), params, expected.data()));
    // The sink's buffer may be longer than the frame because of the padding, so just the first 48
    // bytes are compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sink->received[0].data.begin()));

    source->Stop();
    filter->Stop();
    sink->Stop();
    DisconnectBoth(out.get());
    DisconnectBoth(in.get());
    // Every pointer into the filter has to go before CoFreeUnusedLibraries, which unloads a
    // library that reports no live objects.
    in.reset();
    out.reset();
    rotation.reset();
    filter.reset();
    CoFreeUnusedLibraries();
}

} // namespace
