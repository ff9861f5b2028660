// bench_http_reader: the host library's URL reading with chosen client
// settings, for choosing them by measurement (bench/remote). Each of -j
// threads has one Reader (one connection) and takes the next URL of the
// list; prints one JSON line: files, failures, seconds, requests and body
// bytes in all.
//
//   bench_http_reader --module PATH [--head-kb N] [--window-kb N] [-j N] --files-from LIST
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "file_list.h"
#include "module.h"
#include "reader.h"

using namespace riffmeta::host;

int main(int argc, char** argv)
{
    std::string modulePath;
    HttpSettings settings;
    unsigned jobs = 1;
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--module") {
            modulePath = next();
        } else if (arg == "--head-kb") {
            settings.headBytes = static_cast<uint32_t>(std::atoi(next())) * 1024;
        } else if (arg == "--window-kb") {
            settings.windowBytes = static_cast<uint32_t>(std::atoi(next())) * 1024;
        } else if (arg == "-j") {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(next())));
        } else if (arg == "--files-from") {
            if (!riffmeta::bench::AppendList(next(), &urls)) return 2;
        } else {
            urls.push_back(arg);
        }
    }
    Result<std::unique_ptr<Module>> module = Module::Load(modulePath);
    if (!module) {
        std::fprintf(stderr, "bench_http_reader: %s\n", module.reason().c_str());
        return 1;
    }
    std::atomic<size_t> nextUrl{0};
    std::atomic<uint64_t> failures{0}, requests{0}, bodyBytes{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs; ++w) {
        workers.emplace_back([&] {
            Reader reader(*module.value());
            ReadOptions options;
            options.http = &settings;
            for (size_t at; (at = nextUrl++) < urls.size();) {
                FileResult result = reader.Read(urls[at], options);
                if (!result.ok()) {
                    if (failures++ == 0) std::fprintf(stderr, "%s: %s\n", urls[at].c_str(), result.error.c_str());
                }
                requests += result.http.requests;
                bodyBytes += result.http.bodyBytes;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"files\": %zu, \"failures\": %llu, \"seconds\": %.6f, \"requests\": %llu, \"body_bytes\": %llu}\n",
                urls.size(), static_cast<unsigned long long>(failures.load()), seconds,
                static_cast<unsigned long long>(requests.load()), static_cast<unsigned long long>(bodyBytes.load()));
    return failures.load() == 0 ? 0 : 1;
}
