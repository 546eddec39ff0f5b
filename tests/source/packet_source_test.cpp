// The file source over a packet reader of its caller's (IPacketSource): the same pins,
// types, times, flags and seeking as over a file, from whatever the reader hands out.
#include "harness.h"

#include "platform/media/media_guids.h"
#include "platform/media/packet_reader.h"
#include "platform/media/task_memory.h"
#include "platform/media/wide_string.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace source_test;

namespace {

// 10,000,000 / 25 = 400,000 units, or 40 ms a frame.
constexpr REFERENCE_TIME kFrame = kSecond / 25;

// A video stream of a key frame every five frames, and a sound stream of a packet every
// 100 ms; it tells each Seek to its caller.
class ScriptedReader : public media::PacketReader {
public:
    // `seeks` may be null; otherwise it must outlive the reader. The closing Seek(0) fills the
    // queues so that packets are ready without a seek from the source, and it also records a first
    // entry of 0.
    explicit ScriptedReader(std::vector<REFERENCE_TIME>* seeks) : seeks_(seeks) {
        media::DemuxedStream video;
        video.index = 0;
        video.video = true;
        video.type.SetType(&MEDIATYPE_Video);
        video.type.SetSubtype(&MEDIASUBTYPE_RGB24);
        video.frameDuration = kFrame;
        video.bufferSize = 1024;
        media::DemuxedStream sound;
        sound.index = 1;
        sound.type.SetType(&MEDIATYPE_Audio);
        sound.type.SetSubtype(&MEDIASUBTYPE_PCM);
        sound.bufferSize = 1024;
        streams_ = {video, sound};
        Seek(0);
    }

    const std::vector<media::DemuxedStream>& Streams() const override { return streams_; }
    REFERENCE_TIME Duration() const override { return kSecond; }
    // The source's reported file type follows from this name: the first test expects
    // MEDIASUBTYPE_Asf from GetCurFile.
    std::string FormatName() const override { return "asf"; }
    void SetWanted(const std::vector<int>&) override {}

    // Rebuilds both queues from the target to the end of the second. Video backs up to the key
    // frame at or before it: for 5,000,000, integer division by 2,000,000 gives 2, so it starts at
    // 4,000,000, which is frame 10, and queues 15 frames. A target of kSecond or later leaves both
    // queues empty.
    HRESULT Seek(REFERENCE_TIME target) override {
        std::lock_guard lock(mutex_);
        if (seeks_)
            seeks_->push_back(target);
        for (auto& queue : queues_)
            queue.clear();
        const REFERENCE_TIME keyFrame = target / (5 * kFrame) * (5 * kFrame);
        for (REFERENCE_TIME t = keyFrame; t < kSecond; t += kFrame)
            queues_[0].push_back(Packet(0, t, kFrame, t % (5 * kFrame) == 0));
        // Sound rounds down to its own 1,000,000-unit step, so it may start later than the video:
        // a target of 5,000,000 starts exactly there and queues five packets.
        for (REFERENCE_TIME t = target / (kSecond / 10) * (kSecond / 10); t < kSecond;
             t += kSecond / 10)
            queues_[1].push_back(Packet(1, t, kSecond / 10, true));
        return S_OK;
    }

    // Does not wait for data: an empty queue means the end of that stream, and stays so until a
    // Seek refills it. `stream` indexes the queues directly, so it must be 0 or 1.
    Result Next(int stream, const std::atomic<bool>& stop, media::DemuxedPacket* packet) override {
        std::lock_guard lock(mutex_);
        if (stop)
            return Result::Stopped;
        auto& queue = queues_[stream];
        if (queue.empty())
            return Result::End;
        *packet = std::move(queue.front());
        queue.pop_front();
        return Result::Packet;
    }

private:
    static media::DemuxedPacket Packet(int stream, REFERENCE_TIME time, REFERENCE_TIME length,
                                       bool key) {
        media::DemuxedPacket p;
        p.stream = stream;
        p.timed = true;
        p.time = time;
        p.duration = length;
        p.key = key;
        // Fills the data with the frame number, so that a packet can be told by its bytes: time
        // 4,000,000 gives sixteen bytes of 10. Sound times are divided by the video frame length
        // too, so 1,000,000 gives 2.
        p.data.assign(16, static_cast<BYTE>(time / kFrame));
        return p;
    }

    std::vector<REFERENCE_TIME>* seeks_;
    std::vector<media::DemuxedStream> streams_;
    // Keeps a Seek from rebuilding the queues while a Next on another thread takes from them.
    std::mutex mutex_;
    // Indexed by DemuxedStream::index: 0 is video, 1 is sound.
    std::deque<media::DemuxedPacket> queues_[2];
};

// The reader passes to the source only if the interface is found; otherwise it is destroyed on
// return. The name given here is what GetCurFile later reports.
ComPtr<IBaseFilter> SourceOver(std::unique_ptr<media::PacketReader> reader, HRESULT* result) {
    RegisterOnce();
    auto source = Create(CLSID_QuenloFileSource);
    auto packets = Query<IPacketSource>(source.get(), IID_IPacketSource);
    *result =
        packets ? packets->LoadReader(std::move(reader), L"channel 2 of a.qvr") : E_NOINTERFACE;
    return source;
}

TEST(PacketSource, PlaysAndSeeksWhatItsReaderHandsOut) {
    // Declared before the source so that it outlives the reader, which writes to it.
    std::vector<REFERENCE_TIME> seeks;
    HRESULT hr = E_FAIL;
    auto source = SourceOver(std::make_unique<ScriptedReader>(&seeks), &hr);
    ASSERT_EQ(hr, S_OK);
    auto pins = Pins(source.get(), PINDIR_OUTPUT);
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(PinName(pins[0].get()), L"Video");
    EXPECT_EQ(PinName(pins[1].get()), L"Audio");
    EXPECT_EQ(OfferedType(pins[0].get()).subtype, MEDIASUBTYPE_RGB24);

    // Takes a copy of the pointer, so `source` can still be queried at the end of the test.
    Chain chain(source);
    // Pausing alone is enough for the sinks to receive both streams up to their end; the test
    // never runs the chain.
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink(0).WaitForEndOfStream());
    ASSERT_TRUE(chain.Sink(1).WaitForEndOfStream());
    const auto frames = chain.Sink(0).Samples();
    ASSERT_EQ(frames.size(), 25u);
    // Frame 3, for example, must span 1,200,000 to 1,600,000; frames 0, 5, 10, 15 and 20 are sync
    // points, and only the first sample is a discontinuity.
    for (size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(frames[n].start, REFERENCE_TIME(n) * kFrame);
        EXPECT_EQ(frames[n].stop, REFERENCE_TIME(n + 1) * kFrame);
        EXPECT_EQ(frames[n].sync, n % 5 == 0);
        EXPECT_EQ(frames[n].discontinuity, n == 0);
    }
    EXPECT_EQ(chain.Sink(1).Samples().size(), 10u);

    // A seek restarts both streams through the reader, the frames before the target preroll.
    chain.Sink(0).Clear();
    ASSERT_EQ(chain.Seek(kSecond / 2), S_OK);
    ASSERT_TRUE(chain.Sink(0).WaitForEndOfStream());
    // Looks at the last entry, as the reader's constructor has already recorded a 0.
    EXPECT_EQ(seeks.back(), kSecond / 2);
    const auto after = chain.Sink(0).Samples();
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(after.front().sync && after.front().discontinuity);
    // Sample times count from the seek target: 4,000,000 - 5,000,000 = -1,000,000. The last frame
    // starts at 4,600,000, past the target, so it is not preroll.
    EXPECT_EQ(after.front().start, 10 * kFrame - kSecond / 2);
    EXPECT_TRUE(after.front().preroll);
    EXPECT_FALSE(after.back().preroll);

    auto file = Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter);
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(file->GetCurFile(&name, &type), S_OK);
    EXPECT_EQ(std::wstring(name), L"channel 2 of a.qvr");
    // GetCurFile allocates the name as task memory, which the caller frees.
    CoTaskMemFree(name);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_Asf);
}

// Like Load, a source takes one reader; it refuses none, and a reader of no streams.
TEST(PacketSource, TakesOneReaderWithStreams) {
    HRESULT hr = E_FAIL;
    auto source = SourceOver(std::make_unique<ScriptedReader>(nullptr), &hr);
    ASSERT_EQ(hr, S_OK);
    auto packets = Query<IPacketSource>(source.get(), IID_IPacketSource);
    EXPECT_EQ(packets->LoadReader(std::make_unique<ScriptedReader>(nullptr), L"again"),
              E_UNEXPECTED);
    auto file = Query<IFileSourceFilter>(source.get(), IID_IFileSourceFilter);
    // The path does not exist, yet the error is the one for a source already loaded, so that state
    // takes precedence over the file.
    EXPECT_EQ(file->Load(L"/nonexistent.qvr", nullptr), E_UNEXPECTED);

    auto fresh = Create(CLSID_QuenloFileSource);
    auto freshPackets = Query<IPacketSource>(fresh.get(), IID_IPacketSource);
    // A refused null reader must not use up the source's one load: the next call gets the format
    // error, not E_UNEXPECTED.
    EXPECT_EQ(freshPackets->LoadReader(nullptr, L"none"), E_POINTER);
    // Still inherits the scripted packets but reports an empty stream list, so the refusal rests
    // on Streams() alone.
    class Empty : public ScriptedReader {
    public:
        Empty() : ScriptedReader(nullptr) {}
        const std::vector<media::DemuxedStream>& Streams() const override { return none_; }

    private:
        std::vector<media::DemuxedStream> none_;
    };
    EXPECT_EQ(freshPackets->LoadReader(std::make_unique<Empty>(), L"empty"),
              VFW_E_INVALID_FILE_FORMAT);
    EXPECT_TRUE(Pins(fresh.get(), PINDIR_OUTPUT).empty());
}

} // namespace
