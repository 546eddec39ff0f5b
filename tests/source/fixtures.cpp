/*
 * Builds a folder of sample recordings and sound files by running outside tools, and gets
 * reference values from ffprobe, ffmpeg and libavutil. Get makes the folder through MakeAll only
 * when its marker file is absent, then hands out paths within it. The probing functions run a
 * shell command through Output and convert what it printed. A failed making command throws, while
 * a failed text probe records a test failure and goes on.
 */
#include "fixtures.h"
#include "command.h"
#include "scratch_folder.h"

extern "C" {
#include <libavutil/hash.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace source_test {

namespace fs = std::filesystem;

namespace {

using test_support::ShellQuoted;

// With `binary` set a non-zero status goes unreported, so a failed command shows only in the bytes
// returned. Otherwise it is a non-fatal failure, and the output still goes back to the caller.
std::string Output(const std::string& command, bool binary = false) {
    test_support::CommandResult result = test_support::RunCommand(command);
    if (result.status != 0 && !binary)
        ADD_FAILURE() << command << " failed: " << result.output;
    return std::move(result.output);
}

// Throwing leaves Get's static uninitialised and the folder unmoved, so a later call starts the
// making again.
void Make(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status != 0)
        throw std::runtime_error("fixture command failed: " + command);
}

// Rounds to 100 ns units, as a decimal fraction may land just under its integer in binary: "0.04"
// gives 400000. Text with no leading number, such as "N/A", makes std::stod throw.
REFERENCE_TIME Seconds(const std::string& text) {
    return static_cast<REFERENCE_TIME>(std::llround(std::stod(text) * 1e7));
}

void MakeAll(const std::string& dir) {
    const std::string synth = QVR_SYNTH;
    Make(synth + " --output " + ShellQuoted(dir + "/rec.qvr") +
         " --channels 2 --seconds 4 --fps 25 --gop 10 --elementary " + ShellQuoted(dir + "/el"));
    fs::create_directories(dir + "/split");
    Make(std::string(QUENLO_SPLIT) + " --no-sync " + ShellQuoted(dir + "/rec.qvr") + " " +
         ShellQuoted(dir + "/split"));
    Make(synth + " --output " + ShellQuoted(dir + "/perchannel.qvr") +
         " --channels 2 --seconds 3 --fps 25 --gop 12 --stream-objects per-channel "
         "--vol-in-stream");
    Make("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3:sample_rate=22050 -ac 2 "
         "-c:a adpcm_ms -y " +
         ShellQuoted(dir + "/stereo.wav"));
    Make("ffmpeg -v error -f lavfi -i sine=frequency=300:duration=2:sample_rate=8000 "
         "-c:a pcm_s16le -y " +
         ShellQuoted(dir + "/pcm.wav"));
    std::ofstream garbage(dir + "/garbage.qvr", std::ios::binary);
    // A fixed seed and wrapping 32-bit arithmetic give the same bytes on each run, the first being
    // 0xD3. The top byte is taken because the low bits of such a generator repeat after short
    // periods.
    uint32_t x = 12345;
    for (int i = 0; i < 65536; ++i) {
        x = x * 1103515245u + 12345u;
        garbage.put(static_cast<char>(x >> 24));
    }
}

} // namespace

const Fixtures& Fixtures::Get() {
    static const Fixtures fixtures = [] {
        const fs::path dir = fs::path(SOURCE_FIXTURES);
        if (!fs::exists(dir / ".complete")) {
            // Made aside and moved in whole, so that tests running at once see all or none.
            test_support::ScratchFolder making("making", dir.parent_path());
            MakeAll(making.path().string());
            // Written last, so that the marker vouches for a full set; the temporary stream closes
            // at the end of this statement, before the move.
            std::ofstream(making.path() / ".complete") << "ok\n";
            making.MoveTo(dir);
        }
        Fixtures f;
        f.folder = dir.string();
        f.channelFile = (dir / "split/Video1.qvr").string();
        f.emptyChannel = (dir / "split/Video3.qvr").string();
        f.splitWav = (dir / "split/Audio1.wav").string();
        f.perChannel = (dir / "perchannel.qvr").string();
        f.stereoWav = (dir / "stereo.wav").string();
        f.pcmWav = (dir / "pcm.wav").string();
        f.garbage = (dir / "garbage.qvr").string();
        f.channelElementary = (dir / "el/channel1.m4v").string();
        return f;
    }();
    return fixtures;
}

std::vector<ProbePacket> ProbePackets(const std::string& file) {
    std::istringstream lines(Output("ffprobe -v error -show_data_hash MD5 -show_entries "
                                    "packet=stream_index,pts_time,flags,data_hash -of csv=p=0 " +
                                    ShellQuoted(file)));
    std::vector<ProbePacket> packets;
    std::string line;
    while (std::getline(lines, line)) {
        // A line "0,0.040000,K__,MD5:..." becomes stream 0, time 400000, key true. Lines with
        // another number of fields are skipped; a trailing comma adds no field, since getline
        // yields no empty last one.
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            fields.push_back(field);
        if (fields.size() != 4)
            continue;
        ProbePacket p;
        p.stream = std::stoi(fields[0]);
        p.time = Seconds(fields[1]);
        p.key = fields[2].find('K') != std::string::npos;
        p.hash = fields[3];
        packets.push_back(p);
    }
    return packets;
}

REFERENCE_TIME ProbeDuration(const std::string& file) {
    return Seconds(
        Output("ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuoted(file)));
}

// Carries the same "MD5:" prefix as ProbePacket::hash, so the two compare directly; an empty
// string means the context could not be allocated.
std::string Md5(const std::vector<BYTE>& bytes) {
    AVHashContext* hash = nullptr;
    if (av_hash_alloc(&hash, "MD5") < 0)
        return {};
    av_hash_init(hash);
    av_hash_update(hash, bytes.data(), bytes.size());
    char hex[2 * AV_HASH_MAX_SIZE + 1] = {};
    av_hash_final_hex(hash, reinterpret_cast<uint8_t*>(hex), sizeof hex);
    av_hash_freep(&hash);
    return std::string("MD5:") + hex;
}

std::vector<BYTE> FfmpegPcm(const std::string& file) {
    const std::string pcm = Output("ffmpeg -v error -i " + ShellQuoted(file) + " -f s16le -", true);
    return std::vector<BYTE>(pcm.begin(), pcm.end());
}

} // namespace source_test
