/*
 * Turns the argument list into an Options and decides whether the result can be recorded.
 * parse_command_line() walks the arguments once from left to right and writes each value into the
 * caller's Options as it goes, so a later option overrides an earlier one. Syntax errors stop the
 * walk at once, while ranges and combinations are left to validate(), which sees the finished set.
 * After a false return the Options may be partly filled in.
 */
#include "options.h"

#include "picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qvr_synth {
namespace {

// Accepts `text` only when the whole of it is one decimal number within [min, max]; strtoll() also
// lets leading spaces and a sign through. `out` is written on success alone, so callers keep their
// earlier value after a failure.
bool parse_int(const std::string& text, int64_t min, int64_t max, int64_t& out) {
    // For an empty string strtoll() returns 0 with `end` at the terminator, which the test below
    // would take for a valid 0.
    if (text.empty())
        return false;
    // strtoll() sets errno on overflow but does not clear it, so a value left by an earlier call
    // would look like a failure here.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // `*end` catches trailing characters: "25x" stops at the 'x' and is refused, as is "abc",
    // where `end` never moves.
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Works like parse_int() for a finite number that is not negative. Zero passes, because
// --reuse-after gives it a meaning; validate() is what refuses it for --seconds.
bool parse_seconds(const std::string& text, double& out) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod() reads "inf" and "nan" as numbers, and a NaN would slip past `v < 0`, hence the
    // isfinite() test.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0)
        return false;
    out = v;
    return true;
}

} // namespace

// The defaults and ranges quoted in the text are typed by hand: they have to follow the
// initialisers in Options, the values in apply_recorder_like() and the limits in validate().
std::string usage_text() {
    return R"(Usage: qvr-synth --output FILE [options]

Writes a recording as the four-camera recorder writes it: an ASF-structured file with
32768-byte data packets, MPEG-4 Simple-profile video channels (streams 2-5) and one
MS ADPCM audio track (stream 1, mono 8000 Hz, 256-byte blocks behind E1 1E markers).
The same options always give the same bytes.

Options:
  --output FILE             the recording to write (required)
  --channels N              video channels, 0-4 (default 4)
  --audio | --no-audio      with or without the audio track (default with)
  --width W --height H      picture size, even numbers (default 352x288)
  --fps F                   frames per second, 1-60 (default 25)
  --seconds S               length in seconds, may be fractional (default 10)
  --gop N                   key-frame interval in frames, 1-600 (default 25)
  --audio-definition D      audio channel definition 0-15, the low 4 bits of the
                            byte at offset 649 (default 0)
  --stream-objects one|per-channel
                            one video stream properties object for all channels
                            (stream 2, the default) or one per channel
  --vol-in-stream           put the VOL header in front of each channel's first
                            key frame (otherwise no VOL header is in the stream)
  --zeroed-continuation     write the identity fields (stream, object number,
                            offset, size, time) of a continuing payload as zeros
                            where a reader is collecting that object
  --mid-gop N               every channel starts N P-frames into a GOP; its first
                            key frame is its frame N
  --start-frames A,B,C,D    channel 1 starts N P-frames into a GOP with its first
                            key frame at its frame A, channel 2 at B ... (in place
                            of --mid-gop; channels not listed use --mid-gop)
  --seed N                  varies the File ID and the picture texture (default 1)
  --bitrate BPS             video bits per second of each channel, followed
                            approximately; the picture allows about 5 Mbit/s
                            at 352x288 (default 512000)
  --reuse-after S           encode S seconds (rounded up to whole GOPs and whole
                            seconds) and repeat those frames and audio blocks for
                            the rest; 0 never repeats (default: 10 for recordings
                            longer than 60 seconds, else never)
  --packet-writes           hand every 32768-byte data packet to the system in a
                            write of its own, as the recorder does (otherwise
                            packets are gathered into large writes)
  --recorder-like           a recorder's everyday recording: 352x288, 25 fps,
                            GOP 25, 4 channels at 320000 bit/s with audio, about
                            20 payloads per packet, --packet-writes; options after
                            it change single values
  --elementary DIR          also write the elementary streams into DIR:
                              channel<N>.m4v  the channel's 19-byte VOL header, then
                                              every frame of channel N exactly as
                                              written into the recording, in order
                                              (the leading VOL header is not
                                              repeated when the first frame
                                              already begins with it)
                              audio.adpcm     every 256-byte ADPCM block written into
                                              the recording, in order, no markers
  --help                    this text

Pictures: each channel has its own background colour, a white block in the top-left
quadrant, the channel's digit, and the frame number as two rows of 16 black/white
blocks at the top (bits, then their complement).
)";
}

// Overwrites these eight fields at the moment the option is met. "--recorder-like --fps 30"
// therefore gives 30 fps, but "--fps 30 --recorder-like" gives 25. Fields not set here, such as
// the length, seed and start frames, keep what they had.
void apply_recorder_like(Options& o) {
    o.channels = 4;
    o.audio = true;
    o.width = 352;
    o.height = 288;
    o.fps = 25;
    o.gop = 25;
    o.bitrate = 320000;
    o.packet_writes = true;
}

// With start_frames {3, 7} and mid_gop 5, channel 2 gives 7 and channel 3, which is not listed,
// gives 5.
int first_key_frame(const Options& o, int channel) {
    const size_t at = static_cast<size_t>(channel - 1);
    return at < o.start_frames.size() ? o.start_frames[at] : o.mid_gop;
}

// Reports the first rule broken, in the order of the chain. Only the last `else` returns true;
// every branch that sets `error` falls through to the `return false` at the end, so a new rule has
// to be another `else if` in front of that `else`. On success `error` is left as it was.
bool validate(const Options& o, std::string& error) {
    if (o.output.empty())
        error = "--output FILE is required";
    else if (o.channels < 0 || o.channels > 4)
        error = "--channels must be 0-4";
    else if (o.channels == 0 && !o.audio)
        error = "nothing to record: no video channel and no audio";
    else if (o.width < kMinPictureWidth || o.width > 2048 || o.width % 2 != 0)
        error = "--width must be an even number from 160 to 2048";
    else if (o.height < kMinPictureHeight || o.height > 2048 || o.height % 2 != 0)
        error = "--height must be an even number from 120 to 2048";
    else if (o.fps < 1 || o.fps > 60)
        error = "--fps must be 1-60";
    else if (!(o.seconds > 0) || o.seconds > 24 * 3600)
        error = "--seconds must be above 0 and at most 86400";
    else if (o.gop < 1 || o.gop > 600)
        error = "--gop must be 1-600";
    else if (o.audio_definition < 0 || o.audio_definition > 15)
        error = "--audio-definition must be 0-15";
    else if (o.mid_gop < 0 || o.mid_gop > 599)
        error = "--mid-gop must be 0-599";
    else if (o.start_frames.size() > 4 || std::any_of(o.start_frames.begin(), o.start_frames.end(),
                                                      [](int f) { return f < 0 || f > 599; }))
        error = "--start-frames takes up to 4 frame numbers, each 0-599";
    else if (o.bitrate < 16000 || o.bitrate > 200000000)
        error = "--bitrate must be 16000-200000000";
    else if (o.reuse_after && *o.reuse_after < 0)
        error = "--reuse-after must not be negative";
    else
        return true;
    return false;
}

bool parse_command_line(const std::vector<std::string>& args, Options& o, std::string& error,
                        bool& help) {
    help = false;
    error.clear();
    // `i` also moves forward inside the loop when an option takes a value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help ends the walk without looking at what follows, but an error in an earlier argument
        // is reported first.
        if (a == "--help" || a == "-h") {
            help = true;
            return false;
        }
        if (a == "--audio") {
            o.audio = true;
            continue;
        }
        if (a == "--no-audio") {
            o.audio = false;
            continue;
        }
        if (a == "--vol-in-stream") {
            o.vol_in_stream = true;
            continue;
        }
        if (a == "--zeroed-continuation") {
            o.zeroed_continuation = true;
            continue;
        }
        if (a == "--packet-writes") {
            o.packet_writes = true;
            continue;
        }
        if (a == "--recorder-like") {
            apply_recorder_like(o);
            continue;
        }
        // A name listed here also needs a branch below. Without one it would reach the last
        // `else`, be parsed as an integer and then be dropped without an error.
        static const char* const kWithValue[] = {"--output",
                                                 "--channels",
                                                 "--width",
                                                 "--height",
                                                 "--fps",
                                                 "--seconds",
                                                 "--gop",
                                                 "--audio-definition",
                                                 "--stream-objects",
                                                 "--mid-gop",
                                                 "--start-frames",
                                                 "--seed",
                                                 "--bitrate",
                                                 "--elementary",
                                                 "--reuse-after"};
        bool known = false;
        for (const char* name : kWithValue)
            known = known || a == name;
        if (!known) {
            error = "unknown option " + a;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like: "--output --help" names
        // a file "--help".
        const std::string& v = args[++i];
        // Stays 0 when parse_int() fails, so the casts and assignments below are well defined even
        // for a bad value; the `ok` test then ends the parse.
        int64_t n = 0;
        bool ok = true;
        if (a == "--output")
            o.output = v;
        else if (a == "--elementary")
            o.elementary_dir = v, ok = !v.empty();
        else if (a == "--stream-objects") {
            if (v == "one")
                o.stream_objects = StreamObjects::OneForAll;
            else if (v == "per-channel")
                o.stream_objects = StreamObjects::PerChannel;
            else
                ok = false;
        } else if (a == "--start-frames") {
            // A repeated --start-frames replaces the earlier list instead of adding to it.
            o.start_frames.clear();
            size_t from = 0;
            while (ok) {
                // For "12,0,5" the commas at 2 and 4 give the items "12", "0" and "5". After the
                // last comma find() returns npos, and the huge count `comma - from` makes substr()
                // take the rest. A trailing comma leaves an empty item, which parse_int() refuses.
                // The number of items is checked in validate().
                const size_t comma = v.find(',', from);
                const std::string item = v.substr(from, comma - from);
                ok = parse_int(item, 0, 599, n);
                o.start_frames.push_back(static_cast<int>(n));
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
        } else if (a == "--seconds")
            ok = parse_seconds(v, o.seconds);
        else if (a == "--reuse-after") {
            double s = 0;
            ok = parse_seconds(v, s);
            // Storing even a 0 fills the optional, which keeps an explicit "never" apart from the
            // option not being given.
            o.reuse_after = s;
        } else if (a == "--seed") {
            ok = parse_int(v, 0, INT64_MAX, n);
            o.seed = static_cast<uint64_t>(n);
        } else if (a == "--bitrate") {
            ok = parse_int(v, 0, INT64_MAX, n);
            o.bitrate = n;
        } else {
            // The whole int range is let through so that validate() can name the limits: "--fps
            // 99" yields "--fps must be 1-60", while "--fps 9x" is a bad value.
            ok = parse_int(v, INT32_MIN, INT32_MAX, n);
            const int iv = static_cast<int>(n);
            if (a == "--channels")
                o.channels = iv;
            else if (a == "--width")
                o.width = iv;
            else if (a == "--height")
                o.height = iv;
            else if (a == "--fps")
                o.fps = iv;
            else if (a == "--gop")
                o.gop = iv;
            else if (a == "--audio-definition")
                o.audio_definition = iv;
            else if (a == "--mid-gop")
                o.mid_gop = iv;
        }
        if (!ok) {
            error = "bad value for " + a + ": '" + v + "'";
            return false;
        }
    }
    // Checked only after the last argument, because some rules join several options: "--no-audio
    // --channels 2" is fine in either order, whereas "--channels 0" needs audio.
    return validate(o, error);
}

} // namespace qvr_synth
