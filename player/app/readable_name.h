// File names as the window shows them. A name is bytes and need not be UTF-8 (recorders'
// FAT media often hold Latin-1 names); shown, a byte that is no part of valid UTF-8
// reads as its character in Windows-1252 (Latin-1 with printable characters at
// 0x80-0x9F), so "caf\xE9.qvr" shows as "café.qvr". For showing only: a file is always
// opened by its own bytes.
#pragma once

#include <string>

// Valid UTF-8 for any bytes; valid UTF-8 comes back unchanged.
std::string ReadableName(const std::string& bytes);
