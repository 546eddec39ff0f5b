// Data packets: the packet header, error correction, payload layouts, presentation
// times, compressed payloads, the packet count and the continuation of split objects.
#include "player/container/qvr_errors.h"
#include "player/container/qvr_file.h"
#include "player/container/qvr_packet.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qvrtest;

namespace {

// A bare file object over in-memory packets.
class Packets {
public:
    // Lays the packets end to end in memory and describes them as the opener would. A count of -1
    // means as many as were given; another value lets a test declare fewer than the memory holds.
    explicit Packets(std::vector<Bytes> packets, uint64_t preroll = 0, int64_t count = -1) {
        for (const Bytes& p : packets) {
            memory_.bytes.insert(memory_.bytes.end(), p.begin(), p.end());
        }
        // Value-initialised so that every field not set here is zero. The destructor hands it to
        // qvr_file_close.
        file_ = new QvrFile{};
        file_->stream = memory_.stream();
        file_->packet_size = 32768;
        file_->preroll = preroll;
        file_->data_packets_count = count >= 0 ? count : packets.size();
        // Comes after packet_size is set, because the packet's data buffer is sized from it.
        packet_ = qvr_packet_create(file_, 1);
    }
    ~Packets() {
        // Packet first, then file; memory_ is a member and so outlives both, which the stream into
        // it needs.
        qvr_packet_free(packet_);
        qvr_file_close(file_);
    }
    // Returns the packet size after a read, 0 when the declared packets are used up and a
    // QVR_ERROR_ code on failure. The payloads of the previous packet are replaced.
    int32_t next(const QvrContinuation* continuation = nullptr) {
        return qvr_get_packet(file_, packet_, continuation);
    }
    QvrFile* file() { return file_; }
    QvrPacket* packet() { return packet_; }
    const QvrPayload& payload(int i) { return packet_->payloads[i]; }
    MemoryStream& memory() { return memory_; }

private:
    MemoryStream memory_;
    QvrFile* file_ = nullptr;
    QvrPacket* packet_ = nullptr;
};

Bytes filled(size_t size, uint8_t value) {
    return Bytes(size, value);
}

// An object_size of 0 stands for an object that is wholly in this payload: 300 bytes of data then
// give a media object size of 300. A piece of a larger object needs the full size, such as 50000
// for 500 bytes.
Payload make(uint8_t stream, bool key, uint8_t object, uint32_t offset, uint32_t object_size,
             uint32_t time, Bytes data) {
    Payload p;
    p.stream = stream;
    p.key = key;
    p.object = object;
    p.offset = offset;
    p.object_size = object_size;
    p.time = time;
    p.data = std::move(data);
    return p;
}

// For tests that need only the result code; the packet and its buffers are gone when it returns.
int32_t parse_one(const Bytes& packet, uint64_t preroll = 0) {
    Packets packets({packet}, preroll);
    return packets.next();
}

// Three payloads behind an 11-byte packet header. Each has a 17-byte header: stream, object
// number, 32-bit offset, replicated length, 8 replicated bytes and a 16-bit data length.
TEST(QvrPacket, MultiplePayloadsOfTheRecorder) {
    const Bytes bytes = multi_packet(990, 40,
                                     {make(1, false, 3, 0, 0, 1000, filled(300, 0x11)),
                                      make(2, true, 5, 0, 0, 1040, filled(1000, 0x22)),
                                      make(3, false, 7, 0, 50000, 1080, filled(500, 0x33))});
    Packets packets({bytes}, 1000);
    ASSERT_EQ(packets.next(), 32768);
    const QvrPacket* p = packets.packet();
    EXPECT_EQ(p->ec_length, 0);
    EXPECT_EQ(p->ec_data, nullptr);
    EXPECT_EQ(p->length, 32768u);
    EXPECT_EQ(p->send_time, 990u);
    EXPECT_EQ(p->duration, 40);
    EXPECT_EQ(p->length_type_flags, 0x11);
    // 32768 - 11 - (51 + 1800) = 30906 bytes of padding. The payload area checked below is not
    // shortened by it and reaches to the end of the packet.
    EXPECT_EQ(p->padding_length, 32768u - 11 - (17 * 3 + 1800));
    EXPECT_EQ(p->payload_data - p->data, 11);
    EXPECT_EQ(p->payload_data_len, 32768u - 11);
    ASSERT_EQ(p->payload_count, 3);

    struct Expected {
        uint8_t stream, key;
        uint32_t object, size, pts, datalen;
        ptrdiff_t header;
        uint8_t fill;
    };
    // The preroll of 1000 turns the times 1000, 1040 and 1080 into 0, 40 and 80. Headers start at
    // 11, 11 + 17 + 300 = 328 and 11 + 34 + 1300 = 1345.
    const Expected expected[] = {{1, 0, 3, 300, 0, 300, 11, 0x11},
                                 {2, 1, 5, 1000, 40, 1000, 11 + 17 + 300, 0x22},
                                 {3, 0, 7, 50000, 80, 500, 11 + 34 + 1300, 0x33}};
    for (int i = 0; i < 3; ++i) {
        const QvrPayload& payload = packets.payload(i);
        const Expected& e = expected[i];
        EXPECT_EQ(payload.stream_number, e.stream) << i;
        EXPECT_EQ(payload.key_frame, e.key) << i;
        EXPECT_EQ(payload.media_object_number, e.object) << i;
        EXPECT_EQ(payload.media_object_offset, 0u) << i;
        EXPECT_EQ(payload.media_object_size, e.size) << i;
        EXPECT_EQ(payload.replicated_length, 8u) << i;
        EXPECT_EQ(payload.pts, e.pts) << i;
        EXPECT_EQ(payload.datalen, e.datalen) << i;
        EXPECT_EQ(payload.header - p->data, e.header) << i;
        // Replicated data follows the 7 bytes of stream, object number, offset and length, and the
        // payload data starts after 8 replicated bytes and the 2-byte data length.
        EXPECT_EQ(payload.replicated, payload.header + 7) << i;
        EXPECT_EQ(payload.data, payload.header + 17) << i;
        EXPECT_EQ(payload.data[0], e.fill) << i;
        EXPECT_EQ(payload.data[e.datalen - 1], e.fill) << i;
    }
    // The position counts whole packets, padding included.
    EXPECT_EQ(packets.file()->position, 32768u);
    EXPECT_EQ(packets.file()->packets_read, 1u);
}

// A single payload has no length field of its own: its size is what the padding leaves, here 9000
// bytes.
TEST(QvrPacket, SinglePayloadTakesTheRestOfTheArea) {
    const Bytes bytes =
        single_packet(500, 33, make(4, true, 200, 16000, 40000, 520, filled(9000, 7)));
    Packets packets({bytes});
    ASSERT_EQ(packets.next(), 32768);
    ASSERT_EQ(packets.packet()->payload_count, 1);
    const QvrPayload& payload = packets.payload(0);
    EXPECT_EQ(payload.stream_number, 4);
    EXPECT_EQ(payload.key_frame, 1);
    EXPECT_EQ(payload.media_object_number, 200u);
    EXPECT_EQ(payload.media_object_offset, 16000u);
    EXPECT_EQ(payload.media_object_size, 40000u);
    EXPECT_EQ(payload.pts, 520u);
    EXPECT_EQ(payload.datalen, 9000u);
    // 10 + 15 = 25: the packet header lacks the payload flags byte and the payload header lacks
    // its 2-byte length.
    EXPECT_EQ(payload.data - packets.packet()->data, 25);
}

// The top bit of the first byte announces error correction data and the low four bits give its
// length. Only 0x82, two bytes with no other bit set, is accepted; lengths 0 and 1 and the extra
// bits 0x10 and 0x20 are refused.
TEST(QvrPacket, ErrorCorrectionBytes) {
    struct Case {
        uint8_t first;
        int32_t result;
    };
    for (const Case& c : {Case{0x82, 32768}, Case{0x81, QVR_ERROR_INVALID_VALUE},
                          Case{0x92, QVR_ERROR_INVALID_VALUE}, Case{0xA2, QVR_ERROR_INVALID_VALUE},
                          Case{0x80, QVR_ERROR_INVALID_VALUE}}) {
        Bytes bytes = {c.first, 0xEE, 0xEF};
        // Built 3 bytes smaller, so the whole packet is again 32768 bytes.
        const Bytes rest = multi_packet(10, 0, {make(2, true, 1, 0, 0, 10, filled(20, 1))}, 32765);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        Packets packets({bytes});
        ASSERT_EQ(packets.next(), c.result) << int(c.first);
        if (c.result > 0) {
            const QvrPacket* p = packets.packet();
            EXPECT_EQ(p->ec_length, 2);
            EXPECT_EQ(p->ec_data, p->data + 1);
            EXPECT_EQ(p->send_time, 10u);
            // 3 bytes of error correction and 11 of packet header.
            EXPECT_EQ(p->payload_data - p->data, 14);
            EXPECT_EQ(packets.payload(0).datalen, 20u);
        }
    }
}

// A multiple-payload packet with an explicit 16-bit packet length field.
Bytes packet_with_length(uint16_t length, const Bytes& data) {
    Bytes out;
    put8(out, 0x51); // 16-bit packet length, 16-bit padding, multiple payloads
    put8(out, 0x5D);
    put16(out, length);
    // The packet header is 13 bytes here because of the added length field. The padding fills only
    // up to the declared length, not to the full packet size.
    put16(out, static_cast<uint16_t>(length - 13 - 17 - data.size()));
    put32(out, 100);
    put16(out, 0);
    put8(out, 0x81);
    Payload payload = make(2, true, 1, 0, 0, 100, data);
    Bytes one = multi_packet(0, 0, {payload});
    // Takes the finished payload, its 17-byte header and data, from behind the 11-byte header of
    // an ordinary packet.
    out.insert(out.end(), one.begin() + 11, one.begin() + 11 + 17 + data.size());
    out.resize(32768, 0);
    return out;
}

// A declared length of 32000 leaves 768 bytes unused, which are added to the padding: 30970 + 768
// = 31738. The packet then reports the full 32768, and a length above that, 40000, is refused.
TEST(QvrPacket, ShortPacketLengthBecomesPadding) {
    Packets packets({packet_with_length(32000, filled(1000, 9))});
    ASSERT_EQ(packets.next(), 32768);
    const QvrPacket* p = packets.packet();
    EXPECT_EQ(p->length, 32768u);
    EXPECT_EQ(p->padding_length, (32000u - 13 - 1017) + 768);
    ASSERT_EQ(p->payload_count, 1);
    EXPECT_EQ(packets.payload(0).datalen, 1000u);

    EXPECT_EQ(parse_one(packet_with_length(40000, filled(1000, 9))), QVR_ERROR_INVALID_LENGTH);
}

// The low six bits of the byte are the payload count and the top two tell how payload lengths are
// stored. Only 0x80 in the top bits is accepted, and a count of 0 is not: 0x42, 0x03 and 0xC3 fail
// on the top bits, 0x80 on the count.
TEST(QvrPacket, PayloadFlags) {
    const Bytes three = multi_packet(0, 0,
                                     {make(1, false, 1, 0, 0, 0, filled(10, 1)),
                                      make(2, true, 1, 0, 0, 0, filled(10, 2)),
                                      make(3, true, 1, 0, 0, 0, filled(10, 3))});
    ASSERT_EQ(three[10], 0x83);
    Packets packets({three});
    ASSERT_EQ(packets.next(), 32768);
    EXPECT_EQ(packets.packet()->payload_count, 3);
    for (uint8_t flags : {0x42, 0x80, 0x03, 0xC3}) {
        Bytes bytes = three;
        bytes[10] = flags;
        EXPECT_EQ(parse_one(bytes), QVR_ERROR_INVALID_VALUE) << int(flags);
    }
}

// Lengths 0 and 1 have meanings of their own, no replicated data and compressed payloads. From 2
// to 7 the object size and time, 4 bytes each, would not fit.
TEST(QvrPacket, ReplicatedDataShorterThanEightIsRefused) {
    for (uint8_t length : {2, 4, 7}) {
        Bytes bytes = multi_packet(0, 0, {make(2, true, 1, 0, 0, 0, filled(10, 1))});
        // The length byte is 6 bytes into the first payload header, which starts at 11.
        bytes[11 + 6] = length;
        EXPECT_EQ(parse_one(bytes), QVR_ERROR_INVALID_LENGTH) << int(length);
    }
}

// The result stops at 0 when the preroll is larger than the time. The last preroll is 1 in its low
// 32 bits, so a cut to 32 bits would give 4999 instead of 0.
TEST(QvrPacket, PresentationTimeLosesThePreroll) {
    struct Case {
        uint32_t time;
        uint64_t preroll;
        uint32_t pts;
    };
    for (const Case& c : {Case{5000, 3000, 2000}, Case{5000, 6000, 0}, Case{5000, 5000, 0},
                          Case{5000, 0, 5000}, Case{5000, (1ull << 32) + 1, 0}}) {
        Packets packets({single_packet(4000, 0, make(2, true, 1, 0, 0, c.time, filled(5, 1)))},
                        c.preroll);
        ASSERT_EQ(packets.next(), 32768);
        EXPECT_EQ(packets.payload(0).pts, c.pts) << c.time << " " << c.preroll;
    }
}

// A multiple-payload packet with one payload in a layout given by hand: `header` is the
// payload's header from its stream number byte to just before its data.
Bytes hand_packet(uint32_t send_time, uint8_t property_flags, const Bytes& header,
                  const Bytes& data) {
    Bytes out;
    put8(out, 0x11);
    put8(out, property_flags);
    // The padding is computed from the header and data given, so the parser sees an area that ends
    // right after the data.
    put16(out, static_cast<uint16_t>(32768 - 11 - header.size() - data.size()));
    put32(out, send_time);
    put16(out, 0);
    put8(out, 0x81);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    out.resize(32768, 0);
    return out;
}

TEST(QvrPacket, WithoutReplicatedDataThePacketSendTimeIsThePresentationTime) {
    Bytes header = {0x82, 6, 0, 0, 0, 0, 0}; // stream 2 key, object 6, offset 0, no replicated
    // Completes the 9-byte payload header with the data length; it must match the 12 bytes passed
    // as data.
    put16(header, 12);
    Packets packets({hand_packet(7000, 0x5D, header, filled(12, 4))}, 1000);
    ASSERT_EQ(packets.next(), 32768);
    const QvrPayload& payload = packets.payload(0);
    // 7000 - 1000: the preroll is taken off the send time just as it is off a payload time.
    EXPECT_EQ(payload.pts, 6000u);
    EXPECT_EQ(payload.replicated, nullptr);
    EXPECT_EQ(payload.replicated_length, 0u);
    EXPECT_EQ(payload.datalen, 12u);
}

// A replicated length of 1 marks a compressed payload. Its data is a row of runs, each one length
// byte and that many bytes, and each run becomes a payload record although the packet header
// counts only one.
TEST(QvrPacket, CompressedPayloadBecomesOneRecordPerSubPayload) {
    auto compressed = [](const Bytes& runs) {
        Bytes header = {0x02, 9};
        put32(header, 2000);  // first presentation time in the offset field
        header.push_back(1);  // compressed
        header.push_back(40); // time delta
        put16(header, static_cast<uint16_t>(runs.size()));
        return hand_packet(0, 0x5D, header, runs);
    };
    // Runs of 3, 5 and 0 bytes, 4 + 6 + 1 = 11 bytes in all; the empty run still gets a record.
    Bytes runs = {3, 'a', 'b', 'c', 5, 1, 2, 3, 4, 5, 0};
    Packets packets({compressed(runs)}, 500);
    ASSERT_EQ(packets.next(), 32768);
    ASSERT_EQ(packets.packet()->payload_count, 3);
    const uint32_t lengths[] = {3, 5, 0};
    for (int i = 0; i < 3; ++i) {
        const QvrPayload& payload = packets.payload(i);
        EXPECT_EQ(payload.stream_number, 2);
        EXPECT_EQ(payload.media_object_number, 9u);
        EXPECT_EQ(payload.media_object_offset, 0u);
        EXPECT_EQ(payload.replicated_length, 0u);
        // The first time 2000 less the preroll 500 gives 1500, and the delta of 40 is added once
        // per record.
        EXPECT_EQ(payload.pts, 1500u + 40 * i) << i;
        EXPECT_EQ(payload.datalen, lengths[i]) << i;
    }
    EXPECT_EQ(packets.payload(0).data[0], 'a');
    EXPECT_EQ(packets.payload(1).data[4], 5);

    // Runs that do not add up to the payload length.
    EXPECT_EQ(parse_one(compressed({3, 'a', 'b'})), QVR_ERROR_INVALID_LENGTH);

    // More records than the 63 a packet starts with.
    Bytes many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(1);
        many.push_back(static_cast<uint8_t>(i));
    }
    Packets grown({compressed(many)});
    ASSERT_EQ(grown.next(), 32768);
    ASSERT_EQ(grown.packet()->payload_count, 200);
    EXPECT_GE(grown.packet()->payloads_capacity, 200);
    EXPECT_EQ(grown.payload(199).data[0], 199);
    // The delta keeps adding up past the old capacity: 2000 + 199 * 40 = 9960.
    EXPECT_EQ(grown.payload(199).pts, 2000u + 199 * 40);
}

// The count ends the reading, not the end of the data: a third packet lies in memory, but the
// position stays at 2 * 32768 = 65536.
TEST(QvrPacket, StopsAfterTheDeclaredPacketCount) {
    std::vector<Bytes> three;
    for (uint32_t i = 0; i < 3; ++i) {
        three.push_back(single_packet(i * 40, 40, make(2, true, i, 0, 0, i * 40, filled(10, 1))));
    }
    Packets packets(three, 0, 2);
    EXPECT_EQ(packets.next(), 32768);
    EXPECT_EQ(packets.next(), 32768);
    EXPECT_EQ(packets.packet()->send_time, 40u);
    EXPECT_EQ(packets.next(), 0);
    EXPECT_EQ(packets.file()->position, 65536u);
    EXPECT_EQ(packets.file()->packets_read, 2u);

    // An explicit 0 means no packets at all, so even the first read returns 0.
    Packets none(three, 0, 0);
    EXPECT_EQ(none.next(), 0);
}

TEST(QvrPacket, ContinuationTakesTheSavedIdentity) {
    // Packet 1 ends with the first 1000 bytes of a 1500-byte object of stream 3; packet 2
    // begins with the rest under a payload header whose identity fields are zeroed.
    const Payload first = make(3, true, 9, 0, 1500, 2222, filled(1000, 0x44));
    const Bytes one = multi_packet(2200, 20, {make(1, false, 4, 0, 0, 2200, filled(50, 1)), first});
    Bytes two = multi_packet(2240, 20,
                             {make(3, true, 9, 1000, 1500, 2222, filled(500, 0x55)),
                              make(2, false, 12, 0, 0, 2250, filled(70, 0x66))});
    // Wipes the whole 17-byte header, its data length included, so everything expected below, even
    // the 500 bytes of data, has to come from the saved identity.
    std::memset(two.data() + 11, 0, 17);

    // The second packet is given twice, so that the same bytes can be read once more with a bad
    // collected count.
    Packets packets({one, two, two}, 200);
    ASSERT_EQ(packets.next(), 32768);
    const QvrPayload& piece = packets.payload(1);
    ASSERT_EQ(piece.datalen, 1000u);
    // The identity as the first piece's header has it in the file.
    QvrContinuation saved{piece.header[0],
                          piece.header[1],
                          piece.header[6],
                          qvr_get_u32(piece.header + 7),
                          qvr_get_u32(piece.header + 11),
                          1000};

    // 1500 - 1000 collected leaves 500 bytes, which also tells where the next payload header
    // starts: 11 + 17 + 500 = 528.
    ASSERT_EQ(packets.next(&saved), 32768);
    ASSERT_EQ(packets.packet()->payload_count, 2);
    const QvrPayload& rest = packets.payload(0);
    EXPECT_EQ(rest.stream_number, 3);
    EXPECT_EQ(rest.key_frame, 1);
    EXPECT_EQ(rest.media_object_number, 9u);
    EXPECT_EQ(rest.media_object_offset, 1000u);
    EXPECT_EQ(rest.media_object_size, 1500u);
    EXPECT_EQ(rest.replicated_length, 8u);
    // The saved time 2222 is still raw, and the preroll of 200 is taken off when this packet is
    // parsed.
    EXPECT_EQ(rest.pts, 2022u);
    EXPECT_EQ(rest.datalen, 500u);
    EXPECT_EQ(rest.data - packets.packet()->data, 11 + 17);
    EXPECT_EQ(rest.data[0], 0x55);
    const QvrPayload& next = packets.payload(1);
    EXPECT_EQ(next.stream_number, 2);
    EXPECT_EQ(next.media_object_number, 12u);
    EXPECT_EQ(next.datalen, 70u);
    EXPECT_EQ(next.data[0], 0x66);

    // More collected than the object holds.
    saved.collected = 0x0105DC;
    EXPECT_EQ(packets.next(&saved), QVR_ERROR_INVALID_LENGTH);
}

// A single-payload packet keeps the identity in its own header, even when a continuation is passed
// for another stream and object.
TEST(QvrPacket, ContinuationLeavesSinglePayloadPacketsAlone) {
    const Bytes middle = single_packet(100, 0, make(2, false, 3, 32000, 90000, 80, filled(100, 1)));
    Packets packets({middle});
    const QvrContinuation saved{0x85, 1, 8, 0xFFFF, 1, 0};
    ASSERT_EQ(packets.next(&saved), 32768);
    EXPECT_EQ(packets.payload(0).stream_number, 2);
    EXPECT_EQ(packets.payload(0).media_object_offset, 32000u);
    EXPECT_EQ(packets.payload(0).media_object_size, 90000u);
}

TEST(QvrPacket, LengthsBeyondThePacketAreRefused) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> corrupt;
    };
    // The first case sets the length field 15 bytes into the first payload header. The last leaves
    // just 3 bytes of the area for the second payload's 17-byte header.
    const Case cases[] = {
        {"payload length beyond the area", [](Bytes& b) { set16(b, 11 + 15, 40000); }},
        {"padding beyond the packet", [](Bytes& b) { set16(b, 2, 32767); }},
        {"second payload header cut by padding",
         [](Bytes& b) { set16(b, 2, 32768 - 11 - 17 - 10 - 3); }},
    };
    for (const Case& c : cases) {
        Bytes bytes = multi_packet(
            0, 0,
            {make(2, true, 1, 0, 0, 0, filled(10, 1)), make(3, true, 1, 0, 0, 0, filled(10, 1))});
        c.corrupt(bytes);
        EXPECT_EQ(parse_one(bytes), QVR_ERROR_INVALID_LENGTH) << c.name;
    }
}

TEST(QvrPacket, ShortOrFailingReads) {
    Bytes packet = single_packet(0, 0, make(2, true, 1, 0, 0, 0, filled(10, 1)));
    // Declares one packet but holds 30000 of its 32768 bytes, so the read starts and then meets
    // the end.
    Packets truncated({Bytes(packet.begin(), packet.begin() + 30000)}, 0, 1);
    EXPECT_EQ(truncated.next(), QVR_ERROR_EOF);

    Packets failing({packet});
    // A stream that reports an error must give its own code, distinct from running out of data.
    failing.memory().fail_at = 100;
    EXPECT_EQ(failing.next(), QVR_ERROR_READ_FAILED);

    Packets missing({packet});
    EXPECT_EQ(qvr_get_packet(nullptr, missing.packet(), nullptr), QVR_ERROR_INTERNAL);
    EXPECT_EQ(qvr_get_packet(missing.file(), nullptr, nullptr), QVR_ERROR_INTERNAL);
    // Changed after the packet buffers were made, so the read itself has to check the size.
    missing.file()->packet_size = 0;
    EXPECT_EQ(missing.next(), QVR_ERROR_INVALID_LENGTH);
}

// A packet is created with or without its buffers, and a reset either clears them for reuse or
// releases them, according to the second argument. In both bufferless states the pointers are
// null.
TEST(QvrPacket, CreateResetAndBuffersMadeOnDemand) {
    QvrFile file{};
    file.packet_size = 32768;
    QvrPacket* packet = qvr_packet_create(&file, 1);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->data_size, 32768u);
    EXPECT_EQ(packet->payloads_capacity, 63);
    EXPECT_EQ(packet->data[32767], 0);

    packet->send_time = 5;
    packet->payload_count = 2;
    packet->data[100] = 9;
    packet->payloads[3].datalen = 7;
    // Deliberately false: the buffer still has 63 records, and the reset must bring the capacity
    // back to that.
    packet->payloads_capacity = 10;
    qvr_packet_reset(packet, 0);
    EXPECT_EQ(packet->send_time, 0u);
    EXPECT_EQ(packet->payload_count, 0);
    EXPECT_EQ(packet->data[100], 0);
    EXPECT_EQ(packet->payloads[3].datalen, 0u);
    EXPECT_EQ(packet->payloads_capacity, 63);

    qvr_packet_reset(packet, 1);
    EXPECT_EQ(packet->data, nullptr);
    EXPECT_EQ(packet->payloads, nullptr);
    qvr_packet_free(packet);

    // A packet made without buffers gets them on its first read.
    Packets source({single_packet(77, 0, make(2, true, 1, 0, 0, 77, filled(10, 1)))});
    // Made without buffers; qvr_get_packet allocates them before it reads.
    QvrPacket* bare = qvr_packet_create(source.file(), 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->data, nullptr);
    EXPECT_EQ(qvr_get_packet(source.file(), bare, nullptr), 32768);
    EXPECT_EQ(bare->send_time, 77u);
    EXPECT_EQ(bare->payloads[0].datalen, 10u);
    qvr_packet_free(bare);
}

} // namespace
