// Throughput of the playback chain: four channel graphs run together as fast as they can,
// with no clock, against four ffmpeg processes doing the same work on the same four files.
//
// Two comparisons, each side doing the same work:
//  - the player's chain: source → MPEG-4 decoder → frame tap → colour converter (YV12 to
//    the RGB the rotation filter connects with) → rotation filter in mode 1 (a quarter
//    turn clockwise) → null renderer, against `ffmpeg -i VideoN.qvr -vf
//    format=bgra,transpose=clock -sws_flags bilinear -f null -`: the same conversion by
//    the same libswscale path (bilinear, which at equal sizes is only the colour
//    conversion), then the same turn. The pixel format is read from the graph's last
//    connection (bgra for RGB32, bgr24 for RGB24), so the peer follows the graph;
//  - decoding alone: source → MPEG-4 decoder → null renderer (YV12 frames, the decoded
//    planes copied into the sample), against `ffmpeg -i VideoN.qvr -f null -`.
// Start-up is counted on both sides: ffmpeg's time runs from starting its processes, the
// graphs' from building them (opening the files, loading and connecting the filters).
// Both outputs are checked: the frames the graphs rendered and the frames ffmpeg reports
// (its -progress file) must each be the frames the files hold.
//
// Threads: each graph decodes on its source's streaming thread, as the decoder does by
// default, and runs the rest of its chain there. Each ffmpeg process decodes with its default frame
// threads (the processors it may run on, plus one) and runs its filters with slice threads. Four
// processes or four graphs share the machine either way, and on few processors frame
// threads mostly wait on each other: each comparison is made against ffmpeg with its
// default threads and with `-threads 1` (one decoding thread per file), and both are to
// be beaten.
//
// Best of several rounds; each round runs every side once, in an order that alternates
// between rounds, and the range of the runs is printed beside each best.
//
// Usage: engine_bench FOLDER FRAMES [ROUNDS [graphs]]   (FOLDER holds Video1.qvr to
// Video4.qvr, FRAMES is the frames they hold together; $XDG_CONFIG_HOME/quenlo gets
// Rotate.ini; the modules must be registered. `graphs` runs only the graphs, for a
// profiler.)
#include "player/engine/dxgraph.h"
#include "player/engine/pin_functions.h"
#include "player/engine/rotation_setting.h"

#include "platform/com/runtime.h"
#include "platform/media/graph_interfaces.h"
#include "platform/media/media_guids.h"
#include "platform/media/media_type.h"
#include "platform/media/registration.h"
#include "platform/media/renderer_probe.h"
#include "platform/media/wide_string.h"
#include "platform/ui/application.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What the graphs do after decoding.
enum class Work { PlayerChain, DecodeOnly };

struct ChannelGraph {
    CDXGraph graph;
    IBaseFilter* sink = nullptr;
    ~ChannelGraph() {
        if (sink)
            sink->Release();
        graph.ReleaseGraph();
    }
};

// Connects a null renderer behind `last` (of the type `type` when given), after taking
// out everything that followed it.
bool ConnectNullRenderer(ChannelGraph& channel, IBaseFilter* last, const AM_MEDIA_TYPE* type) {
    IGraphBuilder* graph = channel.graph.Graph();
    RemoveDownstream(graph, last);
    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&channel.sink))) ||
        FAILED(graph->AddFilter(channel.sink, L"Null Renderer")))
        return false;
    if (!type)
        return SUCCEEDED(ConnectFilters(graph, last, channel.sink));
    IPin* out = nullptr;
    IPin* in = nullptr;
    bool connected = SUCCEEDED(GetUnconnectedPin(last, PINDIR_OUTPUT, &out)) &&
                     SUCCEEDED(GetUnconnectedPin(channel.sink, PINDIR_INPUT, &in)) &&
                     SUCCEEDED(graph->ConnectDirect(out, in, type));
    if (out)
        out->Release();
    if (in)
        in->Release();
    return connected;
}

// The channel's graph as the player builds it, its renderer replaced by a null renderer
// and its clock removed; for decoding alone, the null renderer takes the decoder's YV12.
bool Build(ChannelGraph& channel, const std::string& file, Work work) {
    CDXGraph& g = channel.graph;
    if (!g.CreateGraph(nullptr) || !g.OpenFile(media::Utf8ToWide(file)) || !g.Velmora()) {
        std::fprintf(stderr, "engine_bench: cannot build the graph of %s\n", file.c_str());
        return false;
    }
    bool connected = false;
    if (work == Work::PlayerChain) {
        connected = ConnectNullRenderer(channel, g.Velmora(), nullptr);
    } else {
        IBaseFilter* decoder = nullptr;
        AM_MEDIA_TYPE yv12{};
        yv12.majortype = MEDIATYPE_Video;
        yv12.subtype = MEDIASUBTYPE_YV12;
        connected = SUCCEEDED(g.Graph()->FindFilterByName(L"MPEG4 Video Decoder", &decoder)) &&
                    ConnectNullRenderer(channel, decoder, &yv12);
        if (decoder)
            decoder->Release();
    }
    if (!connected) {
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

// ffmpeg's name of the pixel format the null renderer receives, or "" when it is not an
// RGB format.
std::string RenderedPixelFormat(IBaseFilter* sink) {
    IEnumPins* pins = nullptr;
    IPin* in = nullptr;
    std::string name;
    if (FAILED(sink->EnumPins(&pins)) || !pins)
        return name;
    if (pins->Next(1, &in, nullptr) == S_OK && in) {
        AM_MEDIA_TYPE type{};
        if (SUCCEEDED(in->ConnectionMediaType(&type))) {
            if (type.subtype == MEDIASUBTYPE_RGB32)
                name = "bgra";
            else if (type.subtype == MEDIASUBTYPE_RGB24)
                name = "bgr24";
            FreeMediaType(type);
        }
        in->Release();
    }
    pins->Release();
    return name;
}

// One round of the four graphs: seconds, the frames they rendered and, for the player's
// chain, ffmpeg's name of the pixel format they rendered.
bool RunGraphs(const std::vector<std::string>& files, Work work, double* seconds, long* frames,
               std::string* pixelFormat) {
    const auto start = Clock::now();
    std::vector<std::unique_ptr<ChannelGraph>> channels;
    for (const std::string& file : files) {
        channels.push_back(std::make_unique<ChannelGraph>());
        if (!Build(*channels.back(), file, work))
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
    if (pixelFormat)
        *pixelFormat = RenderedPixelFormat(channels.front()->sink);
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

// One round of ffmpeg: the four files by four processes at once, each with `input`
// options before its file and `output` options after it; `frames` gets the frames they
// passed to the null muxer.
bool RunFfmpeg(const std::vector<std::string>& files, const std::vector<std::string>& input,
               const std::vector<std::string>& output, double* seconds, long* frames) {
    std::vector<std::string> progress;
    for (size_t i = 0; i < files.size(); ++i)
        progress.push_back(files[i] + ".progress");
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<std::string> args = {"ffmpeg", "-nostdin",  "-v",
                                         "error",  "-progress", progress[i]};
        args.insert(args.end(), input.begin(), input.end());
        args.insert(args.end(), {"-i", files[i]});
        args.insert(args.end(), output.begin(), output.end());
        args.insert(args.end(), {"-f", "null", "-"});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execvp("ffmpeg", argv.data());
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
    const char* name;
    double best = 1e30;
    double worst = 0;
    void Add(double seconds) {
        best = std::min(best, seconds);
        worst = std::max(worst, seconds);
    }
};

void PrintSeries(long frames, int rounds, const Series& s) {
    std::printf("    %-34s %6.0f fps (best %.3f s of %d, runs %.3f-%.3f s)\n", s.name,
                frames / s.best, s.best, rounds, s.best, s.worst);
}

// Ours against the peer: the ratio of the bests, and the range the runs allow.
void PrintRatio(const char* what, const Series& ours, const Series& peer) {
    std::printf("  %s: ratio %.2f (target >= 1.0; noise %.2f-%.2f)\n", what, peer.best / ours.best,
                peer.best / ours.worst, peer.worst / ours.best);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_bench FOLDER FRAMES [ROUNDS [graphs]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long expected = std::atol(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const bool graphsOnly = argc > 4 && std::strcmp(argv[4], "graphs") == 0;
    std::vector<std::string> files;
    for (int n = 1; n <= kChannels; ++n)
        files.push_back(folder + "/Video" + std::to_string(n) + ".qvr");

    ui::Application application;
    media::RegisterBuiltinClasses();
    WriteRotationSetting(1);

    Series player{"graphs, player's chain"};
    Series decode{"graphs, decoding alone"};
    // An untimed run first: it names the pixel format the chain renders, which the peer
    // converts to, and brings the files into the page cache for both sides.
    std::string pixelFormat;
    double seconds = 0;
    long frames = 0;
    if (!RunGraphs(files, Work::PlayerChain, &seconds, &frames, &pixelFormat))
        return 1;
    if (pixelFormat.empty()) {
        std::fprintf(stderr, "engine_bench: the chain renders no RGB format\n");
        return 1;
    }
    const std::vector<std::string> convertAndTurn = {
        "-vf", "format=" + pixelFormat + ",transpose=clock", "-sws_flags", "bilinear"};
    const std::vector<std::string> oneThread = {"-threads", "1"};
    struct Peer {
        Series series;
        std::vector<std::string> input;
        std::vector<std::string> output;
    };
    Peer peers[] = {
        {{"ffmpeg, format + transpose=clock"}, {}, convertAndTurn},
        {{"ffmpeg -threads 1, the same"}, oneThread, convertAndTurn},
        {{"ffmpeg, decoding alone"}, {}, {}},
        {{"ffmpeg -threads 1, decoding alone"}, oneThread, {}},
    };
    // A run counts when it gave every frame the files hold.
    const auto counted = [&](bool ran, Series& series) {
        if (!ran)
            return false;
        if (frames != expected) {
            std::fprintf(stderr, "engine_bench: %s gave %ld frames, the files hold %ld\n",
                         series.name, frames, expected);
            return false;
        }
        series.Add(seconds);
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            bool ok = true;
            if (turn != round % 2) {
                ok =
                    counted(RunGraphs(files, Work::PlayerChain, &seconds, &frames, nullptr),
                            player) &&
                    counted(RunGraphs(files, Work::DecodeOnly, &seconds, &frames, nullptr), decode);
            } else if (!graphsOnly) {
                for (Peer& peer : peers)
                    ok = ok && counted(RunFfmpeg(files, peer.input, peer.output, &seconds, &frames),
                                       peer.series);
            }
            if (!ok)
                return 1;
        }
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int processors =
        sched_getaffinity(0, sizeof(usable), &usable) == 0 ? CPU_COUNT(&usable) : 0;
    std::printf("  %ld frames each side on %d usable processors, the chain rendering %s:\n",
                expected, processors, pixelFormat.c_str());
    PrintSeries(expected, rounds, player);
    PrintSeries(expected, rounds, decode);
    if (graphsOnly)
        return 0;
    for (const Peer& peer : peers)
        PrintSeries(expected, rounds, peer.series);
    PrintRatio("player's chain / ffmpeg converting and turning", player, peers[0].series);
    PrintRatio("player's chain / the same, ffmpeg -threads 1", player, peers[1].series);
    PrintRatio("decoding alone / ffmpeg decoding", decode, peers[2].series);
    PrintRatio("decoding alone / ffmpeg -threads 1 decoding", decode, peers[3].series);
    return 0;
}
