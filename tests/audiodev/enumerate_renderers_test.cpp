// EnumerateAudioRenderers over the system device enumerator: which category entries
// become devices (the names as the dialog labels them), where the list ends, and a
// listed SDL device really playing a recording's sound (disk driver, read back).
#include "player/engine/audio_devices.h"

#include "engine_environment.h"
#include "engine_support.h"
#include "platform/media/audio_renderer.h"
#include "platform/media/device_enumerator.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace engine_test;
using media::AudioCategoryDevice;

namespace {

// Both fields come from the one string, so the wide and the UTF-8 name cannot disagree. The two
// binding flags keep their defaults; an entry made this way is listed unless its name rules it
// out.
AudioCategoryDevice Named(const wchar_t* name) {
    return {name, media::WideToUtf8(name)};
}
// An entry whose properties cannot be read. The enumeration passes over it and goes on with the
// next one.
AudioCategoryDevice WithoutProperties(const wchar_t* name) {
    AudioCategoryDevice device = Named(name);
    device.bindsToStorage = false;
    return device;
}
// An entry whose name can be read but whose filter cannot be made. If its name passes the prefix
// test it ends the enumeration, so entries after it are lost too.
AudioCategoryDevice WithoutFilter(const wchar_t* name) {
    AudioCategoryDevice device = Named(name);
    device.bindsToObject = false;
    return device;
}

// One enumeration, run by the constructor. Both vectors are filled together, so names[i] belongs
// to devices[i], and the filters stay referenced for as long as the Listing lives.
struct Listing {
    std::vector<media::ComPtr<IBaseFilter>> devices;
    std::vector<std::wstring> names;
    Listing() { EnumerateAudioRenderers(&devices, &names); }
};

class EnumerateAudioRenderersTest : public ::testing::Test {
protected:
    // The category set by a test outlives that test, so it is cleared here, which also happens
    // after a failed assertion. The later tests need the machine's own devices back.
    void TearDown() override { media::SetAudioRendererCategoryForTesting(std::nullopt); }
};

TEST_F(EnumerateAudioRenderersTest, KeepsOnlyNamesNotBeginningDefaultOrDirect) {
    struct Case {
        const char* what;
        std::vector<AudioCategoryDevice> category;
        std::vector<std::wstring> listed;
    };
    // The prefixes are DEFAULT and DIRECT, compared in upper case. "Directional Array" therefore
    // goes, since it becomes "DIRECTIONAL ARRAY", while " Default" stays because its first
    // character is a space. An empty name begins with neither and is listed.
    const std::vector<Case> cases = {
        {"default and DirectSound entries before the wave output",
         {Named(L"Default DirectSound Device"), Named(L"Default WaveOut Device"),
          Named(L"DirectSound: Speakers"), Named(L"Speakers")},
         {L"Speakers"}},
        {"the test is made on the upper-cased name",
         {Named(L"directx thing"), Named(L"default output"), Named(L"Speakers")},
         {L"Speakers"}},
        {"only a prefix counts",
         {Named(L"Headphones"), Named(L"Directional Array"), Named(L"USB Default"),
          Named(L"Line Out (Defaults)"), Named(L" Default")},
         {L"Headphones", L"USB Default", L"Line Out (Defaults)", L" Default"}},
        {"names as the devices give them, in their order",
         {Named(L"speakers"), Named(L"Lautsprecher (Äußere)"), Named(L"")},
         {L"speakers", L"Lautsprecher (Äußere)", L""}},
        {"a device without readable properties is skipped",
         {WithoutProperties(L"Speakers"), Named(L"Headphones")},
         {L"Headphones"}},
        {"a device whose filter cannot be made ends the list",
         {Named(L"Speakers"), WithoutFilter(L"Headphones"), Named(L"Line Out")},
         {L"Speakers"}},
        {"a skipped name never reaches its filter",
         {WithoutFilter(L"Default Broken"), Named(L"Speakers")},
         {L"Speakers"}},
        {"only default entries", {Named(L"Default Audio Device")}, {}},
        {"an empty category", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The category has to be in place before the Listing is made, because its constructor
        // enumerates at once.
        media::SetAudioRendererCategoryForTesting(c.category);
        Listing listing;
        EXPECT_EQ(listing.names, c.listed);
        ASSERT_EQ(listing.devices.size(), c.listed.size());
        for (const media::ComPtr<IBaseFilter>& device : listing.devices) {
            CLSID clsid{};
            ASSERT_NE(device.get(), nullptr);
            EXPECT_EQ(device->GetClassID(&clsid), S_OK);
            // Whatever the entry is called, the filter made for it reports the DirectSound
            // renderer's class.
            EXPECT_EQ(clsid, CLSID_DSoundRender);
        }
    }
}

TEST_F(EnumerateAudioRenderersTest, AppendsToTheListAndNamesAreOptional) {
    media::SetAudioRendererCategoryForTesting(
        std::vector<AudioCategoryDevice>{Named(L"Default WaveOut Device"), Named(L"Speakers")});
    std::vector<media::ComPtr<IBaseFilter>> devices;
    EnumerateAudioRenderers(&devices, nullptr);
    // The default entry is dropped, so each call adds one filter for "Speakers". A call that
    // cleared the vector first would leave one instead of two.
    EnumerateAudioRenderers(&devices, nullptr);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_NE(devices[0].get(), devices[1].get()) << "each enumeration makes its own filters";
    EnumerateAudioRenderers(nullptr, nullptr); // nothing to fill: nothing happens
}

TEST_F(EnumerateAudioRenderersTest, ListsTheMachinesOutputDevices) {
    std::vector<std::wstring> expected;
    for (const std::string& name : media::ListAudioOutputDevices()) {
        // The prefix test is made on an upper-cased copy, and the name itself is kept as the
        // driver spells it.
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // With position 0, rfind can match only at the start, so this is a prefix test and not a
        // search through the whole name.
        if (upper.rfind("DEFAULT", 0) != 0 && upper.rfind("DIRECT", 0) != 0)
            expected.push_back(media::Utf8ToWide(name));
    }
    ASSERT_FALSE(expected.empty()) << "the dummy driver has an output device";
    Listing listing;
    EXPECT_EQ(listing.names, expected) << "the default output entry is left out";
}

// A file that cannot be opened reads as empty, which the size and search assertions of the caller
// then report.
std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SDL's disk driver writes what its one device plays into a file.
TEST_F(EnumerateAudioRenderersTest, ChosenSdlDevicePlaysTheSound) {
    const ChannelFiles& files = CifRecording();
    const fs::path played = ScratchFolder() / "device-played.raw";
    const fs::path decoded = ScratchFolder() / "device-decoded.raw";
    // The reference is the same sound decoded by ffmpeg to bare 16-bit samples without a header,
    // so it can be compared byte for byte with what the device wrote.
    ASSERT_TRUE(RunCommand("ffmpeg -v error -y -i '" + files.Audio().string() +
                           "' -f s16le -acodec pcm_s16le '" + decoded.string() + "'"));
    // Both variables must be set before the list is made: the enumeration has to find the disk
    // driver, and the device opened later writes to this file.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    {
        Listing listing;
        ASSERT_EQ(listing.devices.size(), 1u) << "the disk driver's one device";
        DialogWindow dialog;
        GraphPtr audio(new CDXGraph);
        ASSERT_TRUE(audio->CreateGraph(dialog.hwnd()));
        ASSERT_TRUE(audio->OpenFile(Wide(files.Audio())));
        CDXGraph* const noSlots[4] = {};
        ChooseAudioDevice(audio.get(), noSlots, listing.devices[0].get(), dialog.hwnd());
        ASSERT_TRUE(WaitForState(*audio, &CDXGraph::IsPaused));
        audio->SetNotifyWindow(dialog.hwnd());
        audio->Run();
        int answer = -1;
        EXPECT_TRUE(ui::ProcessEventsUntil(
            [&] {
                // Events are taken only once the window has been notified, and no longer after the
                // answer 2, which marks the end of playback and ends the wait.
                if (answer != 2 && dialog.Notifications() > 0)
                    answer = audio->HandleGraphEvents();
                return answer == 2;
            },
            test_support::kDeadlineMs));
        audio->ReleaseGraph(); // closes the device before the list lets the filter go
    }
    // The environment belongs to the whole process, so later tests get the dummy driver back.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    const std::vector<char> reference = ReadAll(decoded);
    const std::vector<char> output = ReadAll(played);
    // The search below reads the first 4096 bytes of the reference, so it must be longer than
    // that.
    ASSERT_GT(reference.size(), 8192u);
    // The device's file may hold other bytes ahead of the sound, so the start is found by its
    // first 4096 bytes, which are 2048 samples.
    const auto start =
        std::search(output.begin(), output.end(), reference.begin(), reference.begin() + 4096);
    ASSERT_NE(start, output.end()) << "the sound did not go to the chosen device";
    // std::equal reads as many bytes from the start as the reference has, so that many must be
    // there. Bytes after them are not compared.
    ASSERT_GE(output.end() - start, static_cast<std::ptrdiff_t>(reference.size()));
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), start));
}

} // namespace
