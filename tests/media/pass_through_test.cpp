// A transform that passes its frames through has upstream write into the buffers of its
// output's allocator: which samples pass and what arrives downstream stay the same; a
// lent sample that cannot pass after all still goes on, transformed, instead of waiting
// for the buffer it is itself.
#include "test_filters.h"

#include "platform/media/transform_filter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using media_test::MakeRef;
using media_test::Pattern;
using media_test::SampleProps;
using media_test::TestSink;
using media_test::TestSource;

constexpr GUID kPassingClsid{
    0x5D0C2E41, 0x7B3A, 0x4E19, {0x9C, 0x2F, 0x61, 0x0A, 0xB8, 0x44, 0xD3, 0x17}};

// Passes every frame through while `passing`, else copies it; both sides of one type.
class PassingFilter : public CTransformFilter {
public:
    explicit PassingFilter(bool passing)
        : CTransformFilter(L"passing filter", nullptr, kPassingClsid), m_passing(passing) {}

    HRESULT CheckInputType(const CMediaType* in) override {
        return in->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0 || !m_pInput->IsConnected())
            return VFW_S_NO_MORE_ITEMS;
        *type = m_pInput->CurrentMediaType();
        return S_OK;
    }
    HRESULT GetOutputBufferSize(OutputBufferSize* size) override {
        size->bytes = kFrameBytes;
        return S_OK;
    }
    HRESULT PassThrough(IMediaSample*) override { return m_passing ? S_OK : S_FALSE; }
    bool PassesEverySampleThrough() const override { return m_passing; }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        in->GetPointer(&from);
        out->GetPointer(&to);
        std::memcpy(to, from, static_cast<size_t>(in->GetActualDataLength()));
        out->SetActualDataLength(in->GetActualDataLength());
        return S_OK;
    }

    static constexpr LONG kFrameBytes = 8 * 8 * 4;

private:
    bool m_passing;
};

TEST(PassThroughAllocator, UpstreamWritesIntoDownstreamsBuffersOnlyWhereTheyGoOnAsTheyAre) {
    constexpr LONG kFrame = PassingFilter::kFrameBytes, kSinkBuffer = kFrame + 64;
    const CMediaType type = media_test::VideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
    const struct {
        const char* name;
        bool passing;
        LONG sinkBuffers;
        bool carriesType;
        LONG deliveredSize; // the sink's buffer size: written into a lent buffer
    } cases[] = {
        {"passing, enough buffers downstream", true, 3, false, kSinkBuffer},
        {"passing, too few buffers downstream", true, 2, false, kFrame},
        {"passing, a sample with a type change", true, 3, true, kSinkBuffer},
        {"transforming", false, 3, false, kSinkBuffer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MakeRef<TestSource>(std::vector<CMediaType>{type}, kFrame);
        auto filter = MakeRef<PassingFilter>(c.passing);
        media_test::SinkOptions options;
        ALLOCATOR_PROPERTIES wanted{};
        wanted.cBuffers = c.sinkBuffers;
        wanted.cbBuffer = kSinkBuffer;
        wanted.cbAlign = 1;
        options.requirements = wanted;
        auto sink = MakeRef<TestSink>(options);
        ASSERT_EQ(source->Output()->Connect(filter->GetPin(0), &type), S_OK);
        ASSERT_EQ(filter->GetPin(1)->Connect(sink->Input(), &type), S_OK);
        ASSERT_EQ(media_test::PauseAll({sink.get(), filter.get(), source.get()}), S_OK);
        const auto frame = Pattern(static_cast<size_t>(kFrame), 3);
        SampleProps props;
        if (c.carriesType)
            props.type = type;
        for (int n = 0; n < 5; ++n) // more frames than the sink has buffers
            ASSERT_EQ(source->Send(frame, props), S_OK);
        media_test::StopAll({source.get(), filter.get(), sink.get()});
        ASSERT_EQ(sink->received.size(), 5u);
        for (const auto& got : sink->received) {
            EXPECT_EQ(got.size, c.deliveredSize);
            EXPECT_EQ(got.data, frame);
        }
        media_test::DisconnectBoth(source->Output());
        media_test::DisconnectBoth(filter->GetPin(1));
    }
}

} // namespace
