// The worker pool and the reader pool: results in submission order, on the
// submitting thread; a pool that grows; workers with descriptor tables of
// their own only when asked.

#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "host_test_util.h"
#include "pool.h"
#include "run.h"

namespace riffmeta::host::test {
namespace {

TEST(ReaderPool, ResultsLeaveInInputOrderOnTheSubmittingThread)
{
    std::vector<std::string> paths = MixedPaths(150);
    std::vector<FileResult> results;
    std::thread::id caller = std::this_thread::get_id();
    bool allOnCaller = true;
    {
        // A small window makes Submit wait and deliver while workers run.
        ReaderPool pool(
            TheModule(), 8, {},
            [&](FileResult&& result) {
                allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
                results.push_back(std::move(result));
            },
            5);
        for (size_t i = 0; i < paths.size(); ++i) {
            if (i == 70) pool.SubmitFailed("walk-error", Error{"cannot read directory: test", ErrorKind::kDirectory});
            pool.Submit(paths[i]);
        }
        pool.Finish();
    }
    ASSERT_EQ(results.size(), paths.size() + 1);
    EXPECT_TRUE(allOnCaller);
    EXPECT_EQ(results[70].path, "walk-error");
    EXPECT_EQ(results[70].error, "cannot read directory: test");
    EXPECT_EQ(results[70].errorKind, ErrorKind::kDirectory);
    results.erase(results.begin() + 70);
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(results[i].path, paths[i]) << i;
        FileResult alone = ReadFile(TheModule(), paths[i]);
        EXPECT_EQ(results[i].error, alone.error) << paths[i];
        EXPECT_EQ(Render(results[i]), Render(alone)) << paths[i];
    }
}

// The pool grows when the first URL is met: jobs run inline before it, on
// the new threads after it; it never shrinks.
TEST(WorkerPool, GrowsFromInlineToThreads)
{
    struct Where final : PoolJob {
        std::thread::id thread;
        void Run(Reader&) override { thread = std::this_thread::get_id(); }
    };
    WorkerPool pool(TheModule(), 1);
    EXPECT_EQ(pool.workers(), 0u);
    Where before;
    pool.Submit(before);
    pool.Wait(before);
    EXPECT_EQ(before.thread, std::this_thread::get_id());
    pool.Grow(4);
    EXPECT_EQ(pool.workers(), 4u);
    std::vector<Where> after(16);
    for (Where& job : after) pool.Submit(job);
    for (Where& job : after) {
        pool.Wait(job);
        EXPECT_NE(job.thread, std::this_thread::get_id());
    }
    pool.Grow(2);
    EXPECT_EQ(pool.workers(), 4u);
}

// The tool's run starts threads only as its batches arrive: an input that is
// one batch is read on the calling thread, and a run never has more threads
// than batches; the output keeps the input's order whatever ran it.
TEST(RunInputs, StartsWorkersAsTheInputsNeedThem)
{
    struct Case {
        const char* name;
        size_t files;
        size_t batchFiles;
        size_t maxThreads; // distinct threads that rendered, the caller's included
        bool onCaller;     // everything rendered on the calling thread
    };
    const Case cases[] = {
        {"one file", 1, 16, 1, true},
        {"one batch", 10, 16, 1, true},
        {"three batches", 3, 1, 3, false},
        {"many batches", 200, 1, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths = MixedPaths(c.files);
        std::vector<RunInput> inputs;
        for (const std::string& path : paths) inputs.push_back({false, path});
        RunSettings settings;
        settings.workers = 8;
        settings.batchFiles = c.batchFiles;
        std::mutex lock;
        std::set<std::thread::id> threads;
        std::string written;
        RunOutput output;
        output.write = [&](std::string_view out, std::string_view, const RunCounts&) { written.append(out); };
        output.flush = [] {};
        RunInputs(
            TheModule(), inputs, settings,
            [&](FileResult&& result, std::string& out, std::string&) {
                std::lock_guard<std::mutex> hold(lock);
                threads.insert(std::this_thread::get_id());
                out += result.path + "\n";
            },
            output);
        std::string expected;
        for (const std::string& path : paths) expected += path + "\n";
        EXPECT_EQ(written, expected);
        EXPECT_LE(threads.size(), c.maxThreads);
        EXPECT_EQ(threads.size() == 1 && threads.count(std::this_thread::get_id()) == 1, c.onCaller);
    }
}

// A worker that owns its descriptor table opens into it alone: the pipe it
// opens is not at that number in the submitter's table. Without asking (the
// host library's default) the threads share the process's table.
TEST(WorkerPool, OwnDescriptorTablesOnlyWhenAsked)
{
    struct OpenPipe final : PoolJob {
        int fds[2] = {-1, -1};
        ino_t inode = 0;
        void Run(Reader&) override
        {
            struct stat status {};
            if (::pipe(fds) == 0 && ::fstat(fds[0], &status) == 0) inode = status.st_ino;
        }
    };
    bool unshareAllowed = false;
    std::thread([&] { unshareAllowed = ::unshare(CLONE_FILES) == 0; }).join();
    struct Case {
        const char* what;
        bool own;
        unsigned workers;
        unsigned grownTo; // 0: not grown
    };
    const Case cases[] = {
        {"shared", false, 2, 0},
        {"own", true, 2, 0},
        {"own, started by Grow", true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.own && !unshareAllowed) {
            std::printf("unshare(CLONE_FILES) refused here: '%s' not checked\n", c.what);
            continue;
        }
        WorkerPool pool(TheModule(), c.workers, WorkerStart{c.own});
        if (c.grownTo != 0) pool.Grow(c.grownTo);
        OpenPipe job;
        pool.Submit(job);
        pool.Wait(job);
        ASSERT_GE(job.fds[0], 0);
        ASSERT_NE(job.inode, 0u);
        struct stat status {};
        bool sameHere = ::fstat(job.fds[0], &status) == 0 && status.st_ino == job.inode;
        EXPECT_EQ(sameHere, !c.own);
        if (sameHere) { // the worker's own table goes with the worker
            ::close(job.fds[0]);
            ::close(job.fds[1]);
        }
    }
}

// A worker's own copy of the credentials is equal to the process's in what
// the copy could have changed: the ids and the keep-capabilities flag, which
// each value of the process's flag tries.
TEST(WorkerPool, OwnCredentialsAreTheProcesssOwn)
{
    struct Credentials final : PoolJob {
        uid_t uid = 0, euid = 0;
        gid_t gid = 0, egid = 0;
        int keepCaps = -1;
        void Run(Reader&) override
        {
            uid = ::getuid();
            euid = ::geteuid();
            gid = ::getgid();
            egid = ::getegid();
            keepCaps = ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
        }
    };
    const int before = ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
    ASSERT_GE(before, 0);
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        if (::prctl(PR_SET_KEEPCAPS, keep, 0, 0, 0) != 0) {
            std::printf("PR_SET_KEEPCAPS %d refused here: not checked\n", keep);
            continue;
        }
        WorkerPool pool(TheModule(), 2, WorkerStart{.ownDescriptorTable = true, .ownCredentials = true});
        Credentials job;
        pool.Submit(job);
        pool.Wait(job);
        EXPECT_EQ(job.keepCaps, keep);
        EXPECT_EQ(job.uid, ::getuid());
        EXPECT_EQ(job.euid, ::geteuid());
        EXPECT_EQ(job.gid, ::getgid());
        EXPECT_EQ(job.egid, ::getegid());
    }
    ::prctl(PR_SET_KEEPCAPS, before, 0, 0, 0);
}

} // namespace
} // namespace riffmeta::host::test
