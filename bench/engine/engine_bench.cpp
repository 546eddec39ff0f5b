// Throughput of the playback chain: four channel graphs (source → MPEG-4 decoder →
// rotation filter in mode 1 → null renderer) run together as fast as they can, with no
// clock, against `ffmpeg -i VideoN.qvr -f null -` decoding the same four files at once.
// The ratio is against ffmpeg as it runs by default (its decoder spreads frames over
// threads); a second ratio is against `ffmpeg -threads 1`, which decodes each file on
// one thread as a graph does on its streaming thread, so it shows what the graph adds
// to the decoding itself. Prints frames per second and the ratios, best of several
// interleaved rounds.
//
// Usage: engine_bench FOLDER [ROUNDS]   (FOLDER holds Video1.qvr to Video4.qvr; the
// $XDG_CONFIG_HOME/quenlo gets Rotate.ini; the modules must be registered.)
#include "engine/dxgraph.h"
#include "engine/pin_functions.h"
#include "engine/rotation_setting.h"

#include "com/runtime.h"
#include "media/graph_interfaces.h"
#include "media/registration.h"
#include "media/renderer_probe.h"
#include "media/wide_string.h"
#include "ui/application.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    if (!g.CreateGraph(nullptr) || !g.OpenFile(media::Utf8ToWide(file)) || !g.mpVelmora) {
        std::fprintf(stderr, "engine_bench: cannot build the graph of %s\n", file.c_str());
        return false;
    }
    RemoveDownstream(g.mGraph, g.mpVelmora);
    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&channel.sink))) ||
        FAILED(g.mGraph->AddFilter(channel.sink, L"Null Renderer")) ||
        FAILED(ConnectFilters(g.mGraph, g.mpVelmora, channel.sink))) {
        std::fprintf(stderr, "engine_bench: cannot connect a null renderer for %s\n", file.c_str());
        return false;
    }
    IMediaFilter* filter = nullptr;
    if (FAILED(g.mGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter)))) {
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
    std::vector<std::unique_ptr<ChannelGraph>> channels;
    for (const std::string& file : files) {
        channels.push_back(std::make_unique<ChannelGraph>());
        if (!Build(*channels.back(), file))
            return false;
    }
    const auto start = Clock::now();
    for (auto& c : channels)
        c->graph.mMediaControl->Run();
    for (auto& c : channels) {
        LONG code = 0;
        if (c->graph.mEvent->WaitForCompletion(600000, &code) != S_OK || code != EC_COMPLETE) {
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

// One round of ffmpeg: the four files decoded by four processes at once, by default
// threading or on one decoding thread each.
bool RunFfmpeg(const std::vector<std::string>& files, bool oneThread, double* seconds) {
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (const std::string& file : files) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (oneThread)
                execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i",
                       file.c_str(), "-f", "null", "-", static_cast<char*>(nullptr));
            else
                execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-i", file.c_str(), "-f",
                       "null", "-", static_cast<char*>(nullptr));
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
    if (!ok)
        std::fprintf(stderr, "engine_bench: ffmpeg failed\n");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::string> files;
    for (int n = 1; n <= kChannels; ++n)
        files.push_back(folder + "/Video" + std::to_string(n) + ".qvr");

    ui::Application application;
    media::RegisterBuiltinClasses();
    WriteRotationSetting(1);

    double bestGraphs = 1e30;
    double bestFfmpeg = 1e30;
    double bestOneThread = 1e30;
    long frames = 0;
    for (int round = 0; round < rounds; ++round) {
        double graphs = 0;
        double ffmpeg = 0;
        double oneThread = 0;
        if (!RunGraphs(files, &graphs, &frames) || !RunFfmpeg(files, false, &ffmpeg) ||
            !RunFfmpeg(files, true, &oneThread))
            return 1;
        bestGraphs = std::min(bestGraphs, graphs);
        bestFfmpeg = std::min(bestFfmpeg, ffmpeg);
        bestOneThread = std::min(bestOneThread, oneThread);
    }
    std::printf("engine: %ld frames in 4 graphs; graphs %.0f fps (%.3f s), ffmpeg %.0f fps "
                "(%.3f s), ffmpeg -threads 1 %.0f fps (%.3f s); ratio %.2f (target >= 0.75), "
                "against -threads 1 %.2f\n",
                frames, frames / bestGraphs, bestGraphs, frames / bestFfmpeg, bestFfmpeg,
                frames / bestOneThread, bestOneThread, bestFfmpeg / bestGraphs,
                bestOneThread / bestGraphs);
    return 0;
}
