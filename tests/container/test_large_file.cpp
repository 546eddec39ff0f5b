// A recording larger than 4 GiB is read to its last packet: file positions and seeks are
// 64-bit all the way. The packets between the first and the last are holes of a sparse
// file, which read as zero bytes, a valid packet of one empty-stream payload.
#include "player/container/qvr_file.h"
#include "player/container/qvr_packet.h"
#include "player/container/qvr_recording.h"
#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace qvrtest;

namespace {

TEST(QvrLargeFile, ReadsEveryPacketOfARecordingAboveFourGiB) {
    const uint64_t packets = (5ull << 30) / 32768; // 5 GiB of packets
    RecordingOptions options;
    options.settings_room = 64;
    Recording recording = recorder_recording(options);
    Payload first;
    first.key = true;
    first.time = 0;
    first.data.assign(100, 0x11);
    recording.packets = {single_packet(0, 40, first)};
    recording.packets_count = static_cast<int64_t>(packets);
    recording.packet_bytes = static_cast<int64_t>(packets * 32768);
    Payload last = first;
    last.stream = 3;
    last.object = 77;
    last.time = 0x00ABCDEF;
    last.data.assign(100, 0x99);
    const Bytes last_packet = single_packet(0x00ABCDEF, 40, last);

    TempPath path("large.qvr");
    recording.write(path.path);
    const uint64_t header_end = recording.header().size() + 50;
    const uint64_t last_offset = header_end + (packets - 1) * 32768;
    {
        const int fd = ::open(path.path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(header_end + packets * 32768)), 0);
        ASSERT_EQ(
            pwrite(fd, last_packet.data(), last_packet.size(), static_cast<off_t>(last_offset)),
            static_cast<ssize_t>(last_packet.size()));
        ::close(fd);
    }

    QvrFile* opened = nullptr;
    ASSERT_EQ(qvr_open_recording(path.path.c_str(), &opened), 1);
    QvrFile* file = opened;
    EXPECT_EQ(file->data->object.size, 50 + packets * 32768);

    // The stream seeks straight to the last packet, far beyond 4 GiB.
    uint8_t head[16];
    ASSERT_EQ(file->stream.seek(file->stream.opaque, static_cast<int64_t>(last_offset)), 0);
    ASSERT_EQ(qvr_read_exact(&file->stream, head, 16), 16);
    EXPECT_EQ(std::memcmp(head, last_packet.data(), 16), 0);
    ASSERT_EQ(file->stream.seek(file->stream.opaque, static_cast<int64_t>(header_end)), 0);

    QvrPacket* packet = qvr_packet_create(file, 1);
    uint64_t count = 0;
    int32_t result;
    while ((result = qvr_get_packet(file, packet, nullptr)) > 0) {
        ++count;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, packets);
    EXPECT_EQ(file->position, last_offset + 32768);
    EXPECT_EQ(packet->send_time, 0x00ABCDEFu);
    ASSERT_EQ(packet->payload_count, 1);
    EXPECT_EQ(packet->payloads[0].stream_number, 3);
    EXPECT_EQ(packet->payloads[0].media_object_number, 77u);
    EXPECT_EQ(packet->payloads[0].data[99], 0x99);
    qvr_packet_free(packet);
    close_recording(&opened);
}

} // namespace
