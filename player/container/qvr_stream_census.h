// Which media streams a recording's data packets really carry. The recorder may describe
// all its video channels with one stream properties object, so the header alone can
// undercount them.
#pragma once

#include "player/container/qvr_file.h"

#include <cstdint>

// Reads at most `max_packets` data packets of `file` from its first one and answers how
// many distinct audio or video streams (numbers 1-5) their payloads carry; the file is
// then positioned at its first packet again. A negative QVR_ERROR_* code when a packet
// cannot be read or the file cannot be positioned again.
int32_t qvr_count_packet_streams(QvrFile* file, int32_t max_packets);
