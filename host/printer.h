// The tool's output in input order: each piece of rendered output through
// the format's framing to standard output, the error lines to standard
// error, the counts of files, a progress line on a terminal and the lines
// that close a run.
#ifndef RIFFMETA_HOST_PRINTER_H
#define RIFFMETA_HOST_PRINTER_H

#include <chrono>
#include <cstdint>
#include <string_view>

#include "fd_writer.h"
#include "format.h"
#include "run.h"

namespace riffmeta::host {

class Printer {
public:
    // Writes to standard output, never through stdio during a run.
    explicit Printer(Format& format);

    void Begin() { format_.Begin(out_); }
    // One piece of output in input order: a whole batch of files, written
    // with one call per stream.
    void Print(std::string_view out, std::string_view err, const RunCounts& counts);
    // What is held, out now: a list keeps the pipeline waiting.
    void Flush() { out_.Flush(); }
    // Returns 0, or the errno of why the output is not whole.
    int End();
    // The lines that close a run on standard error: the files a walk skipped,
    // or with `summary` everything in one line.
    void Report(bool summary, bool skippedListed, double seconds) const;

    uint64_t failed() const { return failed_; }

private:
    void ShowProgress();
    void ClearProgress();

    static constexpr uint64_t kProgressAfterFiles = 500;
    Format& format_;
    uint64_t files_ = 0;
    uint64_t failed_ = 0;
    uint64_t skipped_ = 0;
    DescriptorWriter out_;
    bool progress_ = false;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point lastProgress_;
};

} // namespace riffmeta::host

#endif
