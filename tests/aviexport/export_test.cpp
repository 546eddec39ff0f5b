// Export passes end to end: channel files of a simulator recording exported into AVI
// files that ffprobe and ffmpeg read back, driven by the notifications of the export
// graph as the dialog drives them.
#include "deadline.h"
#include "export_environment.h"

#include "platform/com/runtime.h"
#include "platform/media/media_guids.h"
#include "platform/system/local_time.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "player/engine/avi_export.h"
#include "player/engine/dxgraph.h"
#include "player/engine/pin_functions.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace export_test {
namespace {

struct Stream {
    std::string type;
    std::string codec;
    long frames = -1;
    std::string rate;
};

// The streams of a file as ffprobe reads them, with the frames it decodes.
std::vector<Stream> Probe(const fs::path& file) {
    std::istringstream lines(
        Capture("ffprobe -v error -count_frames -show_entries "
                "stream=codec_type,codec_name,avg_frame_rate,nb_read_frames -of compact=p=0 " +
                Quoted(file)));
    std::vector<Stream> streams;
    for (std::string line; std::getline(lines, line);) {
        Stream stream;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            const size_t equals = field.find('=');
            const std::string key = field.substr(0, equals);
            const std::string value = field.substr(equals + 1);
            if (key == "codec_type") {
                stream.type = value;
            } else if (key == "codec_name") {
                stream.codec = value;
            } else if (key == "avg_frame_rate") {
                stream.rate = value;
            } else if (key == "nb_read_frames" && value != "N/A") {
                stream.frames = std::stol(value);
            }
        }
        streams.push_back(stream);
    }
    return streams;
}

long VideoFrames(const fs::path& file) {
    for (const Stream& stream : Probe(file)) {
        if (stream.type == "video") {
            return stream.frames;
        }
    }
    return -1;
}

// What ffmpeg says when it decodes the whole file (nothing for a sound file).
std::string DecodeMessages(const fs::path& file) {
    return Capture("ffmpeg -nostdin -v error -i " + Quoted(file) + " -f null -", true);
}

// Size and hash of every packet of the first stream of `kind` ("v", "a"), copied.
std::vector<std::string> PacketHashes(const fs::path& file, const char* kind) {
    std::istringstream lines(Capture("ffmpeg -nostdin -v error -i " + Quoted(file) +
                                     " -map 0:" + kind + ":0 -c copy -f framemd5 -"));
    std::vector<std::string> hashes;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // stream, dts, pts, duration, size, hash: keep size and hash.
        const size_t size = line.rfind(',', line.rfind(',') - 1);
        hashes.push_back(line.substr(size + 1));
    }
    return hashes;
}

// The hash of the decoded sound of the first audio stream.
std::string DecodedSound(const fs::path& file) {
    return Capture("ffmpeg -nostdin -v error -i " + Quoted(file) + " -map 0:a:0 -f md5 -");
}

// Where the file's timing puts the end of its sound, and how long the sound decodes to.
double TimedSoundEnd(const fs::path& file) {
    std::istringstream lines(Capture("ffprobe -v error -select_streams a:0 -show_entries "
                                     "packet=pts_time -of csv=p=0 " +
                                     Quoted(file)));
    // The last packet lasts as long as the one before it (all are one block).
    double last = 0;
    double before = 0;
    for (std::string line; std::getline(lines, line);) {
        before = last;
        last = std::stod(line);
    }
    return last + (last - before);
}

double DecodedSoundSeconds(const fs::path& file) {
    const std::string bytes = Capture("ffmpeg -nostdin -v error -i " + Quoted(file) +
                                      " -map 0:a:0 -f s16le -ac 1 -ar 8000 - | wc -c");
    return std::stod(bytes) / 2 / 8000;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::wstring FolderPath(const fs::path& folder) {
    return Wide(folder) + L"/";
}

bool Cleared(const ExportRecord& record) {
    return !record.graph && !record.event && !record.control && !record.builder &&
           !record.videoSource && !record.audioSource && !record.mux;
}

// The dialog's side of an export: a window that, on each export notification, lets
// HandleExportEvents look at the pass and starts the next channel's pass when it
// answers 2.
class ExportDriver {
public:
    ExportDriver() {
        ui::WindowSpec spec;
        spec.text = "export test";
        spec.style = WS_OVERLAPPEDWINDOW;
        spec.width = 200;
        spec.height = 100;
        spec.procedure = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_GRAPHNOTIFY && lParam == kExportNotifyInstance) {
                const int answer = HandleExportEvents(&record);
                answers.push_back(answer);
                if (answer == 2) {
                    finished.push_back(record.output);
                    results.push_back(record.result);
                    // The pass is torn down, its file complete: read it now.
                    framesAtCompletion.push_back(VideoFrames(media::WideToUtf8(record.output)));
                    StartNext();
                }
                return LRESULT{0};
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        };
        window = ui::CreateWindowFrom(spec);
        EXPECT_NE(window, nullptr);
    }

    ~ExportDriver() {
        AbortExport(&record);
        if (window) {
            DestroyWindow(window);
        }
    }

    // Exports each file in turn into `folder`; true when every pass ran to its end. Each
    // file may say where it and the sound begin on the recording's time line.
    bool Export(const fs::path& folder, std::deque<fs::path> videos,
                const std::optional<fs::path>& audio,
                std::deque<std::pair<double, double>> starts = {}) {
        std::deque<ExportInput> inputs;
        for (const fs::path& video : videos) {
            inputs.push_back({Wide(video)});
        }
        std::optional<ExportInput> sound;
        if (audio) {
            sound = ExportInput{Wide(*audio)};
        }
        return ExportInputs(folder, std::move(inputs), sound, std::move(starts));
    }

    // The same from inputs of either kind (files, or slots of a recording).
    bool ExportInputs(const fs::path& folder, std::deque<ExportInput> videos,
                      const std::optional<ExportInput>& audio,
                      std::deque<std::pair<double, double>> starts = {}) {
        record.path = FolderPath(folder);
        const int passes = static_cast<int>(videos.size());
        pending = std::move(videos);
        pendingStarts = std::move(starts);
        audioInput = audio;
        StartNext();
        // The tests' deadline for each pass.
        return ui::ProcessEventsUntil([this] { return !running; },
                                      passes * test_support::kDeadlineMs) &&
               failedStarts == 0;
    }

    ExportRecord record;
    HWND window = nullptr;
    std::vector<int> answers;
    std::vector<std::wstring> finished;
    std::vector<HRESULT> results;
    std::vector<long> framesAtCompletion;

private:
    void StartNext() {
        running = false;
        while (!pending.empty()) {
            const ExportInput video = pending.front();
            pending.pop_front();
            std::pair<double, double> start{0, 0};
            if (!pendingStarts.empty()) {
                start = pendingStarts.front();
                pendingStarts.pop_front();
            }
            if (StartExportPass(audioInput ? &*audioInput : nullptr, window, &record, video,
                                start.first, start.second)) {
                running = true;
                return;
            }
            ++failedStarts;
        }
    }

    std::deque<ExportInput> pending;
    std::deque<std::pair<double, double>> pendingStarts;
    std::optional<ExportInput> audioInput;
    bool running = false;
    int failedStarts = 0;
};

TEST(AviExport, ChannelsOneAndThreeWithSoundBecomeOneAviEach) {
    const SplitRecording& split = WithSound();
    const fs::path folder = FreshFolder("one-and-three");
    ExportDriver driver;
    ASSERT_TRUE(driver.Export(folder, {split.videos[0], split.videos[2]}, split.audio));

    ASSERT_EQ(driver.finished.size(), 2u);
    EXPECT_EQ(driver.results, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_TRUE(Cleared(driver.record));
    EXPECT_EQ(driver.answers.back(), 2);
    const std::vector<fs::path> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 2u);

    const std::regex name(R"(\d{14}(-\d+)?\.avi)");
    const std::string sound = DecodedSound(*split.audio);
    ASSERT_FALSE(sound.empty());
    for (size_t pass = 0; pass < 2; ++pass) {
        const fs::path avi = media::WideToUtf8(driver.finished[pass]);
        const fs::path channel = split.videos[pass * 2];
        SCOPED_TRACE(avi.string());
        EXPECT_EQ(avi.parent_path(), folder);
        EXPECT_TRUE(std::regex_match(avi.filename().string(), name));

        const std::vector<Stream> streams = Probe(avi);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].type, "video");
        EXPECT_EQ(streams[0].codec, "mpeg4");
        EXPECT_EQ(streams[0].rate, "25/1");
        EXPECT_EQ(streams[1].type, "audio");
        EXPECT_EQ(streams[1].codec, "adpcm_ms");

        const long frames = VideoFrames(channel);
        EXPECT_EQ(frames, 50);
        EXPECT_EQ(streams[0].frames, frames);
        // Complete when the pass reported its end, not only once the graph was gone.
        EXPECT_EQ(driver.framesAtCompletion[pass], frames);
        EXPECT_EQ(DecodeMessages(avi), "");
        // Copied as delivered: the same packets, the same sound.
        EXPECT_EQ(PacketHashes(avi, "v"), PacketHashes(channel, "v"));
        EXPECT_EQ(DecodedSound(avi), sound);
        // The sound keeps step with the video: the AVI times it as it plays.
        EXPECT_NEAR(TimedSoundEnd(avi), DecodedSoundSeconds(avi), 0.07);
    }
    EXPECT_NE(driver.finished[0], driver.finished[1]);
}

// A channel that begins after its sound keeps its distance from it as a gap of empty
// frames at the start; one that begins before its sound gets silence in front of the
// sound instead. Either way each picture stands beside the sound recorded with it.
TEST(AviExport, AChannelAndItsSoundKeepTheDistanceTheyWereRecordedAt) {
    const SplitRecording& split = Staggered();
    const fs::path folder = FreshFolder("staggered");
    ExportDriver driver;
    // On the split's time line: channel 2 at 2.0 s, channel 1 at 0, the sound at 0.2 s.
    ASSERT_TRUE(driver.Export(folder, {split.videos[1], split.videos[0]}, split.audio,
                              {{2.0, 0.2}, {0.0, 0.2}}));
    ASSERT_EQ(driver.finished.size(), 2u);
    const fs::path late = media::WideToUtf8(driver.finished[0]);
    const fs::path early = media::WideToUtf8(driver.finished[1]);
    EXPECT_EQ(DecodeMessages(late), "");
    EXPECT_EQ(DecodeMessages(early), "");

    // The first picture of channel 2 comes 1.8 s after the sound's start, which opens
    // the file.
    std::istringstream packets(Capture("ffprobe -v error -select_streams v:0 -show_entries "
                                       "packet=pts_time,size -of csv=p=0 " +
                                       Quoted(late)));
    double firstPicture = -1;
    for (std::string line; firstPicture < 0 && std::getline(packets, line);) {
        const size_t comma = line.find(',');
        if (std::stol(line.substr(comma + 1)) > 0) {
            firstPicture = std::stod(line.substr(0, comma));
        }
    }
    EXPECT_NEAR(firstPicture, 1.8, 0.001);
    // The stream counts the 45 empty frames in front of its 30 pictures.
    EXPECT_EQ(Capture("ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames "
                      "-of csv=p=0 " +
                      Quoted(late)),
              "75\n");
    EXPECT_EQ(PacketHashes(late, "v"), PacketHashes(split.videos[1], "v"));

    // Channel 1 opens the file; the sound begins 0.2 s later (to the block, 62.5 ms).
    const std::string pcm =
        Capture("ffmpeg -nostdin -v error -i " + Quoted(early) + " -map 0:a:0 -f s16le -");
    size_t silent = 0;
    while (silent + 1 < pcm.size() && pcm[silent] == 0 && pcm[silent + 1] == 0) {
        silent += 2;
    }
    EXPECT_NEAR(silent / 2 / 8000.0, 0.2, 0.0625);
    EXPECT_GT(silent, 0u);
}

// Every packet of every stream of a file (stream, times, size, hash), as ffmpeg copies it.
std::string AllPackets(const fs::path& file) {
    return Capture("ffmpeg -nostdin -v error -i " + Quoted(file) + " -map 0 -c copy -f framemd5 -");
}

// Passes that read the recording's slots straight from it write the AVI files that the
// same passes over the split's files write: each stream's packets with their times, for
// channels that begin at different key frames with the sound apart, and for a channel
// that carries the sound.
TEST(AviExport, PassesOverTheRecordingWriteWhatPassesOverItsFilesWrite) {
    struct Case {
        const char* name;
        const SplitRecording& split;
        int sync;
        bool separateSound;
        std::vector<int> channels;
        std::deque<std::pair<double, double>> starts; // channel and sound, by pass
    };
    const Case cases[] = {
        {"staggered", Staggered(), 0, true, {2, 1}, {{2.0, 0.2}, {0.0, 0.2}}},
        {"sound in channel 1", WithSoundInChannel(), 1, false, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<ExportInput> files, slots;
        for (int channel : c.channels) {
            files.push_back({Wide(c.split.videos[channel - 1])});
            slots.push_back({Wide(c.split.recording), channel, c.sync});
        }
        std::optional<ExportInput> fileSound, slotSound;
        if (c.separateSound) {
            fileSound = ExportInput{Wide(*c.split.audio)};
            slotSound = ExportInput{Wide(c.split.recording), 0, c.sync};
        }
        ExportDriver fromFiles, fromRecording;
        ASSERT_TRUE(fromFiles.ExportInputs(FreshFolder("from-files"), files, fileSound, c.starts));
        ASSERT_TRUE(
            fromRecording.ExportInputs(FreshFolder("from-recording"), slots, slotSound, c.starts));
        ASSERT_EQ(fromRecording.results, fromFiles.results);
        ASSERT_EQ(fromRecording.finished.size(), c.channels.size());
        for (size_t pass = 0; pass < c.channels.size(); ++pass) {
            const fs::path expected = media::WideToUtf8(fromFiles.finished[pass]);
            const fs::path actual = media::WideToUtf8(fromRecording.finished[pass]);
            const std::string packets = AllPackets(expected);
            EXPECT_NE(packets.find("0,"), std::string::npos) << "channel " << c.channels[pass];
            EXPECT_EQ(AllPackets(actual), packets) << "channel " << c.channels[pass];
            EXPECT_EQ(Probe(actual).size(), Probe(expected).size());
        }
    }
}

TEST(AviExport, WithoutSoundTheAviHasTheVideoStreamOnly) {
    const SplitRecording& split = Silent();
    const fs::path folder = FreshFolder("silent");
    ExportDriver driver;
    ASSERT_TRUE(driver.Export(folder, {split.videos[1]}, std::nullopt));

    ASSERT_EQ(driver.finished.size(), 1u);
    const fs::path avi = media::WideToUtf8(driver.finished[0]);
    const std::vector<Stream> streams = Probe(avi);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec, "mpeg4");
    EXPECT_EQ(streams[0].rate, "30/1");
    EXPECT_EQ(VideoFrames(split.videos[1]), 60);
    EXPECT_EQ(streams[0].frames, 60);
    EXPECT_EQ(PacketHashes(avi, "v"), PacketHashes(split.videos[1], "v"));
    EXPECT_EQ(DecodeMessages(avi), "");
}

// Split with audio/video synchronisation there is no audio file: the player passes no
// sound, and channel 1's own sound goes into its AVI.
TEST(AviExport, SoundInsideTheChannelFileGoesIntoItsAvi) {
    const SplitRecording& split = WithSoundInChannel();
    ASSERT_FALSE(split.audio);
    const fs::path folder = FreshFolder("sync");
    ExportDriver driver;
    ASSERT_TRUE(driver.Export(folder, {split.videos[0], split.videos[1]}, std::nullopt));
    ASSERT_EQ(driver.finished.size(), 2u);

    const fs::path first = media::WideToUtf8(driver.finished[0]);
    const std::vector<Stream> withSound = Probe(first);
    ASSERT_EQ(withSound.size(), 2u);
    EXPECT_EQ(withSound[0].codec, "mpeg4");
    EXPECT_EQ(withSound[1].codec, "adpcm_ms");
    EXPECT_EQ(withSound[0].frames, VideoFrames(split.videos[0]));
    // The sound as the channel file has it, after the distance it keeps there from the
    // first picture (the recorder takes sound from the channel's first key frame on, in
    // whole 250 ms objects), as silence in whole blocks.
    const std::string starts = Capture("ffprobe -v error -show_entries stream=start_time "
                                       "-of csv=p=0 " +
                                       Quoted(split.videos[0]));
    std::istringstream startLines(starts);
    double videoStart = 0, audioStart = 0;
    startLines >> videoStart >> audioStart;
    const auto pcm = [](const fs::path& file) {
        return Capture("ffmpeg -nostdin -v error -i " + Quoted(file) + " -map 0:a:0 -f s16le -");
    };
    const auto lead = static_cast<size_t>((audioStart - videoStart) * 8000 / 500) * 500 * 2;
    EXPECT_GT(lead, 0u);
    EXPECT_EQ(pcm(first), std::string(lead, '\0') + pcm(split.videos[0]));
    EXPECT_NEAR(TimedSoundEnd(first), DecodedSoundSeconds(first), 0.07);
    EXPECT_EQ(DecodeMessages(first), "");

    const std::vector<Stream> silent = Probe(media::WideToUtf8(driver.finished[1]));
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].frames, VideoFrames(split.videos[1]));
}

TEST(AviExport, APassThatCannotBeBuiltReleasesEverythingAndWritesNothing) {
    const SplitRecording& split = WithSound();
    const fs::path scratch = FreshFolder("broken");
    const fs::path notMedia = scratch / "notes.qvr";
    std::ofstream(notMedia) << "not a recording";
    struct Case {
        const char* what;
        fs::path video;
        std::optional<fs::path> audio;
        fs::path folder;
    };
    const Case cases[] = {
        {"video file missing", scratch / "Video9.qvr", split.audio, FreshFolder("out")},
        {"audio file missing", split.videos[0], scratch / "Audio9.wav", FreshFolder("out")},
        {"video file unreadable", notMedia, split.audio, FreshFolder("out")},
        {"export folder missing", split.videos[0], split.audio, scratch / "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRecord record;
        record.path = FolderPath(c.folder);
        const std::wstring audio = c.audio ? Wide(*c.audio) : std::wstring();
        EXPECT_FALSE(StartExportPass(c.audio ? &audio : nullptr, nullptr, &record, Wide(c.video)));
        EXPECT_TRUE(Cleared(record));
        EXPECT_TRUE(FAILED(record.result));
        EXPECT_FALSE(fs::exists(media::WideToUtf8(record.output)));
        if (fs::exists(c.folder)) {
            EXPECT_TRUE(FilesIn(c.folder).empty());
        }
        // Nothing is left for the event handler either.
        EXPECT_EQ(HandleExportEvents(&record), 1);
    }
}

TEST(AviExport, ATakenNameGetsANumberAndTheFileStaysAsItWas) {
    const SplitRecording& split = Silent();
    const fs::path folder = FreshFolder("taken");
    // Every name the pass could take within the next minute is taken already.
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 60; ++s) {
        std::ofstream(folder / (sys::LocalTimeStamp(now + s) + ".avi")) << "keep";
    }
    ExportDriver driver;
    ASSERT_TRUE(driver.Export(folder, {split.videos[0], split.videos[1]}, std::nullopt));
    ASSERT_EQ(driver.finished.size(), 2u);
    const std::regex numbered(R"(\d{14}-\d+\.avi)");
    for (const std::wstring& output : driver.finished) {
        const fs::path avi = media::WideToUtf8(output);
        EXPECT_TRUE(std::regex_match(avi.filename().string(), numbered)) << avi;
        EXPECT_EQ(VideoFrames(avi), 60);
    }
    EXPECT_NE(driver.finished[0], driver.finished[1]);
    for (int s = 0; s < 60; ++s) {
        std::ifstream in(folder / (sys::LocalTimeStamp(now + s) + ".avi"));
        std::string text;
        in >> text;
        EXPECT_EQ(text, "keep");
    }
}

// A pass whose file cannot be written never completes: it ends with its failure instead
// of holding the export (and its command) forever.
TEST(AviExport, APassWhoseFileCannotBeWrittenEndsWithItsFailure) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    const SplitRecording& split = WithSound();
    ExportRecord record;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               record.graph.put_void()),
              S_OK);
    record.graph->QueryInterface(IID_IMediaControl, record.control.put_void());
    record.graph->QueryInterface(IID_IMediaEventEx, record.event.put_void());
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL,
                               IID_ICaptureGraphBuilder2, record.builder.put_void()),
              S_OK);
    record.builder->SetFiltergraph(record.graph.get());
    ASSERT_EQ(record.graph->AddSourceFilter(Wide(split.videos[0]).c_str(), nullptr,
                                            record.videoSource.put()),
              S_OK);
    // Every write to this device fails: the disk is full.
    ASSERT_EQ(record.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, L"/dev/full", record.mux.put(),
                                                nullptr),
              S_OK);
    ASSERT_EQ(ConnectFilters(record.graph.get(), record.videoSource.get(), record.mux.get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(record.control->Run()));

    int answer = 1;
    ui::ProcessEventsUntil(
        [&] {
            if (answer != 2) {
                answer = HandleExportEvents(&record);
            }
            return answer == 2;
        },
        test_support::kDeadlineMs);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(record.result, HResultFromWin32(112)); // ERROR_DISK_FULL
    EXPECT_TRUE(Cleared(record));
    AbortExport(&record);
}

TEST(AviExport, AbortingAPassLeavesAPlayableFile) {
    const SplitRecording& split = WithSound();
    const fs::path folder = FreshFolder("abort");
    ExportRecord record;
    record.path = FolderPath(folder);
    const std::wstring audio = Wide(*split.audio);
    ASSERT_TRUE(StartExportPass(&audio, nullptr, &record, Wide(split.videos[3])));
    // A second pass while one runs is refused and leaves the first alone.
    ExportRecord& running = record;
    IGraphBuilder* graph = running.graph.get();
    EXPECT_FALSE(StartExportPass(&audio, nullptr, &record, Wide(split.videos[2])));
    EXPECT_EQ(record.graph.get(), graph);

    AbortExport(&record);
    EXPECT_TRUE(Cleared(record));
    EXPECT_EQ(record.result, E_ABORT);
    const fs::path avi = media::WideToUtf8(record.output);
    ASSERT_TRUE(fs::exists(avi));
    const std::vector<Stream> streams = Probe(avi);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_LE(streams[0].frames, 50);
    EXPECT_EQ(Capture("ffprobe -v error " + Quoted(avi), true), "");
    // How far the pass got before the stop is its own affair; what it wrote decodes.
    if (streams[0].frames > 0) {
        EXPECT_EQ(DecodeMessages(avi), "");
    }
    EXPECT_EQ(FilesIn(folder).size(), 1u);
}

} // namespace
} // namespace export_test
