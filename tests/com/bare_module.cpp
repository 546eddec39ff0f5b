// A module with a DllMain and nothing else: no class object, no registration.
#include "module_log.h"

#include "platform/com/module.h"

#include <cstring>

COM_EXPORT BOOL DllMain(void*, DWORD reason, void*) {
    LogModuleEvent(ReasonName(reason));
    const char* refuse = std::getenv(kRefuseAttachVariable);
    return reason == DLL_PROCESS_ATTACH && refuse && std::strcmp(refuse, "1") == 0 ? FALSE : TRUE;
}
