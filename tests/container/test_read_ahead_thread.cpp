#include "player/container/qvr_read_ahead_thread.h"

#include "qvr_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace qvrtest;

namespace {

// Each byte tells its offset apart from its neighbours' and from the same offset in other
// chunks.
uint8_t byte_at(uint64_t offset) {
    return static_cast<uint8_t>(offset * 7 + (offset >> 11));
}

void write_file(const std::string& path, uint64_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i) {
        bytes[i] = byte_at(i);
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
}

// The answer of `at(position, size)`: the count it gave and whether the first bytes (as
// many as were asked and are there) are the file's.
struct Answer {
    int64_t ready;
    bool right;
};

Answer ask(QvrReadAheadThread& ahead, uint64_t position, uint32_t size) {
    const uint8_t* bytes = nullptr;
    const int64_t ready = ahead.at(position, size, &bytes);
    bool right = ready >= 0;
    for (int64_t i = 0; right && i < std::min<int64_t>(ready, size); ++i) {
        right = bytes[i] == byte_at(position + static_cast<uint64_t>(i));
    }
    return {ready, right};
}

class ReadAheadThread : public ::testing::Test {
protected:
    static constexpr uint64_t kSize = 1536 * 1024 + 777; // six chunks and a bit
    void SetUp() override {
        write_file(path_.path, kSize);
        fd_ = open(path_.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        ahead_ = QvrReadAheadThread::start(fd_, &count_);
        ASSERT_NE(ahead_, nullptr);
    }
    void TearDown() override {
        ahead_.reset();
        close(fd_);
    }
    TempPath path_{"read-ahead-thread.bin"};
    int fd_ = -1;
    QvrReadCount count_{};
    std::unique_ptr<QvrReadAheadThread> ahead_;
};

// Packets of every size up to the largest request, from an odd offset to the end: each one
// whole where it straddles the joint of two chunks, the last one cut by the end of the file.
TEST_F(ReadAheadThread, ReadsEveryPacketWholeToTheEndOfTheFile) {
    for (const uint32_t size : {1u, 4096u, 32768u, 50000u, QvrReadAheadThread::kLargestRequest}) {
        SCOPED_TRACE(size);
        uint64_t position = 5003;
        for (; position + size <= kSize; position += size) {
            const Answer answer = ask(*ahead_, position, size);
            ASSERT_GE(answer.ready, size) << position;
            ASSERT_TRUE(answer.right) << position;
        }
        const Answer last = ask(*ahead_, position, size);
        EXPECT_EQ(last.ready, static_cast<int64_t>(kSize - position));
        EXPECT_TRUE(last.right);
    }
    ahead_.reset(); // the counts are final once the thread is stopped
    EXPECT_EQ(count_.from_start, 0u) << "nothing was read from the file's start";
}

// Jumps the thread does not read towards start it afresh where they land.
TEST_F(ReadAheadThread, ServesJumpsBackwardsForwardsAndPastTheEnd) {
    const struct {
        uint64_t position;
        uint32_t size;
        int64_t ready; // at least this many; -1: exactly to the end of the file
    } steps[] = {
        {0, 32768, 32768},
        {32768, 32768, 32768},
        {1200 * 1024, 65536, 65536},
        {10, 100, 100},
        {kSize - 20, 32768, -1},
        {kSize + 5, 100, -1},
        {700 * 1024 + 1, 4096, 4096},
        {700 * 1024 - 9000, 9000, 9000},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position);
        const Answer answer = ask(*ahead_, step.position, step.size);
        if (step.ready < 0) {
            EXPECT_EQ(answer.ready, step.position < kSize ? int64_t(kSize - step.position) : 0);
        } else {
            EXPECT_GE(answer.ready, step.ready);
        }
        EXPECT_TRUE(answer.right);
    }
}

// Past a short read the file is asked again, as a reader without the thread would ask it: a
// file that has grown meanwhile gives its new bytes.
TEST_F(ReadAheadThread, AFileThatGrowsGivesItsNewBytes) {
    const Answer end = ask(*ahead_, kSize - 100, 200);
    EXPECT_EQ(end.ready, 100);
    write_file(path_.path, kSize + 5000);
    const Answer grown = ask(*ahead_, kSize - 100, 200);
    EXPECT_GE(grown.ready, 200);
    EXPECT_TRUE(grown.right);
}

// A walk from the file's start reaches its end in the read count.
TEST_F(ReadAheadThread, CountsHowFarTheReadsReachFromTheStart) {
    for (uint64_t position = 0; position < kSize; position += 32768) {
        ASSERT_TRUE(ask(*ahead_, position, 32768).right);
    }
    EXPECT_EQ(ahead_->count().from_start, kSize);
}

} // namespace
