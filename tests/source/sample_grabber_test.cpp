/*
 * Checks the sample grabber filter as it stands between a real source and a recording sink. A test
 * sets the grabber up through ISampleGrabber, then pauses the chain to make data flow, waits for
 * end of stream, and compares what the callback or the grabber's own buffer got with what the sink
 * got. Some tests also compare against packets read by a separate probe. The type test connects
 * the pins by hand, and no data flows there. Callbacks come from the streaming thread, so Recorder
 * guards its list with a mutex and gives out copies.
 */
#include "harness.h"

#include "platform/media/media_guids.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace source_test;

namespace {

// Records what the grabber hands it, from the streaming thread.
class Recorder : public ISampleGrabberCB {
public:
    struct Call {
        double time;
        std::vector<BYTE> bytes;
        REFERENCE_TIME start = 0; // SampleCB: the sample's own time
    };

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            // COM's rule is that an interface handed out carries a reference for the receiver.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    // Release counts but never deletes, because the tests keep the recorder on the stack.
    ULONG Release() override { return ULONG(--refs_); }
    HRESULT SampleCB(double time, IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The sample belongs to the caller, so its bytes are copied out before returning. The
        // initializer leaves start at 0 until GetTime fills it in.
        Call call{time, std::vector<BYTE>(data, data + sample->GetActualDataLength())};
        REFERENCE_TIME stop = 0;
        sample->GetTime(&call.start, &stop);
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return S_OK;
    }
    // This form of the callback brings no sample object, so start stays 0 in the recorded call.
    HRESULT BufferCB(double time, BYTE* buffer, LONG length) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(Call{time, std::vector<BYTE>(buffer, buffer + length)});
        return S_OK;
    }
    std::vector<Call> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    long References() const { return refs_; }

private:
    // The 1 stands for the test's own hold, so a count above 1 means someone else holds the
    // recorder.
    std::atomic<long> refs_{1};
    std::mutex mutex_;
    std::vector<Call> calls_;
};

ComPtr<ISampleGrabber> GrabberOf(Chain& chain) {
    return Query<ISampleGrabber>(chain.middles.at(0).get(), IID_ISampleGrabber);
}

// Every sample reaches the callback, with its bytes and its stream time in seconds, and
// then the sink unchanged.
TEST(SampleGrabber, BufferCallbackSeesEverySamplePassedOnUnchanged) {
    const auto& f = Fixtures::Get();
    const auto probed = ProbePackets(f.channelFile);
    // Declared outside the inner scope so that it outlives the chain and its count can be read
    // once the filters are gone.
    Recorder recorder;
    {
        Chain chain(f.channelFile, CLSID_SampleGrabber);
        // Mode 1 selects BufferCB and mode 0 SampleCB. It is set before Pause, so that the first
        // sample is already seen by the callback.
        ASSERT_EQ(GrabberOf(chain)->SetCallback(&recorder, 1), S_OK);
        ASSERT_EQ(chain.Seek(2 * kSecond), S_OK);
        ASSERT_EQ(chain.Pause(), S_OK);
        ASSERT_TRUE(chain.Sink().WaitForEndOfStream());

        const auto samples = chain.Sink().Samples();
        const auto calls = recorder.Calls();
        ASSERT_FALSE(samples.empty());
        ASSERT_EQ(calls.size(), samples.size());
        // Sample times count from the seek point while probe times count from the start of the
        // file. A first sample starting at 0 therefore matches the packet at 2 * kSecond. If none
        // matches, the count check below fails before from is indexed.
        auto from = std::find_if(probed.begin(), probed.end(), [&](const ProbePacket& p) {
            return p.time == samples[0].start + 2 * kSecond;
        });
        ASSERT_EQ(size_t(probed.end() - from), samples.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].bytes, samples[i].data);
            EXPECT_EQ(Md5(samples[i].data), from[ptrdiff_t(i)].hash);
            // The callback's time is compared with the packet's time in the file, not with the
            // time since the seek: a packet at 2 * kSecond is expected as 2.0.
            EXPECT_DOUBLE_EQ(calls[i].time, double(from[ptrdiff_t(i)].time) / kSecond);
        }
        EXPECT_GT(recorder.References(), 1); // held while set
    }
    EXPECT_EQ(recorder.References(), 1); // let go with the filter
}

TEST(SampleGrabber, SampleCallbackGetsTheSampleItself) {
    // Declared before the chain, so it is destroyed after it and the grabber's pointer stays valid
    // throughout.
    Recorder recorder;
    Chain chain(Fixtures::Get().splitWav, CLSID_SampleGrabber);
    ASSERT_EQ(GrabberOf(chain)->SetCallback(&recorder, 0), S_OK);
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForEndOfStream());
    const auto samples = chain.Sink().Samples();
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), samples.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].bytes, samples[i].data);
        // Mode 0 passes an IMediaSample, so the sample's own start time can be checked as well as
        // its bytes.
        EXPECT_EQ(calls[i].start, samples[i].start);
    }
    EXPECT_EQ(GrabberOf(chain)->SetCallback(&recorder, 2), E_INVALIDARG);
}

// SetMediaType decides what the input takes; GetConnectedMediaType tells what it took.
TEST(SampleGrabber, AcceptsOnlyTheTypeAskedFor) {
    const auto& f = Fixtures::Get();
    // GUID_NULL serves as a wildcard. The first row accepts anything, the second names what the
    // source offers, the third differs in subtype alone, and the fourth is refused on the major
    // type although its subtype is open.
    const struct {
        GUID major, subtype;
        bool connects;
    } cases[] = {
        {GUID_NULL, GUID_NULL, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_MP4S, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, false},
        {MEDIATYPE_Audio, GUID_NULL, false},
    };
    for (const auto& c : cases) {
        HRESULT hr = E_FAIL;
        // Each case builds a new source and grabber, so no type or connection carries over from
        // the case before.
        auto source = LoadSource(f.channelFile, &hr);
        ASSERT_EQ(hr, S_OK);
        auto grabber = Create(CLSID_SampleGrabber);
        auto control = Query<ISampleGrabber>(grabber.get(), IID_ISampleGrabber);
        AM_MEDIA_TYPE connected{};
        EXPECT_EQ(control->GetConnectedMediaType(&connected), VFW_E_NOT_CONNECTED);
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = c.major;
        wanted.subtype = c.subtype;
        // The wanted type has to be in place before Connect, which is when the grabber judges the
        // offer.
        ASSERT_EQ(control->SetMediaType(&wanted), S_OK);
        auto outs = Pins(source.get(), PINDIR_OUTPUT);
        auto ins = Pins(grabber.get(), PINDIR_INPUT);
        IPin* out = outs.at(0).get();
        IPin* in = ins.at(0).get();
        EXPECT_EQ(SUCCEEDED(out->Connect(in, nullptr)), c.connects);
        if (c.connects) {
            ASSERT_EQ(control->GetConnectedMediaType(&connected), S_OK);
            EXPECT_TRUE(CMediaType(connected) == OfferedType(out));
            // GetConnectedMediaType gives the caller its own format block, which has to be freed
            // here.
            FreeMediaType(connected);
            media_test::DisconnectBoth(out);
        }
    }
}

// One shot: the first sample is kept for GetCurrentBuffer, then the stream ends there.
TEST(SampleGrabber, OneShotKeepsTheFirstSampleAndEndsTheStream) {
    const auto& f = Fixtures::Get();
    Chain chain(f.channelFile, CLSID_SampleGrabber);
    auto grabber = GrabberOf(chain);
    LONG size = 0;
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), E_INVALIDARG); // not buffering
    ASSERT_EQ(grabber->SetBufferSamples(TRUE), S_OK);
    // Buffering is now on but no sample has arrived, which gives a different error from buffering
    // being off.
    EXPECT_EQ(grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
    ASSERT_EQ(grabber->SetOneShot(TRUE), S_OK);
    ASSERT_EQ(chain.Pause(), S_OK);
    ASSERT_TRUE(chain.Sink().WaitForEndOfStream());

    const auto samples = chain.Sink().Samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(Md5(samples[0].data), ProbePackets(f.channelFile).at(0).hash);
    // A null buffer asks for the size alone.
    ASSERT_EQ(grabber->GetCurrentBuffer(&size, nullptr), S_OK);
    ASSERT_EQ(size_t(size), samples[0].data.size());
    // Rounds up to whole LONGs: 10 bytes need (10 + 3) / 4 = 3 of them.
    std::vector<LONG> kept((size_t(size) + 3) / 4);
    // One byte too few must be refused. A separate variable keeps size intact for the call that
    // should succeed.
    LONG small = size - 1;
    EXPECT_EQ(grabber->GetCurrentBuffer(&small, kept.data()), E_OUTOFMEMORY);
    ASSERT_EQ(grabber->GetCurrentBuffer(&size, kept.data()), S_OK);
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(kept.data()),
                                reinterpret_cast<BYTE*>(kept.data()) + size),
              samples[0].data);
    IMediaSample* sample = nullptr;
    EXPECT_EQ(grabber->GetCurrentSample(&sample), E_NOTIMPL);
}

} // namespace
