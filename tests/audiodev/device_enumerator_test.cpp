// The system device enumerator as any client sees it: the audio renderer category over
// the SDL output devices (dummy driver), its monikers, their property bags and filters,
// and the automation strings the bags hand out.
#include "platform/com/property_bag.h"
#include "platform/com/runtime.h"
#include "platform/media/audio_renderer.h"
#include "platform/media/com_ptr.h"
#include "platform/media/device_enumerator.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/wide_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using media::ComPtr;

namespace {

// Gives null when the enumerator could not be made. ASSERT cannot be used in a function that
// returns a value, so failures are recorded here and callers assert the result.
ComPtr<IEnumMoniker> AudioCategory() {
    ComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ICreateDevEnum, devices.put_void()),
              S_OK);
    ComPtr<IEnumMoniker> category;
    if (devices) {
        EXPECT_EQ(devices->CreateClassEnumerator(CLSID_AudioRendererCategory, category.put(), 0),
                  S_OK);
    }
    return category;
}

std::wstring ReadString(IMoniker* moniker, const wchar_t* property) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()), S_OK);
    if (!bag)
        return {};
    VARIANT value;
    VariantInit(&value);
    // The type set beforehand is a request: the bag is asked for a string and must answer with
    // one.
    value.vt = VT_BSTR;
    EXPECT_EQ(bag->Read(property, &value, nullptr), S_OK) << media::WideToUtf8(property);
    EXPECT_EQ(value.vt, VT_BSTR);
    // Copied before VariantClear, which frees the string.
    std::wstring text = value.vt == VT_BSTR ? std::wstring(value.bstrVal) : std::wstring();
    VariantClear(&value);
    return text;
}

// The name is allocated for the caller, so it is copied and then freed here.
std::wstring DisplayName(IMoniker* moniker) {
    LPOLESTR name = nullptr;
    EXPECT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
    std::wstring text = name ? name : L"";
    std::free(name);
    return text;
}

// Starts at the enumerator's current position and leaves it at the end, which lets tests count
// what is left after a Skip or Clone.
std::vector<ComPtr<IMoniker>> TakeAll(IEnumMoniker* category) {
    std::vector<ComPtr<IMoniker>> monikers;
    ComPtr<IMoniker> moniker;
    while (category->Next(1, moniker.put(), nullptr) == S_OK)
        monikers.push_back(moniker);
    return monikers;
}

TEST(DeviceEnumerator, AudioCategoryIsTheDefaultOutputThenEachSdlDevice) {
    std::vector<std::wstring> expected = {L"Default Audio Device"};
    for (const std::string& name : media::ListAudioOutputDevices())
        expected.push_back(media::Utf8ToWide(name));
    // With the default entry alone, the loop below would check no real device.
    ASSERT_GE(expected.size(), 2u) << "the dummy driver has an output device";

    ComPtr<IEnumMoniker> category = AudioCategory();
    ASSERT_TRUE(category);
    std::vector<ComPtr<IMoniker>> monikers = TakeAll(category.get());
    ASSERT_EQ(monikers.size(), expected.size());
    for (size_t i = 0; i < monikers.size(); ++i) {
        SCOPED_TRACE(i);
        IMoniker* moniker = monikers[i].get();
        EXPECT_EQ(ReadString(moniker, L"FriendlyName"), expected[i]);
        // Default and real devices share one renderer class; only the name tells them apart.
        EXPECT_EQ(ReadString(moniker, L"clsid"), L"{79376820-07D0-11CF-A24D-0020AFD79767}");
        // The display name is the id of the audio renderer category followed by the friendly name.
        EXPECT_EQ(DisplayName(moniker),
                  L"@device:cm:{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}\\" + expected[i]);
        // S_FALSE is a success code, so the exact value is compared; SUCCEEDED would take unequal
        // monikers for equal.
        EXPECT_EQ(moniker->IsEqual(monikers[0].get()), i == 0 ? S_OK : S_FALSE);

        // Each binding makes a renderer of its own.
        ComPtr<IBaseFilter> first, second;
        ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, first.put_void()), S_OK);
        ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, second.put_void()),
                  S_OK);
        EXPECT_NE(first.get(), second.get());
        CLSID clsid{};
        EXPECT_EQ(first->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_DSoundRender);
        ComPtr<IReferenceClock> clock = first.As<IReferenceClock>(IID_IReferenceClock);
        EXPECT_TRUE(clock) << "an audio renderer is its graph's clock";
    }
}

TEST(DeviceEnumerator, EnumeratorWalksResetsSkipsAndClones) {
    // Three fixed names make the counts below independent of the machine's devices.
    media::SetAudioRendererCategoryForTesting(
        std::vector<media::AudioCategoryDevice>{{L"A", ""}, {L"B", ""}, {L"C", ""}});
    ComPtr<IEnumMoniker> category = AudioCategory();
    ASSERT_TRUE(category);

    IMoniker* taken[4] = {};
    // 99 is no possible count, so the checks show that Next really writes the number fetched.
    ULONG fetched = 99;
    ASSERT_EQ(category->Next(2, taken, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(ReadString(taken[1], L"FriendlyName"), L"B");
    ComPtr<IEnumMoniker> clone;
    // Cloned with A and B already taken, so the clone stands before C.
    ASSERT_EQ(category->Clone(clone.put()), S_OK);
    // Fewer left than asked for.
    ASSERT_EQ(category->Next(4, taken + 2, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(ReadString(taken[2], L"FriendlyName"), L"C");
    // At the end Next reports zero fetched and fills nothing, so only the first three entries hold
    // references to release.
    EXPECT_EQ(category->Next(1, taken + 3, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    for (int i = 0; i < 3; ++i)
        taken[i]->Release();

    // The clone stayed where the original was when it was made.
    std::vector<ComPtr<IMoniker>> rest = TakeAll(clone.get());
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(ReadString(rest[0].get(), L"FriendlyName"), L"C");

    EXPECT_EQ(category->Reset(), S_OK);
    // Skipping two of three leaves one.
    EXPECT_EQ(category->Skip(2), S_OK);
    EXPECT_EQ(TakeAll(category.get()).size(), 1u);
    EXPECT_EQ(category->Reset(), S_OK);
    // Skipping more than there are reports S_FALSE and still moves to the end, so nothing is left
    // to take.
    EXPECT_EQ(category->Skip(5), S_FALSE);
    EXPECT_EQ(TakeAll(category.get()).size(), 0u);
    media::SetAudioRendererCategoryForTesting(std::nullopt);
}

TEST(DeviceEnumerator, EmptyAndUnknownCategoriesGiveNoEnumerator) {
    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, IID_ICreateDevEnum,
                               devices.put_void()),
              S_OK);
    constexpr CLSID kVideoInputCategory{
        0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
    // A marker that is never followed: it shows that the call itself writes null. As S_FALSE
    // passes SUCCEEDED, a client has to look at the pointer or the exact code.
    IEnumMoniker* category = reinterpret_cast<IEnumMoniker*>(0x1);
    EXPECT_EQ(devices->CreateClassEnumerator(kVideoInputCategory, &category, 0), S_FALSE);
    EXPECT_EQ(category, nullptr);

    // A known category without devices answers just like an unknown one.
    media::SetAudioRendererCategoryForTesting(std::vector<media::AudioCategoryDevice>{});
    category = reinterpret_cast<IEnumMoniker*>(0x1);
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_AudioRendererCategory, &category, 0), S_FALSE);
    EXPECT_EQ(category, nullptr);
    media::SetAudioRendererCategoryForTesting(std::nullopt);

    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_AudioRendererCategory, nullptr, 0), E_POINTER);
    // The enumerator is not aggregatable.
    IUnknown* inner = nullptr;
    // COM lets an outer object ask only for IUnknown, so with that id the refusal is about
    // aggregation and not about the interface.
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, devices.get(), CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
}

TEST(DeviceEnumerator, PropertyBagAnswersOnlyWhatItHoldsAndAsAString) {
    ComPtr<IEnumMoniker> category = AudioCategory();
    ASSERT_TRUE(category);
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(category->Next(1, moniker.put(), nullptr), S_OK);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.put_void()), S_OK);
    IUnknown* other = nullptr;
    // Storage offers the property bag only; the filter is reached through BindToObject. The output
    // stays null on refusal.
    EXPECT_EQ(
        moniker->BindToStorage(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&other)),
        E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    VARIANT value;
    VariantInit(&value);
    // An unknown property leaves the caller's variant as it was.
    EXPECT_EQ(bag->Read(L"DevicePath", &value, nullptr), E_INVALIDARG);
    EXPECT_EQ(value.vt, VT_EMPTY);
    // A number is asked for where a string is stored. The bag does not convert, and both the type
    // and the 7 survive the refusal.
    value.vt = VT_I4;
    value.lVal = 7;
    EXPECT_EQ(bag->Read(L"FriendlyName", &value, nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 7);
    // VT_EMPTY takes the stored type.
    VariantInit(&value);
    // Property names are matched without regard to case.
    ASSERT_EQ(bag->Read(L"FRIENDLYNAME", &value, nullptr), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(value.bstrVal), L"Default Audio Device");
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(bag->Write(L"FriendlyName", &value), E_NOTIMPL);
    EXPECT_EQ(bag->Read(nullptr, &value, nullptr), E_POINTER);
}

TEST(AutomationStrings, LengthIsKeptWithEmbeddedZerosAndVariantsFreeThem) {
    // Five characters with a zero in the middle. A copy that looked for the end of the text would
    // stop after "ab", so the length is passed on its own.
    const wchar_t text[] = L"ab\0cd";
    BSTR copy = SysAllocStringLen(text, 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 5u);
    EXPECT_EQ(copy[3], L'c');
    EXPECT_EQ(copy[5], L'\0') << "terminated after its length";
    SysFreeString(copy);

    // An empty string is a real allocation, unlike the null that comes from null, though both have
    // length 0. Freeing null does nothing.
    BSTR empty = SysAllocString(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"Speakers"); // freed by VariantClear (ASan checks)
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    value.vt = 0x4000; // a type this runtime does not know
    // The unknown type is refused and kept, not reset to VT_EMPTY as after a successful clear.
    EXPECT_EQ(VariantClear(&value), DISP_E_BADVARTYPE);
    EXPECT_EQ(value.vt, 0x4000);
}

} // namespace
