// quenlo: the player program.
#include "app/player_app.h"

#include "resources/player_resources.h"
#include "ui/application.h"

#include <filesystem>

int main(int argc, char** argv) {
    ui::Application application(argc, argv);
    resources::RegisterPlayerResources();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argv[i], error);
        files.push_back(error ? argv[i] : absolute.string());
    }
    CPelvorMediaPlayerApp app(std::move(files));
    return app.InitInstance();
}
