/*
 * Takes a pooled sample allocator through its life: sizes are agreed, Commit opens the pool,
 * GetBuffer lends samples, Release brings them back, and Decommit ends the lending. A sample still
 * out after Decommit keeps its memory and its allocator alive and holds off new sizes until it
 * returns. The tests start from a fresh allocator, so each has to set properties and commit before
 * it can get a buffer.
 */
#include "platform/media/allocator.h"
#include "test_filters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

using media_test::MakeRef;

namespace {

ALLOCATOR_PROPERTIES Props(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0) {
    return ALLOCATOR_PROPERTIES{buffers, size, align, prefix};
}

struct AllocatorTest : ::testing::Test {
    media_test::Ref<CMemAllocator> allocator = MakeRef<CMemAllocator>(L"test", nullptr, nullptr);
    // Lends the pointer without adding a reference; the fixture's Ref stays the owner.
    IMemAllocator* Alloc() { return allocator.get(); }
};

TEST_F(AllocatorTest, GrantsAlignedBuffersOfTheAskedSize) {
    ALLOCATOR_PROPERTIES request = Props(3, 1000, 64, 16), actual{};
    ASSERT_EQ(Alloc()->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 3);
    EXPECT_GE(actual.cbBuffer, 1000);
    // Buffer and prefix together fill whole alignment steps: 1000 + 16 is 1016, the next multiple
    // of 64 is 1024, so the smallest fitting buffer is 1008 bytes.
    EXPECT_EQ((actual.cbBuffer + actual.cbPrefix) % 64, 0);
    ASSERT_EQ(Alloc()->Commit(), S_OK);
    IMediaSample* samples[3] = {};
    for (auto*& sample : samples) {
        ASSERT_EQ(Alloc()->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // It is the data address that is aligned, not the start of the prefix before it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
        EXPECT_EQ(sample->GetSize(), actual.cbBuffer);
        EXPECT_EQ(sample->GetActualDataLength(), actual.cbBuffer);
    }
    EXPECT_NE(samples[0], samples[1]);
    for (auto* sample : samples)
        sample->Release();
    Alloc()->Decommit();
}

TEST_F(AllocatorTest, RefusesBadPropertiesAndChangesWhileInUse) {
    // An alignment has to be a power of two, which 3 is not.
    ALLOCATOR_PROPERTIES bad = Props(1, 100, 3), actual{};
    EXPECT_EQ(Alloc()->SetProperties(&bad, &actual), VFW_E_BADALIGN);
    ALLOCATOR_PROPERTIES negative = Props(-1, 100);
    EXPECT_EQ(Alloc()->SetProperties(&negative, &actual), E_INVALIDARG);
    // Neither refused call left any sizes behind, so there is nothing to commit.
    EXPECT_EQ(Alloc()->Commit(), VFW_E_SIZENOTSET);

    ALLOCATOR_PROPERTIES good = Props(1, 100);
    ASSERT_EQ(Alloc()->SetProperties(&good, &actual), S_OK);
    ASSERT_EQ(Alloc()->Commit(), S_OK);
    EXPECT_EQ(Alloc()->SetProperties(&good, &actual), VFW_E_ALREADY_COMMITTED);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(Alloc()->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    Alloc()->Decommit();
    // The sample is still out: its memory stays, and no new sizes are taken.
    EXPECT_EQ(Alloc()->SetProperties(&good, &actual), VFW_E_BUFFERS_OUTSTANDING);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Index 99 is the last of the 100 bytes asked for.
    data[99] = 7; // still valid memory (ASan would tell)
    sample->Release();
    // With the last sample back and the pool decommitted, sizes can be set again.
    EXPECT_EQ(Alloc()->SetProperties(&good, &actual), S_OK);
}

TEST_F(AllocatorTest, GetBufferWaitsForAFreeSampleOrDecommit) {
    // A pool of one sample makes the second request find it empty.
    ALLOCATOR_PROPERTIES request = Props(1, 16), actual{};
    ASSERT_EQ(Alloc()->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(Alloc()->Commit(), S_OK);
    IMediaSample* first = nullptr;
    ASSERT_EQ(Alloc()->GetBuffer(&first, nullptr, nullptr, 0), S_OK);
    IMediaSample* none = nullptr;
    EXPECT_EQ(Alloc()->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // A waiter gets the sample once it comes back.
    auto waiter = std::async(std::launch::async, [&] {
        IMediaSample* s = nullptr;
        const HRESULT hr = Alloc()->GetBuffer(&s, nullptr, nullptr, 0);
        return std::make_pair(hr, s);
    });
    // Still waiting after 50 ms shows that the call blocks rather than failing at once.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    first->Release();
    auto [hr, second] = waiter.get();
    ASSERT_EQ(hr, S_OK);
    // The pool has only one sample, so the waiter must get the very one released.
    EXPECT_EQ(second, first);

    // A waiter is released by Decommit.
    auto blocked = std::async(std::launch::async, [&] {
        IMediaSample* s = nullptr;
        return Alloc()->GetBuffer(&s, nullptr, nullptr, 0);
    });
    // The test still holds second, so this waiter can be woken only by Decommit.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    Alloc()->Decommit();
    EXPECT_EQ(blocked.get(), VFW_E_NOT_COMMITTED);
    second->Release();
}

TEST_F(AllocatorTest, SamplesComeBackBlankAndKeepTheirAllocatorAlive) {
    ALLOCATOR_PROPERTIES request = Props(1, 32), actual{};
    ASSERT_EQ(Alloc()->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(Alloc()->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(Alloc()->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    // The sample is given times, flags, a short length and a type, so that anything left over
    // shows when it is lent again.
    REFERENCE_TIME start = 5, stop = 9;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    sample->SetActualDataLength(3);
    // One byte more than the 32-byte buffer is refused.
    EXPECT_EQ(sample->SetActualDataLength(33), VFW_E_BUFFER_OVERFLOW);
    CMediaType type(&MEDIATYPE_Video);
    sample->SetMediaType(&type);
    sample->Release();

    // With one buffer in the pool this is the same sample again, now expected without its former
    // settings.
    ASSERT_EQ(Alloc()->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    // A fresh sample counts its whole buffer as data, not the 3 bytes set before.
    EXPECT_EQ(sample->GetActualDataLength(), 32);
    AM_MEDIA_TYPE* carried = nullptr;
    EXPECT_EQ(sample->GetMediaType(&carried), S_FALSE);
    EXPECT_EQ(carried, nullptr);
    start = 7;
    sample->SetTime(&start, nullptr);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    // Without a stop time, the stop reported is one unit after the start: 7 + 1.
    EXPECT_EQ(stop, 8);

    // The last outside reference to the allocator goes; the sample still holds it.
    Alloc()->Decommit();
    // release gives up the Ref's pointer without lowering the count, so the next line drops that
    // reference by hand.
    CMemAllocator* raw = allocator.release();
    raw->NonDelegatingRelease();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    data[31] = 1;
    sample->Release(); // frees the allocator (LeakSanitizer checks nothing is left)
}

} // namespace
