/*
 * Finds the program's data files and fills in class registrations that the registry lacks. Both
 * jobs work from the program's folder and share one file test, so a registry entry counts only
 * while the file it names exists. Registration goes through a fixed table of class ids and has
 * each module write its own entries through DllRegisterServer. Nothing is reported back to the
 * caller when a step fails.
 */
#include "player/app/installation.h"

#include "platform/com/module.h"
#include "platform/com/registry.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool IsFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

struct OwnModule {
    const char* clsid;
    const char* file;
};

// The classes the player creates by id, and the modules of ours that serve them.
constexpr OwnModule kModules[] = {
    {"{731C6E75-2B13-4C5F-9FDC-AE91C059419E}", "libvelmora.so"},
    {"{04FE9017-F873-410E-871E-AB91661A4EF7}", "libquenlo-mpeg4.so"},
};

bool Registered(const char* clsid) {
    const auto server =
        com::registry::GetValue(std::string("CLSID\\") + clsid + "\\InprocServer32");
    return server && IsFile(*server);
}

} // namespace

std::string ProgramDataFile(const std::string& programFolder, const std::string& name) {
    const fs::path beside = fs::path(programFolder) / name;
    if (IsFile(beside)) {
        return beside.string();
    }
    const fs::path shared = fs::path(programFolder) / ".." / "share" / "quenlo" / name;
    // With the program in "/usr/bin", the shared path becomes "/usr/share/quenlo/" plus the name.
    return IsFile(shared) ? shared.lexically_normal().string() : beside.string();
}

void RegisterMissingModules(const std::string& programFolder) {
    for (const OwnModule& own : kModules) {
        if (Registered(own.clsid)) {
            continue;
        }
        for (const char* folder : {"../lib/quenlo", "../lib"}) {
            const fs::path module =
                (fs::path(programFolder) / folder / own.file).lexically_normal();
            if (!IsFile(module)) {
                continue;
            }
            std::string error;
            if (auto loaded = com::Module::Load(module.string(), nullptr, &error)) {
                if (auto entry = loaded->Entry<com::DllRegisterServerProc>("DllRegisterServer")) {
                    entry();
                }
            }
            // The first folder that holds the file decides: even if loading it fails, the second
            // is not tried.
            break;
        }
    }
}
