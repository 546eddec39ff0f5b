// Field readers, GUIDs, the object header and exact reads.
#include "player/container/qvr_errors.h"
#include "player/container/qvr_guids.h"
#include "player/container/qvr_primitives.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qvrtest;

namespace {

// Checks the low-level readers of the container against bytes and numbers written out by hand:
// little-endian fields, GUID decoding, classification and writing, the object header parser, the
// exact read loop and the error names. parse() turns the printed form of a GUID into the struct,
// so that the table of known GUIDs does not depend on the byte-order code under test. The tests
// share no state; those that read through a stream build their own MemoryStream, which has to
// outlive the QvrIoStream taken from it.
QvrGuid parse(const char* text) {
    unsigned d1, d2, d3, b[8];
    EXPECT_EQ(std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0],
                          &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]),
              11);
    QvrGuid guid{d1, static_cast<uint16_t>(d2), static_cast<uint16_t>(d3), {}};
    for (int i = 0; i < 8; ++i) {
        guid.data4[i] = static_cast<uint8_t>(b[i]);
    }
    return guid;
}

// Rising byte values make a swapped order visible: 0x01, 0x02 must give 0x0201, that is 1 + 2 *
// 256 = 513. The last byte, 0x88, has its high bit set, so the 64-bit read is also checked in bit
// 63.
TEST(QvrFields, LittleEndianReads) {
    const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(qvr_get_u16(bytes), 0x0201);
    EXPECT_EQ(qvr_get_u32(bytes), 0x04030201u);
    EXPECT_EQ(qvr_get_u64(bytes), 0x8807060504030201ull);
}

TEST(QvrGuids, EveryKnownGuidHasItsTypeCode) {
    // One GUID in printed form with the code that qvr_guid_type must give for it. Two GUIDs that
    // differ only in the last digit of data1 share QVR_GUID_INDEX, so the code alone does not tell
    // which of them was read.
    struct Case {
        const char* text;
        int32_t type;
    };
    const Case cases[] = {
        {"75B22630-668E-11CF-A6D9-00AA0062CE6C", QVR_GUID_HEADER},
        {"75B22636-668E-11CF-A6D9-00AA0062CE6C", QVR_GUID_DATA},
        {"33000890-E5B1-11CF-89F4-00A0C90349CB", QVR_GUID_INDEX},
        {"33000891-E5B1-11CF-89F4-00A0C90349CB", QVR_GUID_INDEX},
        {"8CABDCA1-A947-11CF-8EE4-00C00C205365", QVR_GUID_FILE_PROPERTIES},
        {"B7DC0791-A9B7-11CF-8EE6-00C00C205365", QVR_GUID_STREAM_PROPERTIES},
        {"75B22633-668E-11CF-A6D9-00AA0062CE6C", QVR_GUID_CONTENT_DESCRIPTION},
        {"5FBF03B5-A92E-11CF-8EE3-00C00C205365", QVR_GUID_HEADER_EXTENSION},
        {"F487CD01-A951-11CF-8EE6-00C00C205365", QVR_GUID_MARKER},
        {"86D15240-311D-11D0-A3A4-00A0C90348F6", QVR_GUID_CODEC_LIST},
        {"7BF875CE-468D-11D1-8D82-006097C9A2B2", QVR_GUID_STREAM_BITRATE_PROPERTIES},
        {"1806D474-CADF-4509-A4BA-9AABCB96AAE8", QVR_GUID_PADDING},
        {"D2D0A440-E307-11D2-97F0-00A0C95EA850", QVR_GUID_EXTENDED_CONTENT_DESCRIPTION},
        {"C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA", QVR_GUID_METADATA},
        {"7C4346A9-EFE0-4BFC-B229-393EDE415C85", QVR_GUID_LANGUAGE_LIST},
        {"14E6A5CB-C672-4332-8399-A96952065B5A", QVR_GUID_EXTENDED_STREAM_PROPERTIES},
        {"A08649CF-4775-4670-8A16-6E35357566CD", QVR_GUID_ADVANCED_MUTUAL_EXCLUSION},
        {"D4FED15B-88D3-454F-81F0-ED5C45999E24", QVR_GUID_STREAM_PRIORITIZATION},
        {"F8699E40-5B4D-11CF-A8FD-00805F5C442B", QVR_GUID_STREAM_TYPE_AUDIO},
        {"BC19EFC0-5B4D-11CF-A8FD-00805F5C442B", QVR_GUID_STREAM_TYPE_VIDEO},
        {"59DACFC0-59E6-11D0-A3AC-00A0C90348F6", QVR_GUID_STREAM_TYPE_COMMAND},
        {"3AFB65E2-47EF-40F2-AC2C-70A90D71D343", QVR_GUID_STREAM_TYPE_BINARY},
        {"31178C9D-03E1-4528-B582-3DF9DB22F503", QVR_GUID_STREAM_TYPE_BINARY_AUDIO},
        // Unknown: data4 differs in its last byte only; and the index file id, written only.
        {"75B22630-668E-11CF-A6D9-00AA0062CE6D", QVR_GUID_UNKNOWN},
        {"E6A9E968-EC23-4DCC-859F-071CADD88DF1", QVR_GUID_UNKNOWN},
    };
    for (const Case& c : cases) {
        const QvrGuid guid = parse(c.text);
        EXPECT_EQ(qvr_guid_type(&guid), c.type) << c.text;
        // qvr_guid_stream_type must give 0 for a GUID that names an object or is unknown, and the
        // plain type code for a stream type. The comparison relies on the stream type codes being
        // numbered from QVR_GUID_STREAM_TYPE_AUDIO upwards, above the other codes in the table.
        const int32_t stream_type = c.type >= QVR_GUID_STREAM_TYPE_AUDIO ? c.type : 0;
        EXPECT_EQ(qvr_guid_stream_type(&guid), stream_type) << c.text;
    }
}

TEST(QvrGuids, ReadFromFileOrderAndCompared) {
    // ASF_Header_Object as stored in a file.
    const uint8_t bytes[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    QvrGuid guid;
    // The first three fields are little-endian in the file, so 30 26 B2 75 becomes 0x75B22630,
    // while the eight bytes of data4 keep their file order.
    qvr_get_guid(bytes, &guid);
    EXPECT_EQ(guid.data1, 0x75B22630u);
    EXPECT_EQ(guid.data2, 0x668E);
    EXPECT_EQ(guid.data3, 0x11CF);
    EXPECT_EQ(guid.data4[0], 0xA6);
    EXPECT_EQ(guid.data4[7], 0x6C);
    EXPECT_EQ(qvr_guid_type(&guid), QVR_GUID_HEADER);

    QvrGuid other = guid;
    EXPECT_EQ(qvr_guid_equal(&guid, &other), 1);
    // Each round starts from a fresh copy and flips one bit in one field, so a comparison that
    // leaves out a field fails for exactly that part. The default case changes a byte in the
    // middle of data4.
    for (int part = 0; part < 4; ++part) {
        other = guid;
        switch (part) {
        case 0:
            other.data1 ^= 1;
            break;
        case 1:
            other.data2 ^= 1;
            break;
        case 2:
            other.data3 ^= 1;
            break;
        default:
            other.data4[3] ^= 1;
        }
        EXPECT_EQ(qvr_guid_equal(&guid, &other), 0) << "part " << part;
    }
}

TEST(QvrGuids, PutGuidWritesIndexGuidsAndFileId) {
    const uint8_t sync_index[16] = {0x91, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                    0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
    uint8_t out[16];
    // The last argument selects between the two index GUIDs: 1 gives first byte 0x91, 0 gives
    // 0x90, and the other 15 bytes are the same.
    qvr_put_guid(out, QVR_PUT_INDEX, 1);
    EXPECT_EQ(std::memcmp(out, sync_index, 16), 0);
    qvr_put_guid(out, QVR_PUT_INDEX, 0);
    EXPECT_EQ(out[0], 0x90);
    EXPECT_EQ(std::memcmp(out + 1, sync_index + 1, 15), 0);

    // The round trip alone would also pass if writer and reader swapped bytes in the same wrong
    // way. The two fixed bytes rule that out: 0x68 is the low byte of data1 and 0x85 the first
    // byte of data4.
    qvr_put_guid(out, QVR_PUT_FILE_ID, 0);
    QvrGuid back;
    qvr_get_guid(out, &back);
    EXPECT_EQ(qvr_guid_equal(&back, &QVR_INDEX_FILE_ID), 1);
    EXPECT_EQ(out[0], 0x68);
    EXPECT_EQ(out[8], 0x85);
}

TEST(QvrObjectHeader, ParsesGuidTypeAndSixtyFourBitSize) {
    Bytes bytes = object(guid_of(QVR_GUID_CODEC_LIST), Bytes(20, 0));
    // The size field follows the 16 GUID bytes. The value needs more than 32 bits, so a truncated
    // read shows, and it is far larger than the buffer: the parser reports the size as stored and
    // leaves checking it to its caller.
    set64(bytes, 16, 0x0000000123456789ull);
    QvrObject o;
    // Filling the struct with 0xAB first gives the null and zero checks below their meaning: a
    // field the parser left alone would still hold the pattern.
    std::memset(&o, 0xAB, sizeof o);
    qvr_parse_object_header(bytes.data(), &o);
    EXPECT_EQ(o.type, QVR_GUID_CODEC_LIST);
    EXPECT_EQ(o.size, 0x0000000123456789ull);
    // full points into the caller's buffer and is no copy, so the bytes must live as long as the
    // object is used.
    EXPECT_EQ(o.full, bytes.data());
    EXPECT_EQ(o.data, nullptr);
    EXPECT_EQ(o.datalen, 0u);
    EXPECT_EQ(o.next, nullptr);
}

TEST(QvrReadExact, CollectsShortReads) {
    MemoryStream memory;
    for (int i = 0; i < 100; ++i) {
        memory.bytes.push_back(static_cast<uint8_t>(i));
    }
    // With a chunk of 1 the 64 bytes have to be gathered over many reads. Byte 63 holding 63 shows
    // that later pieces land behind the earlier ones and not at the start of the buffer.
    memory.chunk = 1;
    const QvrIoStream stream = memory.stream();
    uint8_t buffer[64] = {};
    EXPECT_EQ(qvr_read_exact(&stream, buffer, 64), 64);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[63], 63);
    // Asking for nothing is a success with 0 bytes, not an end of file.
    EXPECT_EQ(qvr_read_exact(&stream, buffer, 0), 0);
}

TEST(QvrReadExact, ReportsEndOfFileReadErrorsAndMissingFunction) {
    MemoryStream memory;
    memory.bytes.assign(10, 7);
    QvrIoStream stream = memory.stream();
    uint8_t buffer[30];
    // Only 10 of the 30 bytes exist. The result is the error and not the count 10, so a caller
    // never has to handle a partly filled buffer as a success.
    EXPECT_EQ(qvr_read_exact(&stream, buffer, 30), QVR_ERROR_EOF);

    MemoryStream failing;
    failing.bytes.assign(100, 7);
    // The failure lies inside the 30 bytes asked for, and must come back as a read failure,
    // distinct from the end of the file above.
    failing.fail_at = 20;
    stream = failing.stream();
    EXPECT_EQ(qvr_read_exact(&stream, buffer, 30), QVR_ERROR_READ_FAILED);

    stream.read = nullptr;
    EXPECT_EQ(qvr_read_exact(&stream, buffer, 30), QVR_ERROR_INTERNAL);
    EXPECT_EQ(qvr_read_exact(nullptr, buffer, 30), QVR_ERROR_INTERNAL);
}

// A name is not always the constant's identifier: -202 gives a plain phrase, and a code without an
// entry gives a fixed text that can be printed as it is.
TEST(QvrErrors, NamesOfCodes) {
    EXPECT_STREQ(qvr_error_name(-9003), "QVR_ERROR_INVALID_PACKET_SIZE");
    EXPECT_STREQ(qvr_error_name(-300), "QVR_ERROR_INVALID_LENGTH");
    EXPECT_STREQ(qvr_error_name(-201), "QVR_ERROR_EOF");
    EXPECT_STREQ(qvr_error_name(-202), "read error");
    EXPECT_STREQ(qvr_error_name(-12345), "unknown error");
}

} // namespace
