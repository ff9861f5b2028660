// The HTTP client against real servers on 127.0.0.1: nginx (plain and TLS)
// serving fixtures, samples and sparse files of hundreds of MB, and the
// misbehaving server for every fault. What each file costs is taken from
// nginx's access log, not from the client's own count alone.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include <curl/curl.h> // CURL_MAX_WRITE_SIZE: what one libcurl read may bring
#include <gtest/gtest.h>

#include "http_fixture.h"
#include "format.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;
using http::Logged;

std::string Jsonl(FileResult result, const std::string& path)
{
    result.path = path;
    std::string out, err;
    RenderFile(*MakeJsonlFormat(nullptr), result, out, err);
    return out + err;
}

// ---- Every document reads by URL as by path ---------------------------------

TEST(HttpReader, EveryServedFileGivesTheJsonOfItsPath)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    Reader reader(fixture.module());
    size_t checked = 0;
    for (const std::string& name : fixture.servedNames()) {
        SCOPED_TRACE(name);
        std::string path = fixture.docroot() + "/" + name;
        FileResult byPath = reader.Read(path);
        FileResult byUrl = reader.Read(fixture.nginx().Url(name));
        EXPECT_EQ(Jsonl(byUrl, path), Jsonl(byPath, path));
        EXPECT_EQ(byUrl.errorKind, byPath.errorKind);
        ++checked;
    }
    EXPECT_GE(checked, 12u);
}

// A WAVE whose INFO follows its samples: the head and one window, whatever
// lies between. nginx's log says so, and the bytes it sent for a 700 MB file
// are those of a 50 KB one within one window.
TEST(HttpReader, InfoAfterTheDataCostsTwoRequestsAtAnySize)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    Reader reader(fixture.module());
    HttpSettings settings;
    uint64_t sent[2] = {};
    const char* names[2] = {"info-after-data-50k.wav", "info-after-data-700m.wav"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        size_t mark = fixture.nginx().Mark();
        FileResult result = reader.Read(fixture.nginx().Url(names[i]));
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(Render(result), (std::vector<std::string>{"channels = 2", "sample_rate = 44100",
                                                            "title \"After the data\"", "artist \"riffmeta\""}));
        std::vector<Logged> log = fixture.nginx().LogSince(mark, 2);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(result.http.requests, 2u);
        for (const Logged& line : log) {
            EXPECT_EQ(line.status, 206) << line.request;
            sent[i] += line.bytesSent;
        }
        EXPECT_LT(sent[i], uint64_t{settings.headBytes} + settings.windowBytes + 1024); // body and headers
    }
    EXPECT_LT(sent[1] > sent[0] ? sent[1] - sent[0] : sent[0] - sent[1], uint64_t{settings.windowBytes});
}

// Metadata far larger than the head and the first window (ffmpeg's WAVE and
// AVI with a comment of 1 and 10 MiB, the title after it): windows that
// double read it as a path reads it, in about 2 + log2(M / 32 KiB)
// requests, and the bytes fetched stay within twice the file's.
TEST(HttpReader, LargeMetadataReadsAsLocallyInGrowingWindows)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    Reader reader(fixture.module());
    for (size_t comment : {size_t{1} << 20, size_t{10} << 20}) {
        std::string meta = fixture.docroot() + "/../comment.txt";
        std::ofstream(meta) << ";FFMETADATA1\ncomment=" << std::string(comment, 'c')
                            << "\ntitle=After the comment\n";
        for (const char* kind : {"wav", "avi"}) {
            std::string name = "ffmpeg-comment-" + std::to_string(comment >> 20) + "m." + kind;
            SCOPED_TRACE(name);
            std::string path = fixture.docroot() + "/" + name;
            std::string input = std::string(kind) == "wav" ? "-f lavfi -i sine=frequency=440:duration=0.1 -c:a pcm_s16le"
                                                           : "-f lavfi -i testsrc=size=64x48:rate=5:duration=0.4 -c:v mjpeg";
            std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + input + " -f ffmetadata -i '" +
                                  meta + "' -map 0 -map_metadata 1 " + input.substr(input.rfind(" -c:")) + " '" +
                                  path + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command; // ffmpeg: scripts/setup.sh
            uint64_t size = std::filesystem::file_size(path);

            FileResult byPath = reader.Read(path);
            ASSERT_TRUE(byPath.ok()) << byPath.error;
            size_t mark = fixture.nginx().Mark();
            FileResult byUrl = reader.Read(fixture.nginx().Url(name));
            EXPECT_TRUE(byUrl.ok()) << byUrl.error;
            EXPECT_EQ(Jsonl(byUrl, path), Jsonl(byPath, path));
            bool titled = false, whole = false;
            for (const Property& property : byUrl.properties) {
                titled |= property.text == "After the comment";
                whole |= property.text.size() == comment && !property.cut;
            }
            EXPECT_TRUE(titled && whole);

            const double windows = std::log2(static_cast<double>(comment) / (32 * 1024));
            std::vector<Logged> log = fixture.nginx().LogSince(mark, byUrl.http.requests);
            EXPECT_EQ(log.size(), byUrl.http.requests);
            EXPECT_GE(byUrl.http.requests, 1 + windows);
            EXPECT_LE(byUrl.http.requests, 4 + windows); // an AVI's index at the end costs one more
            EXPECT_LE(byUrl.http.bodyBytes, 2 * size + 64 * 1024);
        }
    }
}

// A server that ignores Range requests (Python's http.server): every WAVE
// and AVI is read forward, and its properties are those of its path; a
// file whose metadata lies past the forward budget keeps what was read,
// and says it is incomplete (no_range_support) instead of failing.
TEST(HttpReader, AServerWithoutRangesGivesWhatIsReadForward)
{
    HttpFixture& fixture = HttpFixture::Get();
    http::WithoutRanges server(fixture.docroot(), fixture.docroot() + "/../http-server.log");
    ASSERT_TRUE(server.ok());
    const std::string base = server.Url("");
    Reader reader(fixture.module());
    // Generated layouts: metadata before and after samples of growing size,
    // an AVI's index and INFO after its movi.
    Bytes info = List("INFO", Chunk("INAM", Z("Forward")) + Chunk("ICMT", Z(std::string(100000, 'c'))));
    Bytes fmt = Chunk("fmt ", Fmt(2, 48000));
    std::vector<std::string> names;
    for (uint32_t samples : {100u, 40000u, 300000u, 5000000u}) {
        std::string tag = std::to_string(samples);
        Bytes hdrl = List("hdrl", Chunk("avih", Avih(32, 24)) +
                                      List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(32, 24))));
        std::pair<std::string, Bytes> made[] = {
            {"plain/before-" + tag + ".wav", Riff("WAVE", fmt + info + Chunk("data", Fill(samples)))},
            {"plain/after-" + tag + ".wav", Riff("WAVE", fmt + Chunk("data", Fill(samples)) + info)},
            {"plain/after-" + tag + ".avi",
             Riff("AVI ", hdrl + List("movi", Fill(samples)) + Chunk("idx1", Fill(64)) + info)},
        };
        for (const auto& [name, bytes] : made) {
            std::filesystem::create_directories(fixture.docroot() + "/plain");
            std::ofstream(fixture.docroot() + "/" + name, std::ios::binary) << bytes;
            names.push_back(name);
        }
    }
    for (const std::string& name : fixture.servedNames())
        if (name.ends_with(".wav") || name.ends_with(".avi")) names.push_back(name);
    HttpSettings settings;
    ReadOptions options;
    options.http = &settings;
    size_t whole = 0, incomplete = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = fixture.docroot() + "/" + name;
        FileResult byPath = reader.Read(path);
        std::string escaped = name;
        for (size_t at; (at = escaped.find(' ')) != std::string::npos;) escaped.replace(at, 1, "%20");
        FileResult byUrl = reader.Read(base + escaped, options);
        EXPECT_EQ(byUrl.errorKind, byPath.errorKind) << byUrl.error;
        if (std::filesystem::file_size(path) <= settings.forwardBudgetBytes) {
            EXPECT_EQ(Jsonl(byUrl, path), Jsonl(byPath, path));
            EXPECT_TRUE(byUrl.incomplete.empty()) << byUrl.incomplete;
            // Read forward at most once more than the file's length per window.
            EXPECT_LE(byUrl.http.bodyBytes, byUrl.http.requests * std::filesystem::file_size(path));
            ++whole;
            continue;
        }
        // Past the budget: the properties before it, the rest not read.
        if (!byPath.ok()) continue;
        EXPECT_TRUE(byUrl.ok()) << byUrl.error;
        EXPECT_EQ(byUrl.incompleteKind, "no_range_support");
        EXPECT_NE(byUrl.incomplete.find("budget of 64 MiB"), std::string::npos) << byUrl.incomplete;
        EXPECT_LE(byUrl.http.bodyBytes, settings.forwardBudgetBytes);
        ASSERT_LE(byUrl.properties.size(), byPath.properties.size());
        EXPECT_FALSE(byUrl.properties.empty());
        for (size_t i = 0; i < byUrl.properties.size(); ++i)
            EXPECT_EQ(byUrl.properties[i].text + std::to_string(byUrl.properties[i].value),
                      byPath.properties[i].text + std::to_string(byPath.properties[i].value));
        EXPECT_NE(Jsonl(byUrl, path).find("\"incomplete\":{\"kind\":\"no_range_support\""), std::string::npos);
        ++incomplete;
    }
    EXPECT_GE(whole, 12u);
    EXPECT_GE(incomplete, 2u); // the 700 MB WAVE and the AVI above 4 GiB
    // A budget that ends before the INFO: the header's properties stand.
    settings.forwardBudgetBytes = 1 << 20;
    Reader bounded(fixture.module()); // a reader takes the client's settings at its first URL
    FileResult cut = bounded.Read(base + "plain/after-5000000.avi", options);
    EXPECT_TRUE(cut.ok()) << cut.error;
    EXPECT_EQ(cut.incompleteKind, "no_range_support");
    EXPECT_NE(cut.incomplete.find("budget of 1 MiB"), std::string::npos) << cut.incomplete;
    EXPECT_EQ(cut.properties.size(), 4u); // the frame sizes, no title or comment
    EXPECT_LE(cut.http.bodyBytes, settings.forwardBudgetBytes);
    server.Stop();
}

// Files within the head need it alone; one reader keeps one connection.
TEST(HttpReader, SmallFilesTakeOneRequestOverOneConnection)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    Reader reader(fixture.module());
    size_t mark = fixture.nginx().Mark();
    std::vector<std::string> samples = fixture.sampleNames();
    ASSERT_FALSE(samples.empty());
    for (const std::string& name : samples) {
        FileResult result = reader.Read(fixture.nginx().Url("samples/" + name));
        ASSERT_TRUE(result.ok()) << name << ": " << result.error;
        EXPECT_EQ(result.http.requests, 1u) << name;
    }
    std::vector<Logged> log = fixture.nginx().LogSince(mark, samples.size());
    ASSERT_EQ(log.size(), samples.size());
    std::set<std::string> connections;
    for (const Logged& line : log) connections.insert(line.connection);
    EXPECT_EQ(connections.size(), 1u);
}

// The HostIo itself: reads at scattered positions give the file's bytes,
// from the cached blocks where they hold them.
TEST(HttpIo, ScatteredReadsGiveTheFilesBytes)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    std::string name = "random-300k.bin";
    std::ifstream in(fixture.docroot() + "/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 300000u);

    HttpSettings settings;
    settings.headBytes = 16 * 1024;
    settings.windowBytes = 8 * 1024;
    settings.cachedWindows = 2;
    settings.maxWindowBytes = settings.windowBytes; // windows that never grow: each request is bounded below
    Result<std::unique_ptr<HttpIo>> made = HttpIo::Create(settings);
    ASSERT_TRUE(made) << made.reason();
    HttpIo& http = *made.value();
    ASSERT_TRUE(http.Open(fixture.nginx().Url(name))) << http.error().reason;
    EXPECT_EQ(http.size(), bytes.size());
    EXPECT_EQ(std::string(http.head().begin(), http.head().end()), bytes.substr(0, 16 * 1024));
    HostIo* io = http.io();
    uint32_t length = 0;
    ASSERT_EQ(io->Seek(io, HOST_IO_SEEK_END, 0), 0);
    ASSERT_EQ(io->Tell(io, &length), 0);
    EXPECT_EQ(length, bytes.size());

    std::mt19937 random(7);
    std::vector<uint8_t> buffer(5000);
    for (int i = 0; i < 200; ++i) {
        uint64_t at = random() % (bytes.size() + 100);
        ASSERT_EQ(io->Seek64(io, HOST_IO_SEEK_SET, static_cast<int64_t>(at)), 0);
        uint32_t got = 0;
        ASSERT_EQ(io->Read(io, buffer.data(), static_cast<uint32_t>(buffer.size()), &got), 0) << http.error().reason;
        if (at >= bytes.size()) {
            EXPECT_EQ(got, 0u);
            continue;
        }
        ASSERT_GT(got, 0u) << at;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), bytes.substr(at, got)) << at;
        int64_t position = 0;
        io->Tell64(io, &position);
        EXPECT_EQ(static_cast<uint64_t>(position), at + got);
    }
    EXPECT_FALSE(http.error()) << http.error().reason;
    // Every request brought one window (or the head), never more.
    EXPECT_LE(http.stats().bodyBytes, http.stats().requests * settings.windowBytes + settings.headBytes);
}

// ---- HTTPS ------------------------------------------------------------------

TEST(HttpReader, HttpsTrustsOnlyTheGivenCertificate)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    const std::string name = "info-after-data-700m.wav";
    std::string path = fixture.docroot() + "/" + name;
    FileResult byPath = ReadFile(fixture.module(), path);

    HttpSettings trusted;
    trusted.caFile = fixture.certificate().certPath;
    Reader reader(fixture.module());
    ReadOptions options;
    options.http = &trusted;
    FileResult byUrl = reader.Read(fixture.nginx().TlsUrl(name), options);
    EXPECT_EQ(Jsonl(byUrl, path), Jsonl(byPath, path));
    EXPECT_EQ(byUrl.http.requests, 2u);

    struct Case {
        const char* what;
        std::string url;
        bool withCa;
        bool insecure;
        std::string_view kind; // empty: read
    } cases[] = {
        {"the system's store does not know it", fixture.nginx().TlsUrl(name), false, false, "tls"},
        {"another name than the certificate's", fixture.nginx().TlsUrl(name, "localhost"), true, false, "tls"},
        {"explicitly insecure", fixture.nginx().TlsUrl(name), false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpSettings settings;
        if (c.withCa) settings.caFile = fixture.certificate().certPath;
        settings.insecure = c.insecure;
        settings.retries = 0;
        options.http = &settings;
        Reader fresh(fixture.module()); // the settings are taken at a reader's first URL
        FileResult result = fresh.Read(c.url, options);
        EXPECT_EQ(result.errorKind, c.kind) << result.error;
        EXPECT_EQ(result.ok(), c.kind.empty()) << result.error;
        if (!c.kind.empty()) {
            EXPECT_TRUE(result.properties.empty());
        }
    }
}

// ---- Faults -------------------------------------------------------------------

struct FaultCase {
    std::string path;
    std::string_view kind;  // the error kind; empty: the file is read
    std::string reasonPart; // in the error (or empty)
    uint64_t requests;      // as the client counted them
    std::vector<std::string> properties;
};

const std::vector<std::string> kFmtOnly = {"channels = 2", "sample_rate = 48000"};
const std::vector<std::string> kWhole = {"channels = 2", "sample_rate = 48000", "title \"Misbehaving\"",
                                         "artist \"riffmeta tests\""};

TEST(HttpFaults, EachFaultGetsItsErrorAndStaysBounded)
{
    HttpFixture& fixture = HttpFixture::Get();
    const http::Misbehaving& server = fixture.misbehaving();
    ASSERT_TRUE(server.ok());
    HttpSettings settings;
    settings.retryDelayMs = 5;
    settings.stallSeconds = 1;
    settings.requestTimeoutMs = 5000;
    settings.connectTimeoutMs = 2000;
    const std::vector<FaultCase> cases = {
        {"/ok", "", "", 2, kWhole},
        {"/strict", "", "", 2, kWhole}, // the requests ask for identity and one range
        {"/status/404", "not_found", "404", 1, {}},
        {"/status/410", "not_found", "410", 1, {}},
        {"/status/403", "permission", "403", 1, {}},
        {"/status/401", "permission", "401", 1, {}},
        {"/status/400", "io", "400", 1, {}},
        {"/status/503", "io", "after 3 attempts", 3, {}},
        {"/status/500", "io", "500", 3, {}},
        {"/flaky/503/2", "", "", 4, kWhole}, // two retries, then the head and a window
        {"/flaky/429/1", "", "", 3, kWhole},
        {"/reset-after/0", "io", "after 3 attempts", 3, {}},
        {"/reset-after/1", "io", "read error", 4, kFmtOnly}, // the head read, the window reset
        {"/cut-short", "io", "after 3 attempts", 3, {}},
        {"/short-length", "io", "cut short", 3, {}},
        {"/overlong", "io", "more than the range", 1, {}},
        {"/wrong-range", "io", "another range", 1, {}},
        {"/no-content-range", "io", "Content-Range", 1, {}},
        {"/huge-length", "io", "Content-Range", 1, {}},
        {"/gzip", "io", "encoded", 1, {}},
        // 64 MiB of 64 KiB blocks that each begin with the file: read forward
        // to where its INFO would be, which holds the next block's bytes.
        {"/norange", "", "", 2, kFmtOnly},
        {"/norange-small", "", "", 1, {"channels = 1", "sample_rate = 8000"}},
        {"/unsatisfiable", "io", "416", 1, {}},
        {"/changed-length", "changed", "length changed", 2, kFmtOnly},
        {"/changed-etag", "changed", "ETag", 2, kFmtOnly},
        {"/stall", "timeout", "", 1, {}},
        {"/stall-body", "timeout", "", 1, {}},
        {"/redirect-loop", "redirect", "more than 5 redirects", 6, {}}, // five followed, then refused
        {"/redirect-file", "redirect", "another protocol (file:///etc/passwd)", 1, {}},
        {"/redirect-ok", "", "", 3, kWhole}, // the window goes to where the head was sent
        // A redirect's body is an error body: 16 KiB taken, then the
        // connection is dropped (not 2 GiB, not a chunked body without end).
        {"/redirect-body/2147483648", "", "", 3, kWhole},
        {"/redirect-endless", "", "", 3, kWhole},
        // Refused before a socket is opened to it.
        {"/redirect-link-local", "redirect", "169.254.169.254, a link-local address", 1, {}},
        {"/retry-after", "io", "Retry-After: 3600 (not waited for) (after 3 attempts)", 3, {}},
        // No ETag, another Last-Modified: the window is another version's.
        {"/changed-modified", "changed", "Last-Modified", 2, kFmtOnly},
        {"/garbage", "protocol", "not a valid HTTP answer", 1, {}},
        {"/http09", "protocol", "HTTP/0.9", 1, {}},
        {"/huge-header", "protocol", "header line too long", 1, {}},
        {"/many-headers", "protocol", "headers are longer than 65536 bytes", 1, {}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.path);
        Reader reader(fixture.module());
        ReadOptions options;
        options.http = &settings;
        FileResult result = reader.Read(server.Url(c.path), options);
        EXPECT_EQ(result.errorKind, c.kind) << result.error;
        EXPECT_EQ(result.ok(), c.kind.empty()) << result.error;
        EXPECT_NE(result.error.find(c.reasonPart), std::string::npos) << result.error;
        EXPECT_EQ(result.http.requests, c.requests);
        EXPECT_EQ(Render(result), c.properties);
        // Never a download: at most a head or a window a request, and what
        // one libcurl read brings past it before the transfer is stopped;
        // a server without ranges, the head and the file read forward once.
        const uint64_t bound = c.path == "/norange" ? settings.headBytes + result.size.value_or(0) + CURL_MAX_WRITE_SIZE
                                                    : c.requests * (uint64_t{settings.headBytes} + CURL_MAX_WRITE_SIZE);
        EXPECT_LE(result.http.bodyBytes, bound);
    }
}

// An empty file served is the empty file read locally: refused as no RIFF
// file with the same words, and the same JSON.
TEST(HttpFaults, EmptyAndUnreachable)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.misbehaving().ok());
    Reader reader(fixture.module());
    FileResult empty = reader.Read(fixture.misbehaving().Url("/empty"));
    FileResult local = reader.Read(fixture.docroot() + "/empty.wav");
    EXPECT_EQ(Jsonl(empty, "x"), Jsonl(local, "x"));
    EXPECT_EQ(empty.error, "empty file");

    HttpSettings settings;
    settings.retryDelayMs = 5;
    ReadOptions options;
    options.http = &settings;
    struct Case {
        std::string url;
        std::string_view kind;
        uint64_t requests;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(http::FreePort()) + "/nothing-listens.wav", "io", 3},
        {"http://[::1/bad", "url", 1},
        {"https://127.0.0.1:1/a b.wav", "url", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Reader fresh(fixture.module());
        FileResult result = fresh.Read(c.url, options);
        EXPECT_EQ(result.errorKind, c.kind) << result.error;
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.http.requests, c.requests);
    }
}

// A body that drips just fast enough never stalls, and one that stops 100
// bytes short is retried: the file's own bound ends both, its requests and
// retries together (without it: 22 s and 66 s). A retry whose wait would
// pass the bound is not made.
TEST(HttpFaults, TheFilesTimeIsBounded)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.misbehaving().ok());
    struct Case {
        const char* path;
        uint32_t retryDelayMs;
        const char* reasonPart;
    } cases[] = {
        {"/drip/1500", 100, "the file took longer than its bound of 2.0 s (1 request)"},
        {"/drip-cut/1500", 100, "the file took longer than its bound of 2.0 s (1 request)"},
        {"/status/503", 3000, "no time left for another attempt within its bound of 2.0 s (1 request); before: "
                              "HTTP status 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpSettings settings;
        settings.stallSeconds = 1;
        settings.maxFileMs = 2000;
        settings.retryDelayMs = c.retryDelayMs;
        ReadOptions options;
        options.http = &settings;
        Reader reader(fixture.module());
        auto start = std::chrono::steady_clock::now();
        FileResult result = reader.Read(fixture.misbehaving().Url(c.path), options);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.errorKind, "timeout") << result.error;
        EXPECT_NE(result.error.find(c.reasonPart), std::string::npos) << result.error;
        EXPECT_LT(seconds, 10.0); // stopped near its 2 s, not after minutes
    }
}

// Redirects over TLS: within it followed, down to plain HTTP refused, and
// (with sameHost) to another host name refused; the error says where.
TEST(HttpFaults, RedirectsAreCheckedHopByHop)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    ASSERT_TRUE(fixture.misbehaving().ok());
    struct Case {
        std::string url;
        bool sameHost;
        std::string_view kind;
        std::string reasonPart;
    } cases[] = {
        {fixture.nginx().TlsUrl("to-tls/info-first.wav"), false, "", ""},
        {fixture.nginx().TlsUrl("to-plain/info-first.wav"), false, "redirect",
         "from https to http (" + fixture.nginx().Url("info-first.wav") + ") refused"},
        {fixture.misbehaving().Url("/redirect-host"), true, "redirect", "another host (http://localhost:"},
        {fixture.misbehaving().Url("/redirect-ok?same-host"), true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpSettings settings;
        settings.caFile = fixture.certificate().certPath;
        settings.sameHost = c.sameHost;
        ReadOptions options;
        options.http = &settings;
        Reader reader(fixture.module());
        FileResult result = reader.Read(c.url, options);
        EXPECT_EQ(result.errorKind, c.kind) << result.error;
        EXPECT_NE(result.error.find(c.reasonPart), std::string::npos) << result.error;
        EXPECT_EQ(result.path, c.url);
        if (c.kind.empty()) {
            EXPECT_FALSE(result.properties.empty());
        }
    }
}

// The bound on the bytes one file fetches: the head fits, no window does.
TEST(HttpFaults, BytesFetchedPerFileAreBounded)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.misbehaving().ok());
    HttpSettings settings;
    settings.fetchFactor = 1;
    settings.fetchAllowanceBytes = 0;
    ReadOptions options;
    options.http = &settings;
    Reader reader(fixture.module());
    FileResult result = reader.Read(fixture.misbehaving().Url("/ok?bounded"), options);
    EXPECT_EQ(result.errorKind, "io");
    EXPECT_NE(result.error.find("would fetch more than 1 times"), std::string::npos) << result.error;
    EXPECT_EQ(Render(result), kFmtOnly);
    EXPECT_EQ(result.http.requests, 1u);
}

} // namespace
} // namespace riffmeta::host::test
