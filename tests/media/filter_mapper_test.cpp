/*
 * Registers a filter through the mapper object and checks the result from two sides: the text
 * values in the registry file, and the entries ListRegisteredFilters parses back from it. The
 * fixture names the file in an environment variable before a test starts, so nothing may touch the
 * registry earlier. One entry is then replaced, removed, and removed once more.
 */
#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/media/filter_mapper.h"
#include "platform/media/registration.h"
#include "test_filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using media_test::ComPtr;

namespace {

constexpr CLSID kFilter{0xABCDEF01, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

struct FilterMapperTest : ::testing::Test {
    // The process id keeps test processes that run at the same time out of each other's file.
    std::filesystem::path registry =
        std::filesystem::temp_directory_path() / ("mapper-" + std::to_string(getpid()) + ".ini");
    void SetUp() override { setenv("QUENLO_REGISTRY", registry.c_str(), 1); }
    // remove does not fail when the file was never made.
    void TearDown() override { std::filesystem::remove(registry); }
};

TEST_F(FilterMapperTest, KeepsEntriesInTheRegistryFile) {
    media::RegisterBuiltinClasses();
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IFilterMapper2, mapper.put_void()),
              S_OK);

    // The second type leaves its subtype null, which must come back as GUID_NULL.
    const REGPINTYPES types[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
                                 {&MEDIATYPE_Video, nullptr}};
    const REGFILTERPINS pins[] = {
        {L"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 2, types},
        {L"Output", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 0, nullptr}};
    // Version 1 selects the REGFILTERPINS layout for the pins; the 2 is their count.
    REGFILTER2 data{1, MERIT_NORMAL, 2, pins, 0, nullptr};
    ASSERT_EQ(mapper->RegisterFilter(kFilter, L"Test Filter", nullptr, nullptr, nullptr, &data),
              S_OK);

    const std::string key =
        media::FilterMapperKey(CLSID_LegacyAmFilterCategory, com::GuidToString(kFilter));
    EXPECT_EQ(com::registry::GetValue(key, "FriendlyName"), "Test Filter");
    // The merit is stored as text, in hexadecimal padded to eight digits.
    EXPECT_EQ(com::registry::GetValue(key, "Merit"), "0x00600000");

    const auto filters = media::ListRegisteredFilters();
    // Exactly one entry also shows that registering the built-in classes puts no filters in this
    // list.
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].clsid, kFilter);
    EXPECT_EQ(filters[0].name, L"Test Filter");
    EXPECT_EQ(filters[0].merit, MERIT_NORMAL);
    ASSERT_EQ(filters[0].pins.size(), 2u);
    EXPECT_EQ(filters[0].pins[0].name, L"Input");
    EXPECT_FALSE(filters[0].pins[0].output);
    EXPECT_TRUE(filters[0].pins[1].output);
    ASSERT_EQ(filters[0].pins[0].types.size(), 2u);
    EXPECT_EQ(filters[0].pins[0].types[0].second, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(filters[0].pins[0].types[1].second, GUID_NULL);

    // Registering again replaces the entry, pins and all.
    REGFILTER2 bare{1, MERIT_UNLIKELY, 0, nullptr, 0, nullptr};
    ASSERT_EQ(mapper->RegisterFilter(kFilter, L"Renamed", nullptr, nullptr, nullptr, &bare), S_OK);
    const auto again = media::ListRegisteredFilters();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, L"Renamed");
    EXPECT_TRUE(again[0].pins.empty());

    EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kFilter), S_OK);
    EXPECT_TRUE(media::ListRegisteredFilters().empty());
    // Removing an absent entry reports an error instead of passing quietly.
    EXPECT_EQ(mapper->UnregisterFilter(nullptr, nullptr, kFilter),
              HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

} // namespace
