// Times as the window shows them: m:ss.t under an hour, h:mm:ss.t from an hour on,
// rounded to the tenth; a negative or non-finite time reads as 0:00.0.
#pragma once

#include <string>

std::string PlayerTimeText(double seconds);
