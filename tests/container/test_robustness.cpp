// Truncated and damaged recordings: every outcome is a result code, never a read outside
// a buffer (run under AddressSanitizer).
#include "platform/ui/message_box.h"
#include "player/container/qvr_errors.h"
#include "player/container/qvr_file.h"
#include "player/container/qvr_header.h"
#include "player/container/qvr_mapped_stream.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <unistd.h>

using namespace qvrtest;

namespace {

Recording small_recording() {
    RecordingOptions options;
    options.settings_room = 64; // a short header, so that every one of its bytes is cut
    Recording recording = recorder_recording(options);
    uint32_t time = 0;
    for (uint8_t i = 0; i < 4; ++i, time += 40) {
        Payload audio;
        audio.stream = 1;
        audio.object = i;
        audio.time = time;
        audio.data.assign(258, i);
        Payload start;
        start.stream = 2;
        start.key = i == 0;
        start.object = i;
        start.object_size = 40000;
        start.time = time;
        start.data.assign(32768 - 11 - 17 - 275 - 17, 0x10 + i);
        recording.packets.push_back(multi_packet(time, 40, {audio, start}));
        Payload rest = start;
        rest.offset = static_cast<uint32_t>(start.data.size());
        rest.data.assign(40000 - start.data.size(), 0x20 + i);
        recording.packets.push_back(single_packet(time, 40, rest));
    }
    return recording;
}

uint64_t g_walked = 0; // packets the last walk read

// Opens and walks every packet; the result of the first failure, or 1.
int32_t walk(const std::string& path) {
    g_walked = 0;
    QvrFile* opened = nullptr;
    int32_t result = qvr_open_recording(path.c_str(), &opened);
    if (result >= 0) {
        QvrFile* file = opened;
        QvrPacket* packet = qvr_packet_create(file, 1);
        while ((result = qvr_get_packet(file, packet, nullptr)) > 0) {
            ++g_walked;
            for (uint16_t i = 0; i < packet->payload_count; ++i) {
                const QvrPayload& payload = packet->payloads[i];
                EXPECT_GE(payload.data, packet->data);
                EXPECT_LE(payload.data + payload.datalen, packet->data + packet->data_size);
            }
        }
        qvr_packet_free(packet);
        if (result == 0) {
            result = 1;
        }
    }
    close_recording(&opened);
    return result;
}

class QvrRobustness : public testing::Test {
protected:
    void SetUp() override {
        previous_ = ui::SetMessageBoxHandler(
            [](HWND, const std::string&, const std::string&, unsigned) { return IDOK; });
    }
    void TearDown() override { ui::SetMessageBoxHandler(previous_); }
    ui::MessageBoxHandler previous_;
};

TEST_F(QvrRobustness, EveryTruncationOfTheHeaderGivesAnErrorAndOfThePacketsAShorterWalk) {
    const Bytes bytes = small_recording().bytes();
    TempPath path("truncated.qvr");
    {
        FILE* out = std::fopen(path.path.c_str(), "wb");
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(walk(path.path), 1);
    const size_t header_end = bytes.size() - 8 * 32768;
    // Shrink the same file step by step: each byte of the header, then through the packets.
    std::vector<size_t> lengths;
    for (size_t length = bytes.size() - 1; length > header_end; length -= 331) {
        lengths.push_back(length);
    }
    for (size_t length = header_end;; --length) {
        lengths.push_back(length);
        if (length == 0) {
            break;
        }
    }
    for (size_t length : lengths) {
        ASSERT_EQ(truncate(path.path.c_str(), static_cast<off_t>(length)), 0);
        const int32_t result = walk(path.path);
        if (length < header_end) {
            EXPECT_LT(result, 0) << "length " << length;
        } else {
            // Cut inside the packets: read up to the last whole one.
            EXPECT_EQ(result, 1) << "length " << length;
            EXPECT_EQ(g_walked, (length - header_end) / 32768) << "length " << length;
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(QvrRobustness, DamagedBytesNeverBreakTheReader) {
    const Bytes original = small_recording().bytes();
    const size_t header_end = original.size() - 8 * 32768;
    TempPath path("damaged.qvr");
    std::mt19937 random(20240611);
    testing::internal::CaptureStdout();
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes bytes = original;
        const int damage = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < damage; ++i) {
            // Mostly the header and the packet headers, where the sizes are.
            size_t at;
            switch (random() % 3) {
            case 0:
                at = random() % header_end;
                break;
            case 1:
                at = header_end + (random() % 8) * 32768 + random() % 48;
                break;
            default:
                at = random() % bytes.size();
            }
            bytes[at] = random() % 4 == 0 ? 0xFF : static_cast<uint8_t>(random());
        }
        FILE* out = std::fopen(path.path.c_str(), "wb");
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
        failures += walk(path.path) < 0 ? 1 : 0;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(failures, 0);
}

TEST_F(QvrRobustness, DamagedPacketsInContinuationMode) {
    // Every packet is read as a continuation of a 60000-byte object, as the extraction
    // does while it collects; damaged packet bytes still never leave the buffer.
    const Bytes original = small_recording().bytes();
    const size_t header_end = original.size() - 8 * 32768;
    std::mt19937 random(7);
    QvrContinuation saved{0x82, 1, 8, 60000, 0, 0};
    for (int round = 0; round < 300; ++round) {
        MemoryStream memory;
        memory.bytes.assign(original.begin() + header_end, original.end());
        for (int i = 0; i < 6; ++i) {
            memory.bytes[(random() % 8) * 32768 + random() % 64] = static_cast<uint8_t>(random());
        }
        const uint32_t low = static_cast<uint8_t>(random());
        saved.collected = low | static_cast<uint32_t>(static_cast<uint8_t>(random())) << 8;
        QvrFile* file = new QvrFile{};
        file->stream = memory.stream();
        file->packet_size = 32768;
        file->data_packets_count = 8;
        QvrPacket* packet = qvr_packet_create(file, 1);
        while (qvr_get_packet(file, packet, &saved) > 0) {
            for (uint16_t i = 0; i < packet->payload_count; ++i) {
                const QvrPayload& payload = packet->payloads[i];
                ASSERT_LE(payload.data + payload.datalen, packet->data + 32768);
            }
        }
        qvr_packet_free(packet);
        qvr_file_close(file);
    }
}

// Reading several packets per read() gives every packet the bytes and fields that reading
// it alone gives, across moves back and forth, small reads between packets and switches
// to the map and back.
TEST_F(QvrRobustness, ReadingAheadGivesWhatReadingEachPacketGives) {
    Recording recording = recorder_recording();
    constexpr uint32_t kPackets = 20; // more than one read ahead holds
    for (uint32_t i = 0; i < kPackets; ++i) {
        Payload payload;
        payload.object = static_cast<uint8_t>(i);
        payload.key = i % 5 == 0;
        payload.time = 40 * i;
        payload.data.assign(5000 + 997 * i, static_cast<uint8_t>(i + 1));
        recording.packets.push_back(single_packet(40 * i, 40, payload));
    }
    TempPath path("read-ahead.qvr");
    recording.write(path.path);
    // Each packet, read ahead here and on a thread of its own, against the plain read.
    QvrFile* files[3] = {};
    QvrPacket* packets[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(qvr_open_recording(path.path.c_str(), &files[i]), 1);
        packets[i] = qvr_packet_create(files[i], 1);
    }
    ASSERT_TRUE(qvr_file_read_ahead(files[1], true));
    ASSERT_TRUE(qvr_file_read_ahead(files[2], true));
    ASSERT_TRUE(qvr_file_read_on_thread(files[2], true));
    EXPECT_FALSE(qvr_file_reads_ahead(files[0]));
    EXPECT_TRUE(qvr_file_reads_ahead(files[1]));
    EXPECT_FALSE(qvr_file_reads_on_thread(files[1]));
    EXPECT_TRUE(qvr_file_reads_on_thread(files[2]));
    const uint64_t first = files[0]->data->packets_position;
    auto move_to = [&](uint32_t index) {
        for (QvrFile* file : files) {
            const uint64_t at = first + uint64_t{index} * file->packet_size;
            ASSERT_EQ(file->stream.seek(file->stream.opaque, static_cast<int64_t>(at)), 0);
            file->position = at;
            file->packets_read = index;
        }
    };
    auto read_both = [&](uint32_t count) {
        for (uint32_t n = 0; n < count; ++n) {
            const int32_t plain = qvr_get_packet(files[0], packets[0], nullptr);
            for (int i = 1; i < 3; ++i) {
                SCOPED_TRACE(i);
                ASSERT_EQ(qvr_get_packet(files[i], packets[i], nullptr), plain);
                if (plain <= 0) {
                    continue;
                }
                ASSERT_EQ(std::memcmp(packets[0]->data, packets[i]->data, 32768), 0);
                ASSERT_EQ(packets[0]->payload_count, packets[i]->payload_count);
                EXPECT_EQ(packets[0]->send_time, packets[i]->send_time);
                EXPECT_EQ(packets[0]->payloads[0].datalen, packets[i]->payloads[0].datalen);
                EXPECT_EQ(packets[0]->payloads[0].data - packets[0]->data,
                          packets[i]->payloads[0].data - packets[i]->data);
            }
            if (plain <= 0) {
                return;
            }
        }
    };
    read_both(3);
    move_to(17);
    read_both(2);
    move_to(9);
    for (QvrFile* file : files) { // a small read inside what was read ahead
        uint32_t time = 0;
        ASSERT_EQ(qvr_read_send_time(file, &time), 0);
        EXPECT_EQ(time, 9u * 40);
    }
    move_to(9);
    read_both(2);
    for (int i = 1; i < 3; ++i) {
        ASSERT_TRUE(qvr_file_use_map(files[i], true));
    }
    read_both(2);
    for (int i = 1; i < 3; ++i) {
        ASSERT_TRUE(qvr_file_use_map(files[i], false));
    }
    move_to(1);
    read_both(kPackets); // to the end, then 0 on both
    EXPECT_EQ(files[1]->packets_read, kPackets);
    EXPECT_EQ(files[2]->packets_read, kPackets);
    for (int i = 0; i < 3; ++i) {
        qvr_packet_free(packets[i]);
        close_recording(&files[i]);
    }
}

// What read() brought in of the file: a walk from the start reaches the file's end, the
// bytes read through the map are not read(), and a read past a gap leaves the reach from
// the start where the gap begins.
TEST_F(QvrRobustness, TheReadCountSaysHowFarTheReadsReachFromTheStart) {
    const Bytes bytes = small_recording().bytes();
    TempPath path("counted.qvr");
    FILE* out = std::fopen(path.path.c_str(), "wb");
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        QvrFile* file = nullptr;
        ASSERT_EQ(qvr_open_recording(path.path.c_str(), &file), 1);
        const uint64_t first = file->data->packets_position;
        EXPECT_EQ(qvr_stream_read_count(&file->stream).from_start, first); // no packet yet
        ASSERT_TRUE(qvr_file_read_ahead(file, ahead));
        QvrPacket* packet = qvr_packet_create(file, 1);
        ASSERT_TRUE(qvr_file_use_map(file, true));
        ASSERT_GT(qvr_get_packet(file, packet, nullptr), 0);
        const QvrReadCount mapped = qvr_stream_read_count(&file->stream);
        EXPECT_EQ(mapped.from_start, first);
        ASSERT_TRUE(qvr_file_use_map(file, false));
        int32_t result = 0;
        while ((result = qvr_get_packet(file, packet, nullptr)) > 0) {
        }
        EXPECT_EQ(result, 0);
        const QvrReadCount walked = qvr_stream_read_count(&file->stream);
        EXPECT_EQ(walked.from_start, first) << "the first packet came through the map";
        EXPECT_EQ(walked.bytes - mapped.bytes, bytes.size() - first - 32768);
        qvr_packet_free(packet);
        close_recording(&file);

        ASSERT_EQ(qvr_open_recording(path.path.c_str(), &file), 1);
        ASSERT_TRUE(qvr_file_read_ahead(file, ahead));
        packet = qvr_packet_create(file, 1);
        while ((result = qvr_get_packet(file, packet, nullptr)) > 0) {
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(qvr_stream_read_count(&file->stream).from_start, bytes.size());
        qvr_packet_free(packet);
        close_recording(&file);
    }
}

// A file cut short between two packets: the next packet is an end of file, read through
// the map or with read(), and the process lives on. Reading ahead, the packets already
// read ahead still come, and the file's check once the walk is done tells the loss.
TEST_F(QvrRobustness, AFileThatShrinksWhileItIsReadGivesAnError) {
    const Bytes bytes = small_recording().bytes();
    const size_t header_end = bytes.size() - 8 * 32768;
    TempPath path("shrinking.qvr");
    enum class Way { map, read, read_ahead, read_on_thread };
    for (const Way way : {Way::map, Way::read, Way::read_ahead, Way::read_on_thread}) {
        SCOPED_TRACE(static_cast<int>(way));
        FILE* out = std::fopen(path.path.c_str(), "wb");
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
        QvrFile* opened = nullptr;
        ASSERT_EQ(qvr_open_recording(path.path.c_str(), &opened), 1);
        QvrFile* file = opened;
        ASSERT_TRUE(qvr_file_use_map(file, way == Way::map));
        ASSERT_TRUE(qvr_file_read_ahead(file, way >= Way::read_ahead));
        ASSERT_TRUE(qvr_file_read_on_thread(file, way == Way::read_on_thread));
        QvrPacket* packet = qvr_packet_create(file, 1);
        ASSERT_GT(qvr_get_packet(file, packet, nullptr), 0);
        ASSERT_GT(qvr_get_packet(file, packet, nullptr), 0);
        ASSERT_EQ(truncate(path.path.c_str(), static_cast<off_t>(header_end + 32768 + 100)), 0);
        if (way >= Way::read_ahead) {
            int32_t result = 0;
            while ((result = qvr_get_packet(file, packet, nullptr)) > 0) {
            }
            EXPECT_LE(result, 0);
            EXPECT_EQ(qvr_stream_status(&file->stream, true), QVR_ERROR_EOF);
        } else {
            EXPECT_EQ(qvr_get_packet(file, packet, nullptr), QVR_ERROR_EOF);
        }
        qvr_packet_free(packet);
        close_recording(&opened);
    }
}

} // namespace
