/*
 * Loads shared libraries as modules and finds the file a given address belongs to. Load opens the
 * library, offers DllMain, if there is one, the attach and only then builds a Module; the
 * destructor sends the detach and closes the handle. Callers reach the other entry points by name
 * through Symbol.
 */
#include "platform/com/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace com {

std::string ModulePath(const void* addressInModule) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return {};
    // The program itself has an empty name in the link map.
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        // The link that /proc keeps for the running process gives the program's path.
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : exe.string();
    }
    // A library keeps the name it was opened by, which may be relative.
    std::error_code ec;
    auto path = std::filesystem::absolute(map->l_name, ec);
    return ec ? std::string(map->l_name) : path.lexically_normal().string();
}

std::unique_ptr<Module> Module::Load(const std::string& path, HRESULT* hr, std::string* error) {
    auto fail = [&](HRESULT code, std::string why) -> std::unique_ptr<Module> {
        if (hr)
            *hr = code;
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    if (path.empty())
        return fail(CO_E_DLLNOTFOUND, "empty module path");

    // RTLD_NOW makes unresolved symbols fail the load here rather than a later call, and
    // RTLD_LOCAL keeps the module's exports from resolving symbols of libraries loaded after it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const std::string why = dlerror();
        // A path naming no file is "not found"; a file that will not load is an error in it.
        const bool named = path.find('/') != std::string::npos;
        // A bare name is looked up along the loader's search path, so there is no one file to test
        // and the message has to tell.
        const bool missing =
            named ? access(path.c_str(), F_OK) != 0 : why.find("No such file") != std::string::npos;
        return fail(missing ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL, why);
    }

    auto dllMain = reinterpret_cast<DllMainProc>(dlsym(handle, "DllMain"));
    if (dllMain != nullptr && !dllMain(handle, DLL_PROCESS_ATTACH, nullptr)) {
        dllMain(handle, DLL_PROCESS_DETACH, nullptr);
        dlclose(handle);
        return fail(CO_E_ERRORINDLL, path + ": DllMain refused the process attach");
    }
    if (hr)
        *hr = S_OK;
    return std::unique_ptr<Module>(new Module(handle, path));
}

Module::Module(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

Module::~Module() {
    if (auto dllMain = Entry<DllMainProc>("DllMain"))
        dllMain(handle_, DLL_PROCESS_DETACH, nullptr);
    dlclose(handle_);
}

void* Module::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

} // namespace com
