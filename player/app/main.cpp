// quenlo: the player program.
#include "player/app/player_app.h"

#include "platform/ui/application.h"
#include "player/resources/player_resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The caller picks the stream: standard output when the text was asked for, standard error after
// an unknown option.
void Usage(FILE* out) {
    std::fprintf(out, "usage: quenlo [RECORDING...]\n"
                      "  Opens the player window and plays the recordings (.qvr, .asf) given,\n"
                      "  one after the other with Next.\n"
                      "  --help     this text\n"
                      "  --version  the program's version\n");
}

// An empty variable counts as unset, so DISPLAY="" does not pass for a display.
bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// A window needs a display unless the toolkit is told to draw off screen.
bool HasDisplay() {
    if (Set("QT_QPA_PLATFORM")) {
        return true; // the user chose the platform (offscreen, xcb, wayland ...)
    }
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

} // namespace

// Arguments are taken left to right and the first deciding option ends the program: 0 after --help
// or --version, 2 for an unknown option, 1 without a display. Otherwise InitInstance gives the
// exit code.
int main(int argc, char** argv) {
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"))) {
            Usage(stdout);
            return 0;
        }
        if (options && !std::strcmp(arg, "--version")) {
            std::printf("quenlo %s\n", QUENLO_VERSION);
            return 0;
        }
        if (options && !std::strcmp(arg, "--")) {
            options = false;
            continue;
        }
        // A lone "-" is taken as a file name; "-x" is refused.
        if (options && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "quenlo: unknown option '%s'\n", arg);
            Usage(stderr);
            return 2;
        }
        // With an error code the call reports failure here instead of throwing, and the argument
        // is then kept as typed.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(arg, error);
        files.push_back(error ? arg : absolute.string());
    }
    // Tested after the options, so --help and --version work without a display.
    if (!HasDisplay()) {
        std::fprintf(stderr, "quenlo: no display to open the window on (DISPLAY is not set)\n");
        return 1;
    }
    // Constructed before the app object, and so destroyed after it.
    ui::Application application(argc, argv);
    resources::RegisterPlayerResources();
    CPelvorMediaPlayerApp app(std::move(files));
    return app.InitInstance();
}
