// quenlo-split: splits a recording into its channel files and audio track exactly as the
// player does when it opens the recording, and says what it wrote.
#include "batch.h"

#include "player/container/qvr_cut_short.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_extract.h"
#include "player/container/qvr_recording.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr uint64_t kLongRecording = 2048; // packets (64 MiB): worth a progress line

const char* kUsage =
    "Usage: quenlo-split [--sync|--no-sync] [--force] [--json] [--] RECORDING FOLDER\n"
    "       quenlo-split [--jobs N] [--sync|--no-sync] [--force] [--json] RECORDING... -o DIR\n"
    "\n"
    "Splits RECORDING into FOLDER as the player does: Video1.qvr-Video4.qvr and Audio1.wav,\n"
    "or with audio/video synchronisation <name>_Video1.asf-<name>_Video4.asf with the audio\n"
    "inside its channel's file. Config.INI next to the program chooses the mode (section\n"
    "SYS_SETTING, key iSupportAVSyncFunc = 1); --sync and --no-sync override it.\n"
    "\n"
    "Files of these names already in FOLDER stop the split; --force replaces them when they\n"
    "are regular files (never a link). Each file appears only when the whole split worked.\n"
    "-- ends the options.\n"
    "\n"
    "With -o DIR, each RECORDING is split into DIR/<its name without the extension>/, N at a\n"
    "time (--jobs, default: one per core), with a progress line per recording on a terminal\n"
    "and a summary line per recording otherwise. --json prints one JSON record per output\n"
    "file instead (recording, path, slot, bytes, packets, frames, start and end in seconds).\n"
    "The exit status is 0 only when every recording split.\n";

// The context points to the percentage shown last, so the line is rewritten only when the number
// changes: with 5000 packets, about once every 50. Short recordings return early, which also keeps
// a zero total away from the division. The newline comes with the final 100%, so later messages
// start on a fresh line.
void show_progress(void* context, uint64_t done, uint64_t total) {
    auto* last = static_cast<int*>(context);
    if (total < kLongRecording) {
        return;
    }
    const int percent = static_cast<int>(done * 100 / total);
    if (percent != *last) {
        *last = percent;
        std::fprintf(stderr, "\rsplitting: %3d%% (%" PRIu64 " of %" PRIu64 " packets)", percent,
                     done, total);
        if (done >= total) {
            std::fputc('\n', stderr);
        }
    }
}

// Returns the exit status, so main can print the message and leave in one statement.
int fail(const char* what, int32_t code) {
    std::fprintf(stderr, "quenlo-split: %s: %s (%d)\n", what, qvr_error_name(code), code);
    return 1;
}

// Why the split would not write an output: said with the output's name.
int refuse(const char* output, int32_t code) {
    // Called only for the two refusal codes, so whatever is not the recording itself means that
    // the output exists.
    if (code == QVR_ERROR_OUTPUT_IS_INPUT) {
        std::fprintf(stderr, "quenlo-split: %s is the recording itself; not splitting into it\n",
                     output);
    } else {
        std::fprintf(stderr,
                     "quenlo-split: %s exists; --force replaces it when it is a regular file "
                     "(never a link)\n",
                     output);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    int32_t sync = QVR_SYNC_FROM_SETTING;
    bool force = false;
    bool json = false;
    bool options_end = false;
    std::vector<std::string> operand_list;
    std::string batch_folder;
    bool batch = false;
    int jobs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument or a lone "-" is an operand too, being shorter than any option.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            operand_list.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "-o" || arg == "--jobs") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quenlo-split: %s needs a value\n\n%s", argv[i], kUsage);
                return 2;
            }
            // The next argument is taken whatever it looks like, so "-o --json" names a folder
            // called "--json".
            const std::string value = argv[++i];
            if (arg == "-o") {
                batch = true;
                batch_folder = value;
            } else {
                char* end = nullptr;
                const long n = std::strtol(value.c_str(), &end, 10);
                // Rejects text without digits, trailing characters as in "4x", and values out of
                // range. Zero is refused here because in BatchOptions it stands for one job per
                // core, the default when --jobs is not given.
                if (end == value.c_str() || *end != '\0' || n < 1 || n > 1024) {
                    std::fprintf(stderr, "quenlo-split: --jobs takes a number from 1 to 1024\n");
                    return 2;
                }
                jobs = static_cast<int>(n);
            }
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--sync") {
            sync = QVR_SYNC_ON;
        } else if (arg == "--no-sync") {
            sync = QVR_SYNC_OFF;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quenlo-split: unknown option %s\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // The presence of -o chooses the batch form, where every operand is a recording; otherwise the
    // second operand is the folder.
    if (batch) {
        if (operand_list.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        BatchOptions options;
        options.recordings = operand_list;
        options.folder = batch_folder;
        options.jobs = jobs;
        options.sync = sync;
        options.force = force;
        options.json = json;
        return RunBatch(options);
    }
    if (operand_list.size() != 2) {
        std::fprintf(stderr, "%s%s",
                     operand_list.size() > 2 ? "quenlo-split: too many arguments\n\n" : "", kUsage);
        return 2;
    }
    // These pointers borrow from operand_list, which must not change from here on.
    const char* recording = operand_list[0].c_str();
    const char* folder = operand_list[1].c_str();
    std::error_code error;
    // The error is not looked at, because the directory test that follows settles the matter for
    // both a new and an existing folder.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "quenlo-split: cannot make the folder %s\n", folder);
        return 1;
    }

    QvrFile* file = nullptr;
    int32_t result = qvr_open_recording(recording, &file);
    if (result < 0) {
        qvr_file_close(file);
        return fail(recording, result);
    }
    char lost[160];
    // Only a warning: the split goes on with what the recording holds.
    if (qvr_cut_short_text(file, lost, sizeof(lost))) {
        std::fprintf(stderr, "quenlo-split: %s\n", lost);
    }
    int32_t streams = 0;
    qvr_count_media_streams(file, &streams);
    if (streams <= 1) {
        std::printf("note: %d media stream; the player plays this recording directly\n", streams);
    }
    // Differs from every real percentage, so the first progress call already draws the line, even
    // at 0%.
    int last_percent = -1;
    QvrExtractReport report{};
    QvrExtractOptions options;
    options.sync = sync;
    options.progress = show_progress;
    options.progress_context = &last_percent;
    options.report = &report;
    options.replace_existing = force ? 1 : 0;
    result = qvr_extract_channels(file, folder, &options);
    // The recording is closed before any result is examined; everything below works from the
    // report alone.
    qvr_file_close(file);
    // Both refusals need the output's name for their message. Without a name, the code falls
    // through to the general error below.
    if ((result == QVR_ERROR_OUTPUT_EXISTS || result == QVR_ERROR_OUTPUT_IS_INPUT) &&
        report.refused != nullptr) {
        // The message reads the name out of the report, so it is printed before the report is
        // freed.
        const int status = refuse(report.refused, result);
        qvr_free_report(&report);
        return status;
    }
    if (result < 0) {
        qvr_free_report(&report);
        return fail("split failed", result);
    }
    // Zero is neither an error code nor a success: it has no error name to print, so it gets its
    // own message.
    if (result == 0) {
        qvr_free_report(&report);
        std::fprintf(stderr, "quenlo-split: a channel file could not be created in %s\n", folder);
        return 1;
    }
    if (json) {
        for (const QvrOutputReport& out : report.outputs) {
            // A slot without a path has no output to describe; OutputJson also relies on the path
            // being set.
            if (out.path != nullptr) {
                std::printf("%s\n", OutputJson(recording, out).c_str());
            }
        }
        qvr_free_report(&report);
        return 0;
    }
    std::printf("mode: %s\n",
                report.sync ? "audio/video synchronisation (sync)" : "separate audio (no sync)");
    if (report.shift_ms > 0) {
        // The shift is in milliseconds: 1500 prints as 1.500 s.
        std::printf("times: every output %.3f s earlier than recorded\n", report.shift_ms / 1000.0);
    }
    for (const QvrOutputReport& out : report.outputs) {
        if (out.path == nullptr) {
            continue;
        }
        // Where each output begins on the time line all outputs share.
        char start[48] = "";
        // An output that never started leaves the text empty, so the %s in the formats below
        // prints nothing.
        if (out.started) {
            std::snprintf(start, sizeof start, ", starts at %.3f s", out.start_seconds);
        }
        // Slot 0 is the audio, where packets are counted as audio objects and frames as ADPCM
        // blocks. It is tested first, so an unfinished audio output does not get the message about
        // a missing channel.
        if (out.slot == 0) {
            std::printf("%s: %" PRIu64 " bytes, %" PRIu64 " audio objects, %" PRIu64
                        " ADPCM blocks, %.3f s%s\n",
                        out.path, out.bytes, out.packets, out.frames, out.seconds, start);
        } else if (!out.finished) {
            std::printf("%s: %" PRIu64 " bytes, no packets (the channel is not in the recording)\n",
                        out.path, out.bytes);
        } else {
            // The optional parts bring their own leading commas, so a full line can end "12.000 s,
            // starts at 0.500 s, with audio, indexed".
            std::printf(
                "%s: %" PRIu64 " bytes, %" PRIu64 " packets, %" PRIu64 " frames, %.3f s%s%s%s\n",
                out.path, out.bytes, out.packets, out.frames, out.seconds, start,
                out.audio_objects > 0 ? ", with audio" : "", out.has_index ? ", indexed" : "");
        }
    }
    qvr_free_report(&report);
    return 0;
}
