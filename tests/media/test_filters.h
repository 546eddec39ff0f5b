// Test doubles for the media graph: an upstream filter that delivers given frames, and a
// downstream sink with its own allocator requirements that records what arrives.
#pragma once

#include "platform/media/allocator.h"
#include "platform/media/base_filter.h"
#include "platform/media/com_ptr.h"
#include "platform/media/input_pin.h"
#include "platform/media/media_guids.h"
#include "platform/media/output_pin.h"
#include "platform/media/video_format.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace media_test {

// Owns one reference of a CUnknown-derived object made with MakeRef.
struct ReleaseObject {
    void operator()(CUnknown* object) const { object->NonDelegatingRelease(); }
};
template <typename T> using Ref = std::unique_ptr<T, ReleaseObject>;
template <typename T, typename... Args> Ref<T> MakeRef(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    object->NonDelegatingAddRef();
    return Ref<T>(object);
}

template <typename T> using ComPtr = media::ComPtr<T>;

// An uncompressed video type: FORMAT_VideoInfo, BI_RGB, DIB-sized image.
CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount);
const VIDEOINFOHEADER& VideoInfoOf(const AM_MEDIA_TYPE& type);

// Bytes that differ from pixel to pixel and channel to channel.
std::vector<BYTE> Pattern(size_t bytes, int seed = 0);

struct SampleProps {
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> stop;
    std::optional<std::pair<LONGLONG, LONGLONG>> mediaTime;
    bool sync = true;
    bool discontinuity = false;
    bool preroll = false;
    std::optional<CMediaType> type; // a change of type carried by the sample
};

class TestSource : public CBaseFilter {
public:
    // Offers `types` in order and asks for buffers of `bufferSize` bytes.
    TestSource(std::vector<CMediaType> types, LONG bufferSize);
    ~TestSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CBaseOutputPin* Output();

    // One sample with these bytes (its actual length = bytes.size()) delivered downstream.
    HRESULT Send(const std::vector<BYTE>& bytes, const SampleProps& props = {});

private:
    class Pin;
    CCritSec lock_;
    std::unique_ptr<Pin> pin_;
};

struct Received {
    std::vector<BYTE> data; // the first actual-length bytes
    LONG actualLength = 0;
    LONG size = 0;
    HRESULT timeResult = S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT mediaTimeResult = S_OK;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    bool sync = false;
    bool discontinuity = false;
    bool preroll = false;
};

struct SinkOptions {
    std::function<bool(const CMediaType&)> accept = [](const CMediaType&) { return true; };
    std::vector<CMediaType> proposals;                // offered by the sink's pin, in order
    std::optional<ALLOCATOR_PROPERTIES> requirements; // GetAllocatorRequirements
    LONG grantAtMost = 0;                             // its allocator's cbBuffer cap (0: none)
};

class TestSink : public CBaseFilter {
public:
    explicit TestSink(SinkOptions options = {});
    ~TestSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    CBaseInputPin* Input();

    std::vector<Received> received;
    int endOfStreams = 0;
    int beginFlushes = 0;
    int endFlushes = 0;
    std::vector<std::tuple<REFERENCE_TIME, REFERENCE_TIME, double>> segments;
    IMemAllocator* ownAllocator = nullptr; // the allocator its pin made, if asked

private:
    class Pin;
    friend class Pin;
    SinkOptions options_;
    CCritSec lock_;
    std::unique_ptr<Pin> pin_;
};

// Connects every pin pair in order and pauses the filters downstream first.
HRESULT PauseAll(std::initializer_list<CBaseFilter*> downstreamFirst);
HRESULT StopAll(std::initializer_list<CBaseFilter*> upstreamFirst);

} // namespace media_test

namespace media_test {
// Breaks the connection of `pin` on both sides (what a graph's Disconnect pair does).
void DisconnectBoth(IPin* pin);
} // namespace media_test
