// quenlo-regsvr [-u] MODULE: registers an in-process server module (DllRegisterServer),
// or with -u unregisters it (DllUnregisterServer), as the platform's registration tool.
#include "platform/com/module.h"
#include "platform/com/runtime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Covers a module that does not load, an entry point that is not exported and a call that fails;
// kUsage is for a wrong command line.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Usage(FILE* out) {
    std::fprintf(out, "usage: quenlo-regsvr [-u] MODULE\n"
                      "  Calls the module's DllRegisterServer, or with -u its\n"
                      "  DllUnregisterServer, and prints the result.\n");
}

// A module given by a file name is loaded from that file (and so records its full path),
// not looked up in the library search path.
std::string ModuleFile(const std::string& argument) {
    std::error_code ec;
    // A name that is no existing file is passed on unchanged, which leaves finding it to the
    // loader.
    if (!std::filesystem::exists(argument, ec))
        return argument;
    // The normal form is worked out from the text alone, without following links: in /opt/app,
    // "./lib/../a.so" becomes "/opt/app/a.so".
    auto path = std::filesystem::absolute(argument, ec);
    return ec ? argument : path.lexically_normal().string();
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::vector<std::string> modules;
    // Cleared by "--", after which even an argument starting with '-' is taken as a module. A lone
    // "-" counts as a module in either case.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            Usage(stdout);
            return 0;
        }
        if (options && arg == "-u") {
            unregister = true;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quenlo-regsvr: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return kUsage;
        } else {
            modules.push_back(arg);
        }
    }
    if (modules.size() != 1 || modules[0].empty()) {
        Usage(stderr);
        return kUsage;
    }
    const std::string& argument = modules[0];

    const std::string path = ModuleFile(argument);
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    CoInitialize(nullptr);
    // Stays at failure unless the entry point is found and succeeds, so the other branches only
    // have to print their message.
    int status = kFailed;
    {
        // The inner block ends the module's lifetime before CoUninitialize, so its release still
        // happens while COM is initialised.
        std::string error;
        auto module = com::Module::Load(path, nullptr, &error);
        if (!module) {
            std::fprintf(stderr, "quenlo-regsvr: %s\n", error.c_str());
        } else if (auto entry = module->Entry<com::DllRegisterServerProc>(entryName)) {
            const HRESULT hr = entry();
            // SUCCEEDED accepts every non-negative HRESULT, S_FALSE included, which is why the
            // result's text is printed on success too.
            if (SUCCEEDED(hr)) {
                std::printf("%s in %s: %s\n", entryName, path.c_str(),
                            com::HResultText(hr).c_str());
                status = 0;
            } else {
                std::fprintf(stderr, "quenlo-regsvr: %s in %s failed: %s\n", entryName,
                             path.c_str(), com::HResultText(hr).c_str());
            }
        } else {
            std::fprintf(stderr, "quenlo-regsvr: %s exports no %s\n", path.c_str(), entryName);
        }
    }
    CoUninitialize();
    return status;
}
