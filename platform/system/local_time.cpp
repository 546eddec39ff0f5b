#include "platform/system/local_time.h"

#include <cstdio>

namespace sys {

std::string LocalTimeStamp() {
    return LocalTimeStamp(std::time(nullptr));
}

std::string LocalTimeStamp(std::time_t when) {
    std::tm local{};
    if (!localtime_r(&when, &local)) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace sys
