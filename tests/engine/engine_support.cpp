/*
 * Drives a CDXGraph the way a dialog would and checks what its video renderer shows. A test opens
 * a file in a pane of a DialogWindow, then runs the event loop until a state, a picture or the end
 * of playback arrives. Frames come from the renderer's probe as BGRA, become RGB pictures, can be
 * turned back upright, and are then read for their stamp or compared with a freshly painted
 * original. Looking up filters hands out COM references, which the lookups here release except for
 * the one they return. The rest replaces the message box handler and reads or writes Rotate.ini.
 */
#include "engine_support.h"

#include "platform/media/graph_interfaces.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "player/engine/rotation_setting.h"
#include "velmora/rotation_mode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine_test {
namespace {

// Holds one COM reference and releases it at the end of the scope. It takes over the pointer
// without AddRef, so it must not be copied: both copies would release the same reference.
template <typename T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p)
            p->Release();
    }
    // Gives out the address without releasing what is there, so use it on an empty Ref.
    T** put() { return &p; }
    void** put_void() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
    T* release() {
        T* out = p;
        p = nullptr;
        return out;
    }
};

// Every filter of the graph, AddRef'd for the caller to release.
std::vector<IBaseFilter*> Filters(CDXGraph& graph) {
    std::vector<IBaseFilter*> filters;
    Ref<IEnumFilters> filterList;
    if (!graph.Graph() || FAILED(graph.Graph()->EnumFilters(filterList.put())) || !filterList.p)
        return filters;
    IBaseFilter* filter = nullptr;
    // Each pointer keeps the reference that Next added. Clearing it before the next call makes the
    // null test apply to that call's result and not to the filter already stored.
    while (filterList->Next(1, &filter, nullptr) == S_OK && filter) {
        filters.push_back(filter);
        filter = nullptr;
    }
    return filters;
}

std::wstring NameOf(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info)))
        return {};
    // QueryFilterInfo adds a reference to the graph it reports. Without this Release the graph
    // manager would outlive its teardown.
    if (info.pGraph)
        info.pGraph->Release();
    return info.achName;
}

uint8_t Clamp(double value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

DialogWindow::DialogWindow() {
    ui::WindowSpec spec;
    spec.text = "engine test";
    spec.style = WS_OVERLAPPEDWINDOW;
    spec.x = 0;
    spec.y = 0;
    spec.width = 1000;
    spec.height = 800;
    // The window procedure shares ownership of the counters instead of capturing this, so they
    // exist for as long as the procedure does.
    auto notifications = notifications_;
    spec.procedure = [notifications](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_GRAPHNOTIFY) {
            ++notifications->first;
            // The first counter takes all graph notifications, the second those with lParam 0.
            notifications->second += lParam == 0 ? 1 : 0;
            return LRESULT{0};
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    hwnd_ = ui::CreateWindowFrom(spec);
    EXPECT_NE(hwnd_, nullptr);
}

DialogWindow::~DialogWindow() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

HWND DialogWindow::AddPane(int width, int height) {
    ui::WindowSpec spec;
    // Without a border or caption style the window's size is also its client size, which is what
    // callers ask for.
    spec.style = WS_CHILD | WS_VISIBLE;
    spec.x = 10;
    spec.y = 10;
    spec.width = width;
    spec.height = height;
    spec.parent = hwnd_;
    HWND pane = ui::CreateWindowFrom(spec);
    EXPECT_NE(pane, nullptr);
    return pane;
}

IBaseFilter* FindFilter(CDXGraph& graph, const wchar_t* name) {
    IBaseFilter* found = nullptr;
    // The loop goes on after a match because the remaining filters still have to be released. Of
    // several filters with the same name the first is returned.
    for (IBaseFilter* filter : Filters(graph)) {
        if (!found && NameOf(filter) == name) {
            found = filter;
        } else {
            filter->Release();
        }
    }
    return found;
}

std::vector<std::wstring> FilterNames(CDXGraph& graph) {
    std::vector<std::wstring> names;
    for (IBaseFilter* filter : Filters(graph)) {
        names.push_back(NameOf(filter));
        filter->Release();
    }
    return names;
}

IRendererProbe* VideoProbe(CDXGraph& graph) {
    IRendererProbe* probe = nullptr;
    for (IBaseFilter* filter : Filters(graph)) {
        CLSID clsid{};
        if (!probe && SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_VideoRenderer) {
            // The probe carries its own reference, so the filter can be released below. If the
            // interface is missing, probe stays null and a later renderer may still supply it.
            filter->QueryInterface(IID_IRendererProbe, reinterpret_cast<void**>(&probe));
        }
        filter->Release();
    }
    return probe;
}

LONG PresentedCount(CDXGraph& graph) {
    Ref<IRendererProbe> probe;
    probe.p = VideoProbe(graph);
    return probe.p ? probe->GetPresentedCount() : 0;
}

std::optional<Picture> PresentedPicture(CDXGraph& graph) {
    Ref<IRendererProbe> probe;
    probe.p = VideoProbe(graph);
    if (!probe.p)
        return std::nullopt;
    std::vector<uint8_t> bgra;
    LONG width = 0;
    LONG height = 0;
    REFERENCE_TIME start = 0;
    // Anything but S_OK means no picture, including success codes such as S_FALSE.
    if (probe->GetLastPresentedFrame(&bgra, &width, &height, &start) != S_OK)
        return std::nullopt;
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.sampleStart = start;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        // Swaps blue and red and drops the fourth byte: pixel 1 is read from bytes 4 to 6 and
        // written to bytes 3 to 5. Rows are taken as packed, without padding.
        picture.rgb[i * 3 + 0] = bgra[i * 4 + 2];
        picture.rgb[i * 3 + 1] = bgra[i * 4 + 1];
        picture.rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    return picture;
}

std::optional<Picture> WaitForPicture(CDXGraph& graph, LONG countBefore,
                                      const std::function<bool(const Picture&)>& accept,
                                      int timeoutMs) {
    std::optional<Picture> last;
    ui::ProcessEventsUntil(
        [&] {
            // Checking the count first rules out a frame presented before the action under test,
            // and spares copying the frame on each poll until then.
            if (PresentedCount(graph) <= countBefore)
                return false;
            last = PresentedPicture(graph);
            return last && accept(*last);
        },
        timeoutMs);
    // After a timeout last may hold a picture that was turned down. It is asked about again here,
    // so accept must give the same answer for the same picture.
    if (last && !accept(*last))
        return std::nullopt;
    return last;
}

// Picture co-ordinates, top row first: the filter turns bottom-up frames, so in the
// picture Rotation90 sends (x, y) to (H-1-y, x), a clockwise quarter turn.
Picture Unturned(const Picture& turned, int32_t mode) {
    Picture upright;
    // This must agree with the cases below that exchange x and y. A turned picture of 288×352 then
    // gives an upright one of 352×288.
    const bool swaps = RotationSwapsDimensions(mode);
    upright.width = swaps ? turned.height : turned.width;
    upright.height = swaps ? turned.width : turned.height;
    upright.sampleStart = turned.sampleStart;
    upright.rgb.resize(turned.rgb.size());
    const int W = upright.width;
    const int H = upright.height;
    // Walks the upright picture and looks up where the filter put each pixel, so every target
    // pixel is written exactly once.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int tx = x;
            int ty = y;
            switch (mode) {
            case Rotation90:
                // With an upright picture of 4×2, (0, 0) is found at (1, 0), the top right of the
                // 2×4 turned one, and (3, 1) at (0, 3), its bottom left.
                tx = H - 1 - y;
                ty = x;
                break;
            case Rotation180:
                tx = W - 1 - x;
                ty = H - 1 - y;
                break;
            case Rotation270:
                // The opposite quarter turn: in the same 4×2 example (0, 0) is found at (0, 3),
                // the bottom left.
                tx = y;
                ty = W - 1 - x;
                break;
            case FlipVertical:
                ty = H - 1 - y;
                break;
            case FlipHorizontal:
                tx = W - 1 - x;
                break;
            case FlipDiagonal:
                // Mirrors along the main diagonal, so the top left corner stays in place.
                tx = y;
                ty = x;
                break;
            // Any other mode copies the picture unchanged.
            default:
                break;
            }
            std::copy_n(turned.Pixel(tx, ty), 3,
                        &upright.rgb[(static_cast<size_t>(y) * W + x) * 3]);
        }
    }
    return upright;
}

std::optional<qvr_synth::PictureStamp> Stamp(const Picture& picture) {
    // Pictures below the simulator's minimum size are answered here and not passed to the stamp
    // reader.
    if (picture.width < qvr_synth::kMinPictureWidth ||
        picture.height < qvr_synth::kMinPictureHeight)
        return std::nullopt;
    return qvr_synth::read_stamp_rgb24(picture.rgb.data(), picture.width * 3, picture.width,
                                       picture.height);
}

// Paints the same frame anew as YUV with one chroma sample per 2×2 pixels, converts it to RGB and
// averages the differences. The picture must be upright, not empty, and even in width and height,
// or the chroma index would leave its row. 0 means identical, 255 is the largest possible result.
double DifferenceFromSimulator(const Picture& picture, int frame, int channel) {
    const int w = picture.width;
    const int h = picture.height;
    std::vector<uint8_t> y(static_cast<size_t>(w) * h);
    std::vector<uint8_t> u(static_cast<size_t>(w / 2) * (h / 2));
    std::vector<uint8_t> v(u.size());
    qvr_synth::paint_picture(y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h, frame, channel,
                             1);
    double total = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // BT.601 conversion from limited range: with neutral chroma, luma 16 gives 0, and 235
            // gives 1.164 * 219 = 254.9, rounded to 255.
            const double c = 1.164 * (y[static_cast<size_t>(row) * w + col] - 16);
            const size_t chroma = static_cast<size_t>(row / 2) * (w / 2) + col / 2;
            const double d = u[chroma] - 128.0;
            const double e = v[chroma] - 128.0;
            const uint8_t expected[3] = {Clamp(c + 1.596 * e), Clamp(c - 0.392 * d - 0.813 * e),
                                         Clamp(c + 2.017 * d)};
            const uint8_t* got = picture.Pixel(col, row);
            for (int k = 0; k < 3; ++k)
                total += std::abs(int(got[k]) - int(expected[k]));
        }
    }
    return total / (static_cast<double>(w) * h * 3);
}

bool WaitForTheEnd(const DialogWindow& dialog, CDXGraph& graph, int* lastAnswer) {
    int answer = -1;
    const bool ended = ui::ProcessEventsUntil(
        [&] {
            // The graph is not asked before the dialog's first notification; from then on it is
            // asked on each poll, since the count does not go down. After a 2 it is not asked
            // again, so that answer is kept.
            if (answer != 2 && dialog.Notifications() > 0)
                answer = graph.HandleGraphEvents();
            return answer == 2;
        },
        test_support::kDeadlineMs);
    // Filled in after a timeout too; -1 then means that no notification came.
    if (lastAnswer != nullptr) {
        *lastAnswer = answer;
    }
    return ended;
}

bool WaitForState(CDXGraph& graph, bool (CDXGraph::*query)(), int timeoutMs) {
    return ui::ProcessEventsUntil([&] { return (graph.*query)(); }, timeoutMs);
}

// The steps run in this order even after one fails, because EXPECT only records the failure. The
// caller gets a graph in any case, and its deleter calls ReleaseGraph before deleting it. A null
// pane skips the display step.
GraphPtr OpenInPane(const DialogWindow& dialog, HWND pane, const std::wstring& file) {
    GraphPtr graph(new CDXGraph);
    EXPECT_TRUE(graph->CreateGraph(dialog.hwnd()));
    EXPECT_TRUE(graph->OpenFile(file));
    EXPECT_TRUE(graph->SetNotifyWindow(dialog.hwnd()));
    if (pane) {
        EXPECT_TRUE(graph->SetDisplayWindow(pane));
    }
    return graph;
}

GraphPtr OpenSlotInPane(const DialogWindow& dialog, HWND pane, const std::wstring& recording,
                        int slot, int sync) {
    GraphPtr graph(new CDXGraph);
    EXPECT_TRUE(graph->CreateGraph(dialog.hwnd()));
    // The open result is added to the failure message to tell why the slot did not open.
    EXPECT_TRUE(graph->OpenRecordingChannel(recording, slot, sync)) << graph->mOpenResult;
    EXPECT_TRUE(graph->SetNotifyWindow(dialog.hwnd()));
    if (pane) {
        EXPECT_TRUE(graph->SetDisplayWindow(pane));
    }
    return graph;
}

MessageRecorder::MessageRecorder(int answer) {
    // The handler keeps a pointer to this recorder, so the object must stay where it is until its
    // destructor has removed the handler.
    ui::SetMessageBoxHandler([this, answer](HWND owner, const std::string& text,
                                            const std::string& caption, unsigned type) {
        messages_.push_back({owner, text, caption, type});
        return answer;
    });
}

MessageRecorder::~MessageRecorder() {
    // Sets an empty handler instead of the one before, so recorders must not overlap: the first to
    // go would silence the other.
    ui::SetMessageBoxHandler({});
}

std::vector<std::string> MessageRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const Message& m : messages_)
        texts.push_back(m.text);
    return texts;
}

void WriteRotateIni(const std::string& text) {
    // An output stream does not create missing folders, so the parent has to exist first.
    std::filesystem::create_directories(std::filesystem::path(RotateIniPath()).parent_path());
    std::ofstream(RotateIniPath(), std::ios::trunc) << text;
    // Removing a file that does not exist is no error, so this works whether or not an old one is
    // there.
    std::filesystem::remove(kLegacyRotateIniPath);
}

// A missing file reads as an empty string.
std::string ReadRotateIni() {
    std::ifstream in(RotateIniPath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace engine_test

namespace engine_test {

std::string StoredRotationText() {
    std::istringstream text(ReadRotateIni());
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Takes the first line that starts with the key, whatever section it is in; "Rotation="
        // has 9 characters, so "Rotation=2" gives "2". A key without a value gives an empty
        // string, which "(none)" keeps apart from a missing key.
        if (line.rfind("Rotation=", 0) == 0)
            return line.substr(9);
    }
    return "(none)";
}

} // namespace engine_test
