// Memory exhaustion: every heap allocation of a document's life is made to
// fail in turn, once and from then on. The document must end cleanly on
// every path, giving back every block it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardening_inputs.h"
#include "harness.h"
#include "platform/process_heap_control.h"

namespace riffmeta::hardening {
namespace {

using fuzz::CheckedRun;
using fuzz::RunChecked;
using fuzz::RunSetup;

struct HeapDelta {
    uint64_t allocations, releases, failures;
};

template <typename Run>
HeapDelta Measure(Run run)
{
    ProcessHeapCounts before = ProcessHeapGetCounts();
    run();
    ProcessHeapCounts after = ProcessHeapGetCounts();
    return {after.allocations - before.allocations, after.releases - before.releases, after.failures - before.failures};
}

TEST(HeapExhaustion, EveryAllocationOfEveryDocumentFails)
{
    int documents = 0;
    int injected = 0;
    for (const Document& doc : AllDocuments()) {
        SCOPED_TRACE(doc.name);
        RunSetup setup;
        setup.fileId = doc.fileId;
        setup.opens = 2;
        CheckedRun clean;
        HeapDelta cleanHeap = Measure([&] { clean = RunChecked(doc.bytes, setup); });
        ASSERT_EQ(clean.violation, "");
        ASSERT_EQ(cleanHeap.allocations, cleanHeap.releases);
        // The FilterProc, the reader's record and its buffer.
        ASSERT_EQ(cleanHeap.allocations, 3u);
        ++documents;
        for (uint64_t n = 1; n <= cleanHeap.allocations; ++n) {
            for (bool fromThenOn : {false, true}) {
                SCOPED_TRACE((fromThenOn ? "every allocation from #" : "allocation #") + std::to_string(n));
                CheckedRun run;
                HeapDelta heap = Measure([&] {
                    if (fromThenOn)
                        ProcessHeapFailFrom(n);
                    else
                        ProcessHeapFailAt(n);
                    run = RunChecked(doc.bytes, setup);
                    ProcessHeapFailAt(0);
                    ProcessHeapFailFrom(0);
                });
                ++injected;
                EXPECT_EQ(run.violation, "");
                EXPECT_GE(heap.failures, 1u);
                EXPECT_EQ(heap.allocations, heap.releases) << "blocks left behind";
                // The first allocation is the FilterProc; the others make the reader.
                EXPECT_EQ(run.procAllocated, n > 1);
                EXPECT_FALSE(run.streamCreated);
                EXPECT_TRUE(run.properties.empty());
            }
        }
        // With memory to spare again, the document reads as before.
        CheckedRun again = RunChecked(doc.bytes, setup);
        EXPECT_EQ(again.properties, clean.properties);
    }
    std::printf("%d documents, %d allocation failures injected\n", documents, injected);
}

} // namespace
} // namespace riffmeta::hardening
