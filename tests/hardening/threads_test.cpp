// Many documents at once: 8 threads, each reading every document many
// times on FilterProcs of its own, must find exactly what one thread finds.
// Meant for the tsan preset, where ThreadSanitizer also reports any data
// race; elsewhere it still compares the results.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hardening_inputs.h"
#include "harness.h"
#include <riffmeta/nuvex.h>

#ifdef RIFFMETA_HAVE_HOST
#include "module.h"
#include "pool.h"
#include "reader.h"
#endif

namespace riffmeta::hardening {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 50;

TEST(Threads, DocumentsOnSeparateFilterProcsAgreeWithOneThread)
{
    std::vector<Document> docs = AllDocuments();
    uint32_t kilobytes = 1;
    ASSERT_EQ(UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &kilobytes, sizeof kilobytes), 0);
    auto setupFor = [](const Document& doc) {
        fuzz::RunSetup setup;
        setup.fileId = doc.fileId;
        setup.bufferKb = 1;
        setup.setOption = false; // set once above: the threads only read it
        return setup;
    };
    std::vector<std::vector<std::vector<std::string>>> expected;
    for (const Document& doc : docs) {
        fuzz::CheckedRun run = fuzz::RunChecked(doc.bytes, setupFor(doc));
        ASSERT_EQ(run.violation, "") << doc.name;
        expected.push_back(run.properties);
    }

    std::atomic<int> runs{0};
    std::mutex problemsLock;
    std::vector<std::string> problems;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Each thread starts at another document, so that different
                // documents meet.
                for (size_t i = 0; i < docs.size(); ++i) {
                    size_t d = (i + static_cast<size_t>(t) * 3) % docs.size();
                    fuzz::CheckedRun run = fuzz::RunChecked(docs[d].bytes, setupFor(docs[d]));
                    ++runs;
                    if (run.violation.empty() && run.properties == expected[d]) continue;
                    std::lock_guard<std::mutex> hold(problemsLock);
                    problems.push_back(docs[d].name + ": " +
                                       (run.violation.empty() ? "other properties" : run.violation));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0);
    EXPECT_EQ(runs.load(), kThreads * kRounds * static_cast<int>(docs.size()));
    EXPECT_TRUE(problems.empty()) << problems.size() << " runs differed, first: " << problems.front();
}

#ifdef RIFFMETA_HAVE_HOST

// A result as one comparable line per property.
std::vector<std::string> Lines(const host::FileResult& result)
{
    std::vector<std::string> out{result.error, result.typeName};
    for (const host::Property& p : result.properties)
        out.push_back(std::to_string(p.number) + (p.kind == host::PropertyKind::Number ? " = " : " \"") +
                      (p.kind == host::PropertyKind::Number ? std::to_string(p.value) : p.text + "\"") + " " +
                      std::to_string(p.charSet));
    return out;
}

TEST(Threads, ReferenceHostWorkersAgreeWithOneThread)
{
    auto module = host::Module::Load(RIFFMETA_MODULE_PATH);
    ASSERT_TRUE(module.ok()) << module.reason();
    const host::Module& loaded = *module.value();
    std::map<std::string, std::vector<std::string>> expected;
    std::vector<std::string> paths;
    size_t readable = 0;
    for (const Document& doc : CorpusDocuments()) {
        std::string path = std::string(RIFFMETA_CORPUS_DIR) + "/" + doc.name.substr(doc.name.find('/') + 1);
        host::FileResult result = host::ReadFile(loaded, path);
        // A file the host does not identify (RF64) gives its error each time.
        readable += result.ok() ? 1 : 0;
        expected[path] = Lines(result);
        paths.push_back(path);
    }
    ASSERT_GT(readable, paths.size() / 2);
    int delivered = 0;
    std::vector<std::string> problems;
    {
        // The sink runs on this thread only, so it needs no lock.
        host::ReaderPool pool(loaded, kThreads, {}, [&](host::FileResult&& result) {
            ++delivered;
            if (Lines(result) != expected[result.path]) problems.push_back(result.path);
        });
        for (int round = 0; round < kRounds * 4; ++round)
            for (const std::string& path : paths) pool.Submit(path);
        pool.Finish();
    }
    EXPECT_EQ(delivered, kRounds * 4 * static_cast<int>(paths.size()));
    EXPECT_TRUE(problems.empty()) << problems.size() << " results differed, first: " << problems.front();
}

#endif

} // namespace
} // namespace riffmeta::hardening
