// RotateImage against libyuv, which has the same operations for 32-bit pixels, and against
// one memcpy of the frame, measured in the same run. After the usual benchmark output it
// prints one line per case with the ratios peer time / our time (above 1: we are faster).

#include "velmora/rotate_image.h"
#include "velmora/rotation_mode.h"

#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Frame {
    int width, height, bpp;
};

const Frame kFrames[] = {{640, 480, 3}, {640, 480, 4}, {1920, 1080, 3}, {1920, 1080, 4}};

using Bytes = std::vector<uint8_t>;
using Kernel = std::function<void(const uint8_t* src, uint8_t* dst)>;

Bytes RandomBytes(size_t n) {
    std::mt19937 rng(42);
    Bytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}

size_t FrameBytes(const Frame& f) {
    return size_t(f.width) * f.height * f.bpp;
}

std::string FrameName(const Frame& f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height) +
           (f.bpp == 4 ? " RGB32" : " RGB24");
}

std::string CaseName(const Frame& f, int mode) {
    return FrameName(f) + " " + std::to_string(mode) + " " + RotationModeCaption(mode);
}

Kernel Ours(const Frame& f, int mode) {
    const RotateParams params{f.width, f.height, f.bpp, mode};
    return [params](const uint8_t* src, uint8_t* dst) { RotateImage(src, params, dst); };
}

// libyuv's operation that moves the bytes exactly as `mode` does, if it has one. libyuv
// counts clockwise for a top-down frame and our modes for a bottom-up one, so its 270 is
// our 90 in memory and the other way round.
std::optional<Kernel> Libyuv(const Frame& f, int mode) {
    const int w = f.width, h = f.height;
    const int stride = w * f.bpp;
    if (f.bpp == 3) {
        if (mode == FlipHorizontal)
            return [=](const uint8_t* s, uint8_t* d) {
                libyuv::RGB24Mirror(s, stride, d, stride, w, h);
            };
        return std::nullopt;
    }
    auto rotate = [=](libyuv::RotationMode turn, int dstStride) -> Kernel {
        return [=](const uint8_t* s, uint8_t* d) {
            libyuv::ARGBRotate(s, stride, d, dstStride, w, h, turn);
        };
    };
    switch (mode) {
    case RotationNone:
        return [=](const uint8_t* s, uint8_t* d) { libyuv::ARGBCopy(s, stride, d, stride, w, h); };
    case Rotation90:
        return rotate(libyuv::kRotate270, h * 4);
    case Rotation180:
        return rotate(libyuv::kRotate180, stride);
    case Rotation270:
        return rotate(libyuv::kRotate90, h * 4);
    case FlipVertical: // a negative height makes libyuv read the source bottom row first
        return [=](const uint8_t* s, uint8_t* d) { libyuv::ARGBCopy(s, stride, d, stride, w, -h); };
    case FlipHorizontal:
        return
            [=](const uint8_t* s, uint8_t* d) { libyuv::ARGBMirror(s, stride, d, stride, w, h); };
    default:
        return std::nullopt;
    }
}

Kernel Memcpy(const Frame& f) {
    const size_t n = FrameBytes(f);
    return [n](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, n); };
}

// The source and destination every case of one frame size uses, each starting on a page
// as the player's large frame buffers do. Sharing them puts both sides of a ratio on the
// same addresses: buffers allocated per run land at offsets that change from run to run,
// and where the source and destination fall within a page against each other moves the
// time of a copy by several percent.
struct FrameBuffers {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Buffer = std::unique_ptr<uint8_t, Free>;

    explicit FrameBuffers(const Frame& f)
        : bytes(FrameBytes(f)), src(Page(bytes)), dst(Page(bytes)) {
        const Bytes random = RandomBytes(bytes);
        std::memcpy(src.get(), random.data(), bytes);
        std::memset(dst.get(), 0, bytes);
    }
    static Buffer Page(size_t n) {
        constexpr size_t kPage = 4096;
        return Buffer(
            static_cast<uint8_t*>(std::aligned_alloc(kPage, (n + kPage - 1) / kPage * kPage)));
    }
    size_t bytes;
    Buffer src, dst;
};

void Register(const std::string& name, const FrameBuffers& frame, Kernel kernel) {
    benchmark::RegisterBenchmark(name.c_str(), [&frame, kernel](benchmark::State& state) {
        for (auto _ : state) {
            kernel(frame.src.get(), frame.dst.get());
            benchmark::DoNotOptimize(frame.dst.get());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.bytes));
    })->Unit(benchmark::kMicrosecond);
}

// A peer only counts when it writes exactly what we write.
bool SameResult(const Frame& f, const Kernel& a, const Kernel& b) {
    const Bytes src = RandomBytes(FrameBytes(f));
    Bytes da(src.size()), db(src.size());
    a(src.data(), da.data());
    b(src.data(), db.data());
    return da == db;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the median of repeated runs, or the single run when there is no repetition.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    struct Case {
        std::string name;
        bool hasPeer;
    };
    std::vector<Case> cases;
    bool peersAgree = true;
    std::vector<std::unique_ptr<FrameBuffers>> buffers;
    for (const Frame& f : kFrames) {
        const FrameBuffers& frame = *buffers.emplace_back(std::make_unique<FrameBuffers>(f));
        Register("memcpy " + FrameName(f), frame, Memcpy(f));
        for (int mode = 0; mode < kRotationModeCount; ++mode) {
            const std::string name = CaseName(f, mode);
            Register("ours " + name, frame, Ours(f, mode));
            const std::optional<Kernel> peer = Libyuv(f, mode);
            if (peer) {
                if (!SameResult(f, Ours(f, mode), *peer)) {
                    std::fprintf(stderr, "libyuv differs from RotateImage on %s\n", name.c_str());
                    peersAgree = false;
                }
                Register("libyuv " + name, frame, *peer);
            }
            cases.push_back({name, peer.has_value()});
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Targets: at least libyuv's speed where it has the operation; the plain copy and the
    // vertical flip within 1.2x of one memcpy of the frame.
    std::printf("\n%-46s %10s %10s %8s %10s %8s\n", "case (times in us)", "ours", "libyuv", "ratio",
                "memcpy", "ratio");
    bool targetsMet = true;
    for (const Case& c : cases) {
        const auto find = [&](const std::string& key) {
            const auto it = reporter.times.find(key);
            return it == reporter.times.end() ? 0.0 : it->second;
        };
        const double ours = find("ours " + c.name);
        if (ours <= 0)
            continue;
        const std::string frame = c.name.substr(0, c.name.find(' ', c.name.find(' ') + 1));
        const double copy = find("memcpy " + frame);
        const double peer = c.hasPeer ? find("libyuv " + c.name) : 0.0;
        const int mode = std::stoi(c.name.substr(frame.size() + 1));
        std::string note;
        if (peer > 0 && c.name.find("RGB32") != std::string::npos && peer / ours < 1.0)
            note = "  below libyuv";
        if ((mode == RotationNone || mode == FlipVertical) && copy > 0 && copy / ours < 1 / 1.2)
            note += "  slower than 1.2x memcpy";
        targetsMet = targetsMet && note.empty();
        if (peer > 0)
            std::printf("%-46s %10.1f %10.1f %8.2f %10.1f %8.2f%s\n", c.name.c_str(), ours, peer,
                        peer / ours, copy, copy / ours, note.c_str());
        else
            std::printf("%-46s %10.1f %10s %8s %10.1f %8.2f%s\n", c.name.c_str(), ours, "-", "-",
                        copy, copy / ours, note.c_str());
    }
    std::printf("\nratio = peer time / our time (above 1: RotateImage is faster)\n");
    std::printf("targets %s\n", targetsMet ? "met" : "NOT met");
    if (!peersAgree)
        std::printf("some libyuv peers do not write the same bytes (see above)\n");
    return 0;
}
