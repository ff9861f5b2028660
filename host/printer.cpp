// Printer: counts, progress and the closing lines; the format frames.
#include "printer.h"

#include <unistd.h>

#include <cstdio>

namespace riffmeta::host {

// The progress line needs standard error on a terminal, where it can be seen, and standard output
// elsewhere: on one screen its rewriting would run into the results.
Printer::Printer(Format& format) : format_(format), out_(STDOUT_FILENO)
{
    progress_ = isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) == 0;
}

void Printer::Print(std::string_view out, std::string_view err, const RunCounts& counts)
{
    files_ += counts.files;
    failed_ += counts.failed;
    skipped_ += counts.skipped;
    if (!err.empty()) {
        // Erased before the error lines go out, or they would continue on the progress line's row.
        ClearProgress();
        std::fwrite(err.data(), 1, err.size(), stderr);
    }
    format_.Frame(out, out_);
    ShowProgress();
}

int Printer::End()
{
    // The format's closing text may still go through out_, so the flush comes after it. A failed
    // write outranks the format's own error.
    const int formatError = format_.End(out_);
    ClearProgress();
    if (!out_.Flush()) return out_.error();
    return formatError;
}

void Printer::Report(bool summary, bool skippedListed, double seconds) const
{
    if (summary) {
        // files_ is taken to include the failed ones: 10 files with 2 failed print as 8 read.
        std::fprintf(stderr, "riffmeta: %llu read, %llu skipped, %llu failed, %.2f s\n",
                     static_cast<unsigned long long>(files_ - failed_), static_cast<unsigned long long>(skipped_),
                     static_cast<unsigned long long>(failed_), seconds);
    } else if (skipped_ != 0) {
        std::fprintf(stderr, "riffmeta: %llu file%s skipped: not WAVE or AVI%s\n",
                     static_cast<unsigned long long>(skipped_), skipped_ == 1 ? "" : "s",
                     skippedListed ? "" : " (--verbose lists them)");
    }
}

// Only on a terminal, never in pipes, and only once a run is long.
void Printer::ShowProgress()
{
    if (!progress_ || files_ < kProgressAfterFiles) return;
    auto now = std::chrono::steady_clock::now();
    // The 200 ms limit holds only while a line stands; after ClearProgress the next call draws at
    // once.
    if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(200)) return;
    lastProgress_ = now;
    progressShown_ = true;
    std::fprintf(stderr, "\rriffmeta: %llu files, %llu failed", static_cast<unsigned long long>(files_),
                 static_cast<unsigned long long>(failed_));
}

void Printer::ClearProgress()
{
    if (!progressShown_) return;
    std::fputs("\r\033[K", stderr);
    progressShown_ = false;
}

} // namespace riffmeta::host
