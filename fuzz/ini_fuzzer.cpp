// Fuzzes the INI reader and writer as the player uses them (Config.INI, Rotate.ini) and
// the registry file read through the component runtime's registry.
#include "fuzz_scratch.h"
#include "platform/com/registry.h"
#include "platform/system/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    const char* file = path.c_str();
    GetPrivateProfileInt("SYS_SETTING", "iSupportAVSyncFunc", 0, file);
    GetPrivateProfileInt("PelvorMediaPlayer", "Rotation", 0, file);
    char value[64];
    const unsigned copied = GetPrivateProfileString("PelvorMediaPlayer", "Rotation", "dflt", value,
                                                    sizeof(value), file);
    if (copied >= sizeof(value) || value[copied] != '\0') {
        std::abort(); // cut to the buffer and terminated
    }
    // Written and read back: the value set is the value read.
    if (WritePrivateProfileString("PelvorMediaPlayer", "Rotation", "5", file)) {
        if (GetPrivateProfileInt("pelvormediaplayer", "ROTATION", 0, file) != 5) {
            std::abort();
        }
        WritePrivateProfileString("PelvorMediaPlayer", "Rotation", nullptr, file);
        WritePrivateProfileString("SYS_SETTING", nullptr, nullptr, file);
    }

    // The same bytes as the registry file.
    fuzz::WriteInput(data, size);
    setenv("QUENLO_REGISTRY", file, 1);
    const std::string key = "CLSID\\{731C6E75-2B13-4C5F-9FDC-AE91C059419E}";
    com::registry::GetValue(key + "\\InprocServer32");
    com::registry::SubKeys("CLSID");
    if (com::registry::SetValue(key + "\\InprocServer32", "ThreadingModel", "Both") &&
        com::registry::GetValue(key + "\\InprocServer32", "ThreadingModel") != "Both") {
        std::abort();
    }
    com::registry::DeleteKey(key);
    return 0;
}
