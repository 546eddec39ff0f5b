// The installation as a user gets it: installed under a fresh prefix (cmake --install)
// and as the Debian package's files, the program runs from there under a virtual
// display, registers its own modules on its first start and plays the demo; the desktop
// entry and the MIME type are valid.
#include "app_environment.h"
#include "screen_picture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace app_test;
namespace fs = std::filesystem;

namespace {

bool Installed(const char* tool) {
    return RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1");
}

std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool CanShowWindows() {
    return Installed("xvfb-run") && Installed("ffmpeg");
}

// Runs the program of `prefix` on a demo written by the prefix's own simulator, with an
// empty registry; checks the picture and that its modules came from the prefix.
void ExpectPlaysTheDemo(const fs::path& prefix, const fs::path& modules) {
    const fs::path demo = ScratchFolder() / (prefix.filename().string() + "-demo.qvr");
    ASSERT_TRUE(RunCommand(Quote(prefix / "bin" / "qvr-synth") +
                           " --channels 4 --audio --seconds 12 --output " + Quote(demo) +
                           " >/dev/null"));
    const fs::path png = ScratchFolder() / (prefix.filename().string() + "-shot.png");
    ExpectScreenShowsFourPanes("QUENLO_PROGRAM=" + Quote(prefix / "bin" / "quenlo"), demo, png);
    const std::string registry = ReadText(png.string() + ".registry");
    EXPECT_NE(registry.find((modules / "libvelmora.so").string()), std::string::npos)
        << "registered on the first start:\n"
        << registry;
    EXPECT_NE(registry.find((modules / "libquenlo-mpeg4.so").string()), std::string::npos)
        << registry;
}

} // namespace

TEST(Installation, InstalledUnderAPrefixTheProgramRunsFromThere) {
    const fs::path prefix = ScratchFolder() / "prefix";
    fs::remove_all(prefix);
    ASSERT_TRUE(RunCommand("cmake --install " + Quote(BUILD_ROOT) + " --prefix " + Quote(prefix) +
                           " >/dev/null"));
    for (const char* file :
         {"bin/quenlo", "bin/quenlo-split", "bin/qvr-synth", "bin/qvr-info", "bin/quenlo-regsvr",
          "lib/quenlo/libvelmora.so", "lib/quenlo/libquenlo-mpeg4.so",
          "lib/quenlo/libquenlo_com.so", "share/quenlo/test.qvr",
          "share/applications/quenlo.desktop", "share/mime/packages/quenlo.xml",
          "share/icons/hicolor/scalable/apps/quenlo.svg",
          "share/icons/hicolor/48x48/apps/quenlo.png",
          "share/icons/hicolor/256x256/apps/quenlo.png"}) {
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    }
    EXPECT_TRUE(RunCommand(Quote(prefix / "bin" / "quenlo") + " --version >/dev/null"));

    if (Installed("desktop-file-validate")) {
        EXPECT_TRUE(RunCommand("desktop-file-validate " +
                               Quote(prefix / "share/applications/quenlo.desktop")));
    }
    if (Installed("update-mime-database")) {
        // The MIME database built from the type alone knows recordings by name and by
        // the ASF header at their start.
        const fs::path mime = ScratchFolder() / "mime";
        fs::remove_all(mime);
        fs::create_directories(mime / "packages");
        fs::copy_file(prefix / "share/mime/packages/quenlo.xml", mime / "packages/quenlo.xml");
        ASSERT_TRUE(RunCommand("update-mime-database " + Quote(mime) + " 2>&1"));
        EXPECT_NE(ReadText(mime / "globs2").find("video/x-quenlo-qvr:*.qvr"), std::string::npos);
        EXPECT_TRUE(fs::exists(mime / "magic"));
        EXPECT_NE(ReadText(mime / "types").find("video/x-quenlo-qvr"), std::string::npos);
    }
    if (!CanShowWindows()) {
        GTEST_SKIP() << "xvfb-run or ffmpeg is not installed";
    }
    ExpectPlaysTheDemo(prefix, prefix / "lib" / "quenlo");
}

// make package's Debian package: its files are the installation under /usr, its
// dependencies are the libraries the program needs, and unpacked anywhere its program
// runs. With QUENLO_DPKG_INSTALL=1 (as root, on a machine of its own) it is also
// installed with apt, played from /usr/bin and removed again.
TEST(Installation, TheDebianPackageHoldsARunningProgram) {
    if (!Installed("cpack") || !Installed("dpkg-deb")) {
        GTEST_SKIP() << "cpack or dpkg-deb is not installed";
    }
    const fs::path packages = ScratchFolder() / "package";
    fs::remove_all(packages);
    fs::create_directories(packages);
    ASSERT_TRUE(RunCommand("cd " + Quote(BUILD_ROOT) + " && cpack -G DEB -B " + Quote(packages) +
                           " >/dev/null"));
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(packages)) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path();
        }
    }
    ASSERT_FALSE(deb.empty());
    const fs::path info = packages / "info.txt";
    ASSERT_TRUE(RunCommand("dpkg-deb -I " + Quote(deb) + " > " + Quote(info)));
    const std::string control = ReadText(info);
    EXPECT_NE(control.find("Package: quenlo"), std::string::npos) << control;
    for (const char* library : {"libqt6widgets6", "libavcodec", "libsdl2"}) {
        EXPECT_NE(control.find(library), std::string::npos) << library << " in\n" << control;
    }
    const fs::path root = packages / "root";
    ASSERT_TRUE(RunCommand("dpkg-deb -x " + Quote(deb) + " " + Quote(root)));
    EXPECT_TRUE(fs::exists(root / "usr/bin/quenlo"));
    EXPECT_TRUE(fs::exists(root / "usr/share/quenlo/test.qvr"));
    if (!CanShowWindows()) {
        GTEST_SKIP() << "xvfb-run or ffmpeg is not installed";
    }
    ExpectPlaysTheDemo(root / "usr", root / "usr" / "lib" / "quenlo");

    const char* install = std::getenv("QUENLO_DPKG_INSTALL");
    if (install && std::string(install) == "1" && geteuid() == 0) {
        ASSERT_TRUE(RunCommand("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq " +
                               Quote(deb) + " >/dev/null"));
        ExpectPlaysTheDemo("/usr", "/usr/lib/quenlo");
        EXPECT_TRUE(RunCommand("dpkg -r quenlo >/dev/null"));
    }
}
