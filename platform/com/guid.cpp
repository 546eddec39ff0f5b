/*
 * Compares GUIDs by value and converts them to and from text. The parser settles length and
 * hyphens first, then reads each field at its fixed position through ReadHex, which stops at the
 * first character HexValue refuses. Text from the formatter parses back to the same GUID.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <cstring>

bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace com {

std::string GuidToString(const GUID& g) {
    // The braced form takes 38 characters and a terminating null, so it fits.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits from `text` at `pos`; false on any non-hex character.
bool ReadHex(std::string_view text, size_t pos, int digits, uint64_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0)
            return false;
        out = out << 4 | static_cast<uint64_t>(v);
    }
    return true;
}

} // namespace

std::optional<GUID> GuidFromString(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    // The length test comes first and keeps the indexing here and in ReadHex within the text; a
    // GUID with just one brace is 37 characters long and fails it.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    GUID g{};
    uint64_t v = 0;
    if (!ReadHex(text, 0, 8, v))
        return std::nullopt;
    g.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(text, 9, 4, v))
        return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 14, 4, v))
        return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    // The gaps are the hyphens at 18 and 23: two bytes lie between them, six after.
    static constexpr size_t kData4Pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kData4Pos[i], 2, v))
            return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

} // namespace com
