// qvr-synth: the recorder simulator. Writes the recordings every test and the demo use.
#include "options.h"
#include "recording.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    qvr_synth::Options options;
    std::string error;
    bool help = false;
    // False means either that help was asked for, which exits with 0, or that the arguments were
    // wrong, which exits with 2. A recording that cannot be written gives 1, so a script can tell
    // them apart.
    if (!qvr_synth::parse_command_line(args, options, error, help)) {
        if (help) {
            std::fputs(qvr_synth::usage_text().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "qvr-synth: %s\n(try --help)\n", error.c_str());
        return 2;
    }
    qvr_synth::RecordingSummary summary;
    if (!qvr_synth::write_recording(options, summary, error)) {
        std::fprintf(stderr, "qvr-synth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
