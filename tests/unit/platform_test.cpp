// The platform stand-ins: the process heap with its counters and fault
// switch, and the option store of the host's utility library.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/process_heap.h"
#include "platform/process_heap_control.h"
#include <riffmeta/nuvex.h>

namespace {

// ---- Process heap ------------------------------------------------------------

class ProcessHeap : public ::testing::Test {
protected:
    void TearDown() override
    {
        ProcessHeapFailAt(0);
        ProcessHeapFailFrom(0);
    }
};

TEST_F(ProcessHeap, CountsWhatItHandsOutAndTakesBack)
{
    void* heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(GetProcessHeap(), heap);
    ProcessHeapCounts before = ProcessHeapGetCounts();
    void* a = HeapAlloc(heap, 0, 100);
    void* b = HeapAlloc(heap, 0, 0); // a zero-byte block is still a block of its own
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(ProcessHeapGetCounts().allocations - before.allocations, 2u);
    EXPECT_NE(HeapFree(heap, 0, a), 0);
    EXPECT_NE(HeapFree(heap, 0, b), 0);
    EXPECT_NE(HeapFree(heap, 0, nullptr), 0); // accepted, releases nothing
    ProcessHeapCounts after = ProcessHeapGetCounts();
    EXPECT_EQ(after.releases - before.releases, 2u);
    EXPECT_EQ(after.failures, before.failures);
}

TEST_F(ProcessHeap, ZeroFlagGivesZeroFilledBlocks)
{
    void* heap = GetProcessHeap();
    // Dirty a block and give it back, so that a reuse would show.
    auto* dirty = static_cast<unsigned char*>(HeapAlloc(heap, 0, 256));
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xEE, 256);
    HeapFree(heap, 0, dirty);
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, RIFFMETA_HEAP_ZERO_MEMORY, 256));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
    HeapFree(heap, 0, block);
}

TEST_F(ProcessHeap, FailAtFailsTheNthAllocationOnce)
{
    void* heap = GetProcessHeap();
    ProcessHeapCounts before = ProcessHeapGetCounts();
    ProcessHeapFailAt(3);
    std::array<void*, 5> blocks{};
    for (void*& block : blocks) block = HeapAlloc(heap, 0, 16);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i] == nullptr, i == 2) << i;
    for (void* block : blocks) HeapFree(heap, 0, block);
    ProcessHeapCounts after = ProcessHeapGetCounts();
    EXPECT_EQ(after.failures - before.failures, 1u);
    EXPECT_EQ(after.allocations - before.allocations, 4u);
    EXPECT_EQ(after.releases - before.releases, 4u);
}

TEST_F(ProcessHeap, FailFromFailsEveryAllocationFromTheNthUntilDisarmed)
{
    void* heap = GetProcessHeap();
    ProcessHeapFailFrom(2);
    void* first = HeapAlloc(heap, 0, 16);
    void* second = HeapAlloc(heap, 0, 16);
    void* third = HeapAlloc(heap, RIFFMETA_HEAP_ZERO_MEMORY, 16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);
    ProcessHeapFailFrom(0);
    void* fourth = HeapAlloc(heap, 0, 16);
    EXPECT_NE(fourth, nullptr);
    HeapFree(heap, 0, first);
    HeapFree(heap, 0, fourth);
}

// Every thread's blocks are counted, those of threads that have ended too,
// and a failure armed on one thread is placed among all threads' calls.
TEST_F(ProcessHeap, CountsAndFailuresSpanThreads)
{
    constexpr int kThreads = 12;
    constexpr int kBlocks = 500;
    void* heap = GetProcessHeap();
    auto allocateAndFree = [&](std::vector<int>& nulls, int t) {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i) blocks.push_back(HeapAlloc(heap, 0, 16 + i));
        for (void* block : blocks) {
            if (block == nullptr) ++nulls[t];
            HeapFree(heap, 0, block);
        }
    };
    struct Case {
        const char* what;
        uint64_t failAt; // 0: none
    };
    for (const Case& c : {Case{"counts", 0}, Case{"one failure among all threads' calls", kThreads * kBlocks / 2}}) {
        SCOPED_TRACE(c.what);
        ProcessHeapCounts before = ProcessHeapGetCounts();
        ProcessHeapFailAt(c.failAt);
        std::vector<int> nulls(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(allocateAndFree, std::ref(nulls), t);
        for (std::thread& thread : threads) thread.join();
        ProcessHeapFailAt(0);
        ProcessHeapCounts after = ProcessHeapGetCounts();
        uint64_t failed = c.failAt != 0 ? 1 : 0;
        int totalNulls = 0;
        for (int n : nulls) totalNulls += n;
        EXPECT_EQ(static_cast<uint64_t>(totalNulls), failed);
        EXPECT_EQ(after.failures - before.failures, failed);
        EXPECT_EQ(after.allocations - before.allocations, uint64_t{kThreads * kBlocks} - failed);
        EXPECT_EQ(after.releases - before.releases, uint64_t{kThreads * kBlocks} - failed);
    }
}

TEST_F(ProcessHeap, FailAtZeroDisarms)
{
    ProcessHeapFailAt(1);
    ProcessHeapFailAt(0);
    void* block = HeapAlloc(GetProcessHeap(), 0, 16);
    EXPECT_NE(block, nullptr);
    HeapFree(GetProcessHeap(), 0, block);
}

// ---- Option store ----------------------------------------------------------------

// Options of these tests only, cleared around each.
constexpr uint32_t kOption = 9001;
constexpr uint32_t kSharedOption = 9002;
constexpr uint32_t kThreadOptionBase = 9100;
constexpr int kThreads = 8;

class OptionStore : public ::testing::Test {
protected:
    OptionStore() { ClearAll(); }
    ~OptionStore() override { ClearAll(); }
    static void ClearAll()
    {
        UTSetGlobalOption(kOption, nullptr, 0);
        UTSetGlobalOption(kSharedOption, nullptr, 0);
        for (int t = 0; t < kThreads; ++t) UTSetGlobalOption(kThreadOptionBase + t, nullptr, 0);
    }
};

TEST_F(OptionStore, GetGivesTheValueAndItsSizeByReference)
{
    const uint32_t value = 0x01020304;
    ASSERT_EQ(UTSetGlobalOption(kOption, &value, sizeof value), 0);
    unsigned char buffer[16];
    std::memset(buffer, 0xCC, sizeof buffer);
    uint32_t size = sizeof buffer;
    EXPECT_EQ(UTGetGlobalOption(kOption, buffer, &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(buffer, &value, 4), 0);
    EXPECT_EQ(buffer[4], 0xCC); // nothing past the value

    // A buffer of exactly the value's size is enough.
    uint32_t exact = 0;
    size = sizeof exact;
    EXPECT_EQ(UTGetGlobalOption(kOption, &exact, &size), 0);
    EXPECT_EQ(exact, value);
}

TEST_F(OptionStore, TooSmallABufferFailsAndSaysWhatIsNeeded)
{
    const unsigned char value[20] = {1, 2, 3};
    ASSERT_EQ(UTSetGlobalOption(kOption, value, sizeof value), 0);
    unsigned char buffer[16];
    std::memset(buffer, 0xCC, sizeof buffer);
    uint32_t size = sizeof buffer;
    EXPECT_NE(UTGetGlobalOption(kOption, buffer, &size), 0);
    EXPECT_EQ(size, 20u);
    for (unsigned char b : buffer) EXPECT_EQ(b, 0xCC); // untouched
    // A null buffer asks only for the size.
    size = 0;
    EXPECT_NE(UTGetGlobalOption(kOption, nullptr, &size), 0);
    EXPECT_EQ(size, 20u);
    // A null size is refused.
    EXPECT_NE(UTGetGlobalOption(kOption, buffer, nullptr), 0);
}

TEST_F(OptionStore, UnsetAndClearedOptionsFail)
{
    unsigned char buffer[16];
    uint32_t size = sizeof buffer;
    EXPECT_NE(UTGetGlobalOption(kOption, buffer, &size), 0);
    EXPECT_EQ(size, 0u);

    const uint32_t value = 5;
    struct Clear {
        const char* name;
        const void* value;
        uint32_t size;
    };
    const Clear clears[] = {{"null value", nullptr, 4}, {"size 0", &value, 0}};
    for (const Clear& c : clears) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(UTSetGlobalOption(kOption, &value, sizeof value), 0);
        EXPECT_EQ(UTSetGlobalOption(kOption, c.value, c.size), 0);
        size = sizeof buffer;
        EXPECT_NE(UTGetGlobalOption(kOption, buffer, &size), 0);
        EXPECT_EQ(size, 0u);
    }
}

TEST_F(OptionStore, SetReplacesAndRefusesOversizedValues)
{
    const uint64_t longValue = 0x1122334455667788;
    const uint16_t shortValue = 0xABCD;
    ASSERT_EQ(UTSetGlobalOption(kOption, &longValue, sizeof longValue), 0);
    ASSERT_EQ(UTSetGlobalOption(kOption, &shortValue, sizeof shortValue), 0);
    unsigned char buffer[16] = {};
    uint32_t size = sizeof buffer;
    ASSERT_EQ(UTGetGlobalOption(kOption, buffer, &size), 0);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::memcmp(buffer, &shortValue, 2), 0);

    const unsigned char largest[64] = {7};
    EXPECT_EQ(UTSetGlobalOption(kOption, largest, 64), 0);
    const unsigned char tooLarge[65] = {9};
    EXPECT_NE(UTSetGlobalOption(kOption, tooLarge, 65), 0);
    unsigned char big[64];
    size = sizeof big;
    ASSERT_EQ(UTGetGlobalOption(kOption, big, &size), 0);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(big[0], 7); // the refused value left the old one in place
}

// A thread keeps an answer for each of a few options: asked in turn, as the
// filter asks 112 and 113 for every reader, and options that share a kept
// answer (numbers 4 apart), each gets its own value, and a change to one is
// seen at once without changing the others.
TEST_F(OptionStore, OptionsAskedInTurnEachGetTheirOwnValue)
{
    const uint32_t options[] = {kOption, kOption + 1, kOption + 4};
    auto get = [](uint32_t option) {
        uint32_t value = 0;
        uint32_t size = sizeof value;
        return UTGetGlobalOption(option, &value, &size) == 0 ? value : 0xDEADu;
    };
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t value = 100 + i;
        ASSERT_EQ(UTSetGlobalOption(options[i], &value, sizeof value), 0);
    }
    for (int round = 0; round < 3; ++round)
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(get(options[i]), 100 + i);
    const uint32_t changed = 7;
    ASSERT_EQ(UTSetGlobalOption(options[1], &changed, sizeof changed), 0);
    EXPECT_EQ(get(options[0]), 100u);
    EXPECT_EQ(get(options[1]), changed);
    EXPECT_EQ(get(options[2]), 102u);
    UTSetGlobalOption(options[2], nullptr, 0);
    EXPECT_EQ(get(options[2]), 0xDEADu);
    EXPECT_EQ(get(options[0]), 100u);
    UTSetGlobalOption(options[0], nullptr, 0);
    UTSetGlobalOption(options[1], nullptr, 0);
}

// A thread that has asked keeps no stale answer: changes made on another
// thread, to the option or to any other, are seen by its next question.
TEST_F(OptionStore, ChangesOnAnotherThreadAreSeenAtOnce)
{
    auto onAnotherThread = [](auto&& work) { std::thread(work).join(); };
    auto get = [](uint32_t option, uint32_t& value) {
        uint32_t size = sizeof value;
        return UTGetGlobalOption(option, &value, &size) == 0 && size == sizeof value;
    };
    const uint32_t first = 11;
    const uint32_t second = 22;
    ASSERT_EQ(UTSetGlobalOption(kOption, &first, sizeof first), 0);
    uint32_t seen = 0;
    ASSERT_TRUE(get(kOption, seen));
    EXPECT_EQ(seen, first);
    onAnotherThread([&] { UTSetGlobalOption(kOption, &second, sizeof second); });
    ASSERT_TRUE(get(kOption, seen));
    EXPECT_EQ(seen, second);
    EXPECT_FALSE(get(kSharedOption, seen)); // another option between two questions
    ASSERT_TRUE(get(kOption, seen));
    EXPECT_EQ(seen, second);
    onAnotherThread([&] { UTSetGlobalOption(kOption, nullptr, 0); });
    uint32_t size = sizeof seen;
    EXPECT_NE(UTGetGlobalOption(kOption, &seen, &size), 0);
    EXPECT_EQ(size, 0u);
    onAnotherThread([&] { UTSetGlobalOption(kSharedOption, &first, sizeof first); });
    EXPECT_FALSE(get(kOption, seen));
    ASSERT_TRUE(get(kSharedOption, seen));
    EXPECT_EQ(seen, first);
}

TEST_F(OptionStore, ConcurrentSettersAndGettersSeeWholeValues)
{
    // Each thread writes its own option and reads it back; all of them set,
    // read and clear one shared option, whose value's two halves must always
    // match. Clearing frees the stored value, so an unguarded read would touch
    // released memory, which the sanitizer build reports.
    constexpr int kRounds = 2000;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < kRounds; ++i) {
                const uint32_t own[2] = {static_cast<uint32_t>(t), static_cast<uint32_t>(i)};
                UTSetGlobalOption(kThreadOptionBase + t, own, sizeof own);
                uint32_t back[2] = {};
                uint32_t size = sizeof back;
                if (UTGetGlobalOption(kThreadOptionBase + t, back, &size) != 0 || size != sizeof back ||
                    back[0] != own[0] || back[1] != own[1])
                    ++mismatches[t];

                const uint32_t word = static_cast<uint32_t>(t * kRounds + i);
                const uint32_t pair[2] = {word, ~word};
                if (i % 3 == 2)
                    UTSetGlobalOption(kSharedOption, nullptr, 0);
                else
                    UTSetGlobalOption(kSharedOption, pair, sizeof pair);
                uint32_t seen[2] = {};
                size = sizeof seen;
                int32_t result = UTGetGlobalOption(kSharedOption, seen, &size);
                if (result == 0 && (size != sizeof seen || seen[1] != ~seen[0])) ++mismatches[t];
                if (result != 0 && size != 0) ++mismatches[t]; // only "unset" may fail here
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
