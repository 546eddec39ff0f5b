/*
 * Rounds to whole tenths first and splits that integer afterwards, so a carry reaches every field:
 * 59.96 becomes 600 tenths and reads 1:00.0, not 0:60.0.
 */
#include "player/app/time_text.h"

#include <cmath>
#include <cstdio>

std::string PlayerTimeText(double seconds) {
    const long long tenths = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 10) : 0;
    const long long whole = tenths / 10;
    const long long hours = whole / 3600;
    const long long minutes = whole / 60 % 60;
    const long long secs = whole % 60;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", hours, minutes, secs,
                      tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", minutes, secs, tenths % 10);
    }
    return text;
}
