// Files the source tests read, made once into the build tree by the recorder simulator,
// the channel split and ffmpeg, and what ffprobe and ffmpeg say about them.
#pragma once

#include "platform/com/hresult.h"

#include <string>
#include <vector>

namespace source_test {

struct Fixtures {
    std::string channelFile;       // Video1.qvr split from a 2-channel recording (its VOL only
                                   // at the start of its first frame)
    std::string channelElementary; // the simulator's stream of that channel: its 19-byte
                                   // VOL header, then the frames
    std::string emptyChannel;      // Video3.qvr of the same split: a channel not recorded
    std::string splitWav;          // Audio1.wav of the same split: MS ADPCM, 90-byte header
    std::string perChannel;        // a simulator recording, one stream object per channel and
                                   // the VOL in the stream: two video streams and the audio
    std::string stereoWav;         // ffmpeg's MS ADPCM, stereo 22050 Hz
    std::string pcmWav;            // 16-bit PCM
    std::string garbage;           // bytes no demuxer takes
    std::string folder;

    // Made on first use (shared by the test programs through the build tree).
    static const Fixtures& Get();
};

struct ProbePacket {
    int stream = 0;
    REFERENCE_TIME time = 0;
    bool key = false;
    std::string hash; // "MD5:..." as ffprobe prints it
};

// ffprobe's packets of a file, in file order.
std::vector<ProbePacket> ProbePackets(const std::string& file);
// ffprobe's format duration.
REFERENCE_TIME ProbeDuration(const std::string& file);
// ffprobe's data hash of some bytes.
std::string Md5(const std::vector<BYTE>& bytes);
// `ffmpeg -i file -f s16le -`.
std::vector<BYTE> FfmpegPcm(const std::string& file);

} // namespace source_test
