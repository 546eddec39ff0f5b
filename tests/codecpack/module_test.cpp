// The built libquenlo-mpeg4.so as the player reaches it: registered with quenlo-regsvr,
// created by class id, and feeding the rotation filter.
#include "decoder_fixture.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/media/filter_mapper.h"
#include "velmora/velmora_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace codecpack_test;
using namespace media_test;
using codecpack::OutputFormat;

namespace {

// Has to name the same class as CLSID_QuenloMpeg4Decoder: the test looks up under this key what
// the tool registered, and creates the filter by the id.
const std::string kClassKey = "CLSID\\{04FE9017-F873-410E-871E-AB91661A4EF7}";

// Empty flags register the module and "-u" removes it again. The result is the status from
// std::system, so 0 means success; the tool's output is discarded.
int RunRegsvr(const std::string& flags) {
    const std::string command =
        std::string("'") + QUENLO_REGSVR + "' " + flags + " '" + MPEG4_MODULE + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

class ModuleTest : public ::testing::Test {
protected:
    // Set in the environment so that the registry code in this process and the tool started by
    // RunRegsvr, which inherits it, work on the same file.
    void SetUp() override { setenv("QUENLO_REGISTRY", registry_.c_str(), 1); }
    void TearDown() override {
        // By now the test body has released its filters, so a module without live objects can be
        // unloaded here.
        CoFreeUnusedLibraries();
        std::filesystem::remove(registry_);
    }

private:
    // The process id gives each run its own file, so the test begins with nothing registered.
    std::filesystem::path registry_ =
        std::filesystem::temp_directory_path() / ("codecpack-" + std::to_string(getpid()) + ".ini");
};

// Goes through the whole life of a registration: not found, registered, listed, created, decoding,
// removed. Each stage relies on the one before, hence the ASSERT checks at the turning points.
TEST_F(ModuleTest, RegisteredWithTheToolItIsCreatedByClassIdAndDecodes) {
    ComPtr<IBaseFilter> filter;
    // The failure before registration shows that the later success comes from the registry entry
    // and not from a class that was known anyway.
    EXPECT_EQ(CoCreateInstance(CLSID_QuenloMpeg4Decoder, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.put_void()),
              REGDB_E_CLASSNOTREG);

    ASSERT_EQ(RunRegsvr(""), 0);
    EXPECT_EQ(com::registry::GetValue(kClassKey), "Quenlo MPEG-4 Video Decoder");
    const auto path = com::registry::GetValue(kClassKey + "\\InprocServer32");
    ASSERT_TRUE(path);
    // Compares the files and not the spelling of the paths, which may differ.
    EXPECT_TRUE(std::filesystem::equivalent(*path, MPEG4_MODULE));

    const auto filters = media::ListRegisteredFilters();
    // Exactly one entry, since the registry file belongs to this test alone.
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].clsid, CLSID_QuenloMpeg4Decoder);
    EXPECT_EQ(filters[0].merit, MERIT_NORMAL);
    ASSERT_EQ(filters[0].pins.size(), 2u);
    EXPECT_FALSE(filters[0].pins[0].output);
    std::vector<std::pair<GUID, GUID>> inputs;
    for (const GUID& subtype : kMpeg4Subtypes)
        inputs.emplace_back(MEDIATYPE_Video, subtype);
    // Vector equality checks the order as well, so the registered types must follow the sequence
    // of kMpeg4Subtypes.
    EXPECT_EQ(filters[0].pins[0].types, inputs);
    EXPECT_TRUE(filters[0].pins[1].output);
    EXPECT_EQ(filters[0].pins[1].types,
              (std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_RGB32},
                                                  {MEDIATYPE_Video, MEDIASUBTYPE_RGB24},
                                                  {MEDIATYPE_Video, MEDIASUBTYPE_YV12}}));

    ASSERT_EQ(CoCreateInstance(CLSID_QuenloMpeg4Decoder, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IBaseFilter, filter.put_void()),
              S_OK);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QuenloMpeg4Decoder);
    const Elementary s = SynthStream({.width = 176, .height = 144, .seconds = 0.4});
    {
        // The chain has its own scope so that its references to the filter are gone before the
        // filter is released and the class unregistered.
        Chain chain(Mpeg4Type(MEDIASUBTYPE_MP4S, s.width, s.height, s.frameTime, s.vol),
                    OutputFormat::Rgb32, filter.get());
        ASSERT_TRUE(chain.connected());
        for (size_t i = 0; i < s.frames.size(); ++i)
            ASSERT_EQ(chain.SendFrame(s, i), S_OK);
        chain.EndOfStream();
        // One picture for each frame sent. The stamps below then show that they also came out in
        // order.
        ASSERT_EQ(chain.sink().received.size(), s.frames.size());
        for (size_t i = 0; i < s.frames.size(); ++i)
            EXPECT_EQ(StampOf(chain.sink().received[i].data, OutputFormat::Rgb32, 176, 144),
                      int(i));
    }
    // Drops the test's own reference, the last one it holds now that the chain is gone.
    filter.reset();

    ASSERT_EQ(RunRegsvr("-u"), 0);
    EXPECT_FALSE(com::registry::KeyExists(kClassKey));
    EXPECT_TRUE(media::ListRegisteredFilters().empty());
}

// Decoder → rotation filter, in each RGB type it takes, turned by half a turn.
TEST(RotationFilter, TakesTheDecodedFramesInRgb32AndRgb24) {
    // Width 176 gives RGB24 rows of 528 bytes, a multiple of 4 and so without padding. The pixel
    // arithmetic below depends on that.
    const Elementary s = SynthStream({.width = 176, .height = 144, .seconds = 0.4});
    for (const OutputFormat format : {OutputFormat::Rgb32, OutputFormat::Rgb24}) {
        SCOPED_TRACE(int(format));
        // Velmora leaves the decoder's connection type alone when the chain is built.
        auto source =
            MakeRef<TestSource>(std::vector<CMediaType>{Mpeg4Type(MEDIASUBTYPE_MP4S, s.width,
                                                                  s.height, s.frameTime, s.vol)},
                                1 << 20);
        // This decoder is the one linked into the test program, so no registration is needed.
        auto decoder = MakeRef<Mpeg4Decoder>(nullptr, nullptr);
        auto velmora = MakeRef<Velmora>(nullptr, CLSID_Velmora);
        auto sink = MakeRef<TestSink>();
        // Half a turn keeps width and height, so the sizes of the input also hold for the frames
        // the sink gets.
        int32_t mode = 2;
        ASSERT_EQ(velmora->SetRotation(&mode), S_OK);
        ASSERT_EQ(source->Output()->Connect(decoder->GetPin(0), nullptr), S_OK);
        if (format == OutputFormat::Rgb32) {
            // Its first offer: what the player's Connect agrees.
            ASSERT_EQ(decoder->GetPin(1)->Connect(velmora->GetPin(0), nullptr), S_OK);
        } else {
            // Without a proposed type the pins would settle on RGB32, the decoder's first offer,
            // so RGB24 has to be named.
            const CMediaType rgb24 = codecpack::OutputType(format, s.width, s.height, s.frameTime);
            ASSERT_EQ(decoder->GetPin(1)->Connect(velmora->GetPin(0), &rgb24), S_OK);
        }
        // Makes sure that each pass really runs in its own format.
        EXPECT_EQ(velmora->GetPin(0)->CurrentMediaType().subtype, codecpack::SubtypeOf(format));
        ASSERT_EQ(velmora->GetPin(1)->Connect(sink->Input(), nullptr), S_OK);
        // Listed from the sink to the source, so that the receivers are ready before the source;
        // StopAll below takes the opposite order.
        ASSERT_EQ(PauseAll({sink.get(), velmora.get(), decoder.get(), source.get()}), S_OK);
        for (size_t i = 0; i < s.frames.size(); ++i) {
            SampleProps props;
            props.start = REFERENCE_TIME(i) * s.frameTime;
            props.stop = *props.start + s.frameTime;
            ASSERT_EQ(source->Send(s.frames[i].bytes, props), S_OK);
        }
        // The decoder's last frames come out at the end of the stream.
        source->Output()->DeliverEndOfStream();
        ASSERT_EQ(sink->received.size(), s.frames.size());
        // Half a turn is a 180-degree rotation of the rows and pixels: undo it and read.
        const size_t bpp = format == OutputFormat::Rgb32 ? 4 : 3;
        for (size_t i = 0; i < s.frames.size(); ++i) {
            const Bytes& turned = sink->received[i].data;
            const size_t pixels = size_t(s.width) * s.height;
            // The sample may be longer than the picture, but a shorter one would make the copy
            // below read past its end.
            ASSERT_GE(turned.size(), pixels * bpp);
            Bytes upright(pixels * bpp);
            // Reversing the order of all pixels turns the picture by 180 degrees. Of 25344 pixels,
            // number 0 comes from 25343 and number 1 from 25342; the bytes within a pixel keep
            // their order.
            for (size_t p = 0; p < pixels; ++p)
                std::copy_n(turned.begin() + (pixels - 1 - p) * bpp, bpp,
                            upright.begin() + p * bpp);
            EXPECT_EQ(StampOf(upright, format, s.width, s.height), int(i));
            // As delivered the picture must not read, which shows that it was really turned. It is
            // cut to the exact size first, because StampOf also gives -1 for a wrong size and the
            // check would then pass for the wrong reason.
            EXPECT_EQ(StampOf(Bytes(turned.begin(), turned.begin() + pixels * bpp), format, s.width,
                              s.height),
                      -1);
        }
        StopAll({source.get(), decoder.get(), velmora.get(), sink.get()});
        // Connected pins hold references to each other, so each connection is undone to let the
        // filters go before the next pass.
        DisconnectBoth(velmora->GetPin(1));
        DisconnectBoth(velmora->GetPin(0));
        DisconnectBoth(decoder->GetPin(0));
    }
}

} // namespace
