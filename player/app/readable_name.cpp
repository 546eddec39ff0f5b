#include "player/app/readable_name.h"

#include "platform/media/wide_string.h"

namespace {

// Windows-1252 at 0x80-0x9F; its five unassigned places show as U+FFFD.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

} // namespace

std::string ReadableName(const std::string& bytes) {
    // The wide form keeps each byte that is no UTF-8 as U+DC00 + byte.
    std::wstring text = media::Utf8ToWide(bytes);
    for (wchar_t& c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code >= 0xDC80 && code <= 0xDCFF) {
            const char32_t byte = code - 0xDC00;
            c = static_cast<wchar_t>(byte < 0xA0 ? kCp1252High[byte - 0x80] : byte);
        }
    }
    return media::WideToUtf8(text);
}
