/*
 * Checks that media types behave as values: a copy has its own format block, and equality goes by
 * the block's contents, not its address. It also checks that a type with fields left open works as
 * a pattern.
 */
#include "platform/media/media_type.h"
#include "test_filters.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaType, CopiesOwnTheirFormatBlock) {
    CMediaType original = media_test::VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24);
    CMediaType copy(original);
    EXPECT_TRUE(copy == original);
    EXPECT_NE(copy.pbFormat, original.pbFormat);
    // Edits the copy's block only; were the block shared, the two would still compare equal.
    reinterpret_cast<VIDEOINFOHEADER*>(copy.pbFormat)->bmiHeader.biWidth = 8;
    EXPECT_FALSE(copy == original);

    AM_MEDIA_TYPE* heap = CreateMediaType(&original);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_NE(heap->pbFormat, original.pbFormat);
    // Frees the format block along with the structure.
    DeleteMediaType(heap);

    copy = original;
    EXPECT_TRUE(copy == original);
    copy = copy; // self-assignment keeps the block
    EXPECT_TRUE(copy == original);
}

TEST(MediaType, PartialTypesMatchOnTheirSetFields) {
    const CMediaType rgb24 = media_test::VideoType(MEDIASUBTYPE_RGB24, 4, 2, 24);
    CMediaType anyVideo(&MEDIATYPE_Video);
    EXPECT_TRUE(anyVideo.IsPartiallySpecified());
    EXPECT_TRUE(rgb24.MatchesPartial(&anyVideo));
    // Setting the subtype narrows the pattern, so video alone no longer suffices.
    anyVideo.SetSubtype(&MEDIASUBTYPE_RGB32);
    EXPECT_FALSE(rgb24.MatchesPartial(&anyVideo));
    CMediaType audio(&MEDIATYPE_Audio);
    EXPECT_FALSE(rgb24.MatchesPartial(&audio));
    EXPECT_FALSE(rgb24.IsPartiallySpecified());
}

} // namespace
