// Paths and names crossing between bytes and wide text: UTF-8 decodes to its characters,
// and any other bytes (a Latin-1 file name from old media) come back exactly, so a path
// converted both ways still names the same file.
#include "platform/media/wide_string.h"

#include <gtest/gtest.h>

namespace {

TEST(WideString, UnicodeTextDecodesToItsCharacters) {
    const struct {
        const char* bytes;
        std::wstring wide;
    } cases[] = {
        {"Video1.qvr", L"Video1.qvr"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x8E\xA5", L"\U0001F3A5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::Utf8ToWide(c.bytes), c.wide) << c.bytes;
        EXPECT_EQ(media::WideToUtf8(c.wide), c.bytes) << c.bytes;
    }
}

TEST(WideString, BytesThatAreNoUtf8ComeBackAsTheyWere) {
    const std::string cases[] = {
        "caf\xE9 \xE0 l'entr\xE9"
        "e.qvr",            // Latin-1
        "\x80",             // a lone continuation byte
        "ab\xE2\x82",       // a sequence cut short
        "\xC0\xAF",         // an overlong '/'
        "\xED\xB2\x80",     // an encoded surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        std::string("nul\0\xFF", 5),
    };
    for (const std::string& bytes : cases) {
        const std::wstring wide = media::Utf8ToWide(bytes);
        EXPECT_EQ(media::WideToUtf8(wide), bytes);
        EXPECT_EQ(wide.find(L'\uFFFD'), std::wstring::npos) << "nothing is replaced";
    }
    EXPECT_EQ(media::Utf8ToWide("caf\xE9"), std::wstring(L"caf") + wchar_t(0xDCE9));
}

TEST(WideString, OtherLoneSurrogatesBecomeTheReplacementCharacter) {
    EXPECT_EQ(media::WideToUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(media::WideToUtf8(std::wstring(1, wchar_t(0xDC20))), "\xEF\xBF\xBD");
}

} // namespace
