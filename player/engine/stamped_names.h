// Names of the files a command writes, made of a folder, a time stamp and an extension:
// two files of one second, or a file already there, never share a name.
#pragma once

#include <functional>
#include <string>

// folder + stamp + extension; while that name names an existing file or `taken` says it
// is taken, "-2", "-3" ... before the extension.
std::wstring FreeStampedName(const std::wstring& folder, const std::wstring& stamp,
                             const std::wstring& extension,
                             const std::function<bool(const std::wstring&)>& taken = {});
