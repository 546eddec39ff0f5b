// Registration of a module's classes in the registry file and with the filter mapper.
#pragma once

#include "platform/media/class_factory.h"

#include <string>

namespace media {

// The work of AMovieDllRegisterServer2 for an explicit table and module path (an empty
// path: the module could not be located). Registering writes, for each template,
//   CLSID\{clsid}                   default value = the template's name
//   CLSID\{clsid}\InprocServer32    default value = modulePath, ThreadingModel = "Both"
// then replaces the filter mapper entry of every template with setup data (merit, pins).
// Unregistering removes the mapper entries, then the CLSID keys. A missing entry or key
// counts as removed. Stops at the first failure and returns it.
HRESULT RegisterTemplates(const CFactoryTemplate* templates, int count,
                          const std::string& modulePath, BOOL doRegister);

// Makes the platform's own classes (filter mapper, memory allocator) creatable through
// CoCreateInstance. For the program to call, never a module: a module's code must not
// stay in the runtime's table after the module is unloaded.
void RegisterBuiltinClasses();

} // namespace media
