// Private-profile (INI) files: sections and keys compare without regard to letter case,
// values are the text after '=' with surrounding blanks removed, and a missing file,
// section or key gives the caller's default. A file name without a folder lives in the
// per-user Windows-directory stand-in (known_folders.h).
#pragma once

#include <string>

using UINT = unsigned int;

// Copies the value (or `defaultValue`) into `buffer`, cut to `size` - 1 characters and
// always terminated; returns the characters copied.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const char* fileName);

// The value read as an integer: leading blanks, an optional sign, then decimal digits (or
// hex digits after "0x") up to the first other character; a value without digits reads
// as 0.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                          const char* fileName);

// Sets `key` in `section`, creating both (and the file) as needed. A null `value` deletes
// the key; a null `key` deletes the whole section. False when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

namespace sys {

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& fileName);
int ParseProfileInt(const std::string& text);

} // namespace sys
