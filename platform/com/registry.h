// The registry stand-in: one file ($QUENLO_REGISTRY, default
// $XDG_DATA_HOME/quenlo/registry.ini) holding keys under HKEY_CLASSES_ROOT, each with a
// default value and named string values. Key paths use '\' between their parts, as
// "CLSID\{731C6E75-...}\InprocServer32"; parts compare without regard to letter case.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace com::registry {

// The file in use; read again from the environment at every call.
std::string FilePath();

// Creates the key (and its parents) when missing. An empty name is the default value.
bool SetValue(const std::string& key, const std::string& name, const std::string& value);
std::optional<std::string> GetValue(const std::string& key, const std::string& name = "");
bool KeyExists(const std::string& key);
// Direct subkeys' names, in the order they were created.
std::vector<std::string> SubKeys(const std::string& key);
// Deletes the key with all its subkeys and values; false when it did not exist.
bool DeleteKey(const std::string& key);
bool DeleteValue(const std::string& key, const std::string& name);

} // namespace com::registry
