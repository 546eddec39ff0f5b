// Throughput of the playback chain: four channel graphs (source → MPEG-4 decoder →
// rotation filter in mode 1 → null renderer) run together as fast as they can, with no
// clock, against `ffmpeg -i VideoN.qvr -f null -` decoding the same four files at once.
// Start-up is counted on both sides: ffmpeg's time runs from starting its processes, the
// graphs' from building them (opening the files, loading and connecting the filters).
// Both outputs are checked: the frames the graphs rendered and the frames ffmpeg reports
// (its -progress file) must each be the frames the files hold. The ratio is against
// ffmpeg as it runs by default (its decoder spreads frames over threads); a second ratio
// is against `ffmpeg -threads 1`, which decodes each file on one thread as a graph does
// on its streaming thread. Best of several interleaved rounds, with the range of the runs.
//
// Usage: engine_bench FOLDER FRAMES [ROUNDS]   (FOLDER holds Video1.qvr to Video4.qvr,
// FRAMES is the frames they hold together; $XDG_CONFIG_HOME/quenlo gets Rotate.ini; the
// modules must be registered.)
#include "player/engine/dxgraph.h"
#include "player/engine/pin_functions.h"
#include "player/engine/rotation_setting.h"

#include "platform/com/runtime.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/registration.h"
#include "platform/media/renderer_probe.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChannels = 4;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct ChannelGraph {
    CDXGraph graph;
    IBaseFilter* sink = nullptr;
    ~ChannelGraph() {
        if (sink)
            sink->Release();
        graph.ReleaseGraph();
    }
};

// The channel's graph as the player builds it, its renderer replaced by a null renderer
// and its clock removed.
bool Build(ChannelGraph& channel, const std::string& file) {
    CDXGraph& g = channel.graph;
    if (!g.CreateGraph(nullptr) || !g.OpenFile(media::Utf8ToWide(file)) || !g.Velmora()) {
        std::fprintf(stderr, "engine_bench: cannot build the graph of %s\n", file.c_str());
        return false;
    }
    RemoveDownstream(g.Graph(), g.Velmora());
    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&channel.sink))) ||
        FAILED(g.Graph()->AddFilter(channel.sink, L"Null Renderer")) ||
        FAILED(ConnectFilters(g.Graph(), g.Velmora(), channel.sink))) {
        std::fprintf(stderr, "engine_bench: cannot connect a null renderer for %s\n", file.c_str());
        return false;
    }
    IMediaFilter* filter = nullptr;
    if (FAILED(g.Graph()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter)))) {
        return false;
    }
    const HRESULT hr = filter->SetSyncSource(nullptr);
    filter->Release();
    return SUCCEEDED(hr);
}

LONG Rendered(IBaseFilter* sink) {
    IRendererProbe* probe = nullptr;
    if (FAILED(sink->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe))))
        return 0;
    const LONG count = probe->GetPresentedCount();
    probe->Release();
    return count;
}

// One round of the four graphs: seconds, and the frames they rendered.
bool RunGraphs(const std::vector<std::string>& files, double* seconds, long* frames) {
    const auto start = Clock::now();
    std::vector<std::unique_ptr<ChannelGraph>> channels;
    for (const std::string& file : files) {
        channels.push_back(std::make_unique<ChannelGraph>());
        if (!Build(*channels.back(), file))
            return false;
    }
    for (auto& c : channels)
        c->graph.MediaControl()->Run();
    for (auto& c : channels) {
        LONG code = 0;
        if (c->graph.Events()->WaitForCompletion(600000, &code) != S_OK || code != EC_COMPLETE) {
            std::fprintf(stderr, "engine_bench: a graph did not complete\n");
            return false;
        }
    }
    *seconds = Seconds(Clock::now() - start);
    *frames = 0;
    for (auto& c : channels)
        *frames += Rendered(c->sink);
    return true;
}

// The last frame count an ffmpeg -progress file reports, or -1.
long ProgressFrames(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    long frames = -1;
    while (std::getline(in, line))
        if (line.rfind("frame=", 0) == 0)
            frames = std::atol(line.c_str() + 6);
    return frames;
}

// One round of ffmpeg: the four files decoded by four processes at once, by default
// threading or on one decoding thread each; `frames` gets the frames they decoded.
bool RunFfmpeg(const std::vector<std::string>& files, bool oneThread, double* seconds,
               long* frames) {
    std::vector<std::string> progress;
    for (size_t i = 0; i < files.size(); ++i)
        progress.push_back(files[i] + ".progress");
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (size_t i = 0; i < files.size(); ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            const char* file = files[i].c_str();
            const char* report = progress[i].c_str();
            if (oneThread)
                execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-progress", report,
                       "-threads", "1", "-i", file, "-f", "null", "-", static_cast<char*>(nullptr));
            else
                execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-progress", report, "-i",
                       file, "-f", "null", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    *seconds = Seconds(Clock::now() - start);
    *frames = 0;
    for (const std::string& report : progress) {
        const long n = ProgressFrames(report);
        ok = ok && n >= 0;
        *frames += n;
    }
    if (!ok)
        std::fprintf(stderr, "engine_bench: ffmpeg failed\n");
    return ok;
}

struct Series {
    double best = 1e30;
    double worst = 0;
    void Add(double seconds) {
        best = std::min(best, seconds);
        worst = std::max(worst, seconds);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_bench FOLDER FRAMES [ROUNDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long expected = std::atol(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::vector<std::string> files;
    for (int n = 1; n <= kChannels; ++n)
        files.push_back(folder + "/Video" + std::to_string(n) + ".qvr");

    ui::Application application;
    media::RegisterBuiltinClasses();
    WriteRotationSetting(1);

    Series graphs, ffmpeg, oneThread;
    for (int round = 0; round < rounds; ++round) {
        double g = 0, f = 0, o = 0;
        long graphFrames = 0, ffmpegFrames = 0, oneThreadFrames = 0;
        if (!RunGraphs(files, &g, &graphFrames) || !RunFfmpeg(files, false, &f, &ffmpegFrames) ||
            !RunFfmpeg(files, true, &o, &oneThreadFrames))
            return 1;
        if (graphFrames != expected || ffmpegFrames != expected || oneThreadFrames != expected) {
            std::fprintf(stderr,
                         "engine_bench: frames: graphs %ld, ffmpeg %ld, ffmpeg -threads 1 %ld, "
                         "the files hold %ld\n",
                         graphFrames, ffmpegFrames, oneThreadFrames, expected);
            return 1;
        }
        graphs.Add(g);
        ffmpeg.Add(f);
        oneThread.Add(o);
    }
    std::printf("  %ld frames each side, best of %d: graphs %.0f fps (%.3f s, runs %.3f-%.3f s), "
                "ffmpeg %.0f fps (%.3f s, runs %.3f-%.3f s), ffmpeg -threads 1 %.0f fps (%.3f s, "
                "runs %.3f-%.3f s)\n",
                expected, rounds, expected / graphs.best, graphs.best, graphs.best, graphs.worst,
                expected / ffmpeg.best, ffmpeg.best, ffmpeg.best, ffmpeg.worst,
                expected / oneThread.best, oneThread.best, oneThread.best, oneThread.worst);
    std::printf("  graphs / ffmpeg: ratio %.2f (target >= 1.0; noise %.2f-%.2f)\n",
                ffmpeg.best / graphs.best, ffmpeg.best / graphs.worst, ffmpeg.worst / graphs.best);
    std::printf("  graphs / ffmpeg -threads 1: ratio %.2f (noise %.2f-%.2f)\n",
                oneThread.best / graphs.best, oneThread.best / graphs.worst,
                oneThread.worst / graphs.best);
    return 0;
}
