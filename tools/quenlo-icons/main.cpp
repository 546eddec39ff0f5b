// quenlo-icons FOLDER SIZE...: writes the program's icon as FOLDER/SIZExSIZE/apps/quenlo.png
// for each size, for the desktop's icon theme (a build step; not installed).
#include "player/resources/player_images.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quenlo-icons FOLDER SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for text that is not a number, so the painted icon decides whether a size
        // is usable: a width of zero or less ends the run.
        const resources::PixelImage icon = resources::PaintAppIcon(size);
        if (icon.width <= 0) {
            std::fprintf(stderr, "quenlo-icons: bad size '%s'\n", argv[i]);
            return 2;
        }
        QImage image(icon.width, icon.height, QImage::Format_ARGB32);
        for (int y = 0; y < icon.height; ++y) {
            // Format_ARGB32 keeps a pixel as one 32-bit value, so the icon's values are stored
            // unconverted. Rows are found through scanLine because QImage sets its own row stride.
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < icon.width; ++x) {
                row[x] = icon.argb[static_cast<size_t>(y) * icon.width + x];
            }
        }
        // Size 48 goes to FOLDER/48x48/apps/quenlo.png. Icons already written stay when a later
        // size fails.
        const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / sizeName / "apps";
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "quenlo.png").string();
        if (!image.save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "quenlo-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
