// Wide strings of the media graph: filter and pin names are wchar_t text, as the system's
// code writes them (L"XForm In"); the registry file keeps UTF-8.
#pragma once

#include <string>

using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using OLECHAR = wchar_t;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;

namespace media {

// Lossless both ways for any bytes: a byte that is no part of valid UTF-8 becomes the
// lone surrogate U+DC00 + byte and turns back into that byte, so a file name that is not
// UTF-8 (names are bytes here) still names the same file. Other lone surrogates become
// U+FFFD.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// Copies `text` into a fixed array of `capacity` characters, always terminated.
void CopyWide(WCHAR* destination, size_t capacity, std::wstring_view text);

// A copy the caller frees with CoTaskMemFree (null on failure).
LPWSTR DuplicateWide(std::wstring_view text);

} // namespace media
