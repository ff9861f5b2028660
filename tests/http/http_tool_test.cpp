// The riffmeta tool over URLs: lists that mix paths and URLs keep their
// order with many workers, each URL's output is its path's, and libcurl is
// loaded only when a URL is given.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "http_fixture.h"
#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The JSON object of one line with its "path" value replaced.
std::string WithPath(const std::string& line, const std::string& path)
{
    size_t start = line.find("{\"path\":\"");
    size_t end = line.find("\",\"ok\"");
    if (start != 0 || end == std::string::npos) return "malformed: " + line;
    return "{\"path\":\"" + path + line.substr(end);
}

TEST(HttpTool, AListOfPathsAndUrlsKeepsItsOrderWithManyWorkers)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    struct Entry {
        std::string line; // as given
        std::string path; // the local file it names
    };
    std::vector<Entry> entries;
    for (const std::string& name : fixture.servedNames()) {
        if (name.find(' ') != std::string::npos) continue; // JSON compared after a plain substitution
        std::string path = fixture.docroot() + "/" + name;
        entries.push_back({path, path});
        entries.push_back({fixture.nginx().Url(name), path});
        entries.push_back({fixture.nginx().TlsUrl(name), path});
    }
    entries.push_back({fixture.nginx().Url("no-such-file.wav"), ""});
    entries.push_back({fixture.docroot() + "/no-such-file.wav", ""});
    std::shuffle(entries.begin(), entries.end(), std::mt19937(5));
    std::string list;
    for (const Entry& entry : entries) list += entry.line + "\n";

    RunResult run = RunProgram(kToolPath, {"--jsonl", "-j", "32", "--cacert", fixture.certificate().certPath,
                                           "--files-from", "-"},
                               list);
    EXPECT_EQ(run.exitStatus, 1) << run.err; // the two missing files
    std::vector<std::string> out = Lines(run.out);
    ASSERT_EQ(out.size(), entries.size()) << run.err;
    // Each line in the list's order; every URL's object is its file's.
    std::map<std::string, std::string> byPath;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].line == entries[i].path) byPath[entries[i].path] = out[i];
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].line);
        EXPECT_EQ(out[i].substr(0, 9 + entries[i].line.size()), "{\"path\":\"" + entries[i].line);
        if (entries[i].path.empty()) {
            EXPECT_NE(out[i].find("\"ok\":false"), std::string::npos);
            continue;
        }
        EXPECT_EQ(WithPath(out[i], entries[i].path), byPath[entries[i].path]);
    }
    // One error line for each failed object, in the same order.
    std::vector<std::string> errors = Lines(run.err);
    size_t next = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (out[i].find("\"ok\":false") == std::string::npos) continue;
        ASSERT_LT(next, errors.size());
        EXPECT_EQ(errors[next++].find("riffmeta: " + entries[i].line + ": "), 0u) << entries[i].line;
    }
    EXPECT_EQ(next, errors.size());
}

// The readable form of a URL is the path's, but for the first line.
TEST(HttpTool, ReadableOutputOfAUrlIsThatOfItsPath)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    for (const char* name : {"info-after-data-700m.wav", "two-streams.avi", "above-4gib.avi"}) {
        SCOPED_TRACE(name);
        RunResult byPath = RunProgram(kToolPath, {fixture.docroot() + "/" + name});
        RunResult byUrl = RunProgram(kToolPath, {fixture.nginx().Url(name)});
        ASSERT_EQ(byUrl.exitStatus, 0) << byUrl.err;
        std::vector<std::string> pathLines = Lines(byPath.out), urlLines = Lines(byUrl.out);
        ASSERT_FALSE(urlLines.empty());
        EXPECT_EQ(urlLines[0], fixture.nginx().Url(name));
        EXPECT_EQ(std::vector<std::string>(urlLines.begin() + 1, urlLines.end()),
                  std::vector<std::string>(pathLines.begin() + 1, pathLines.end()));
    }
}

// What only URLs need costs a run over local files nothing: libcurl is not
// even loaded (the dynamic loader's own account of what it opened).
TEST(HttpTool, LibcurlIsLoadedOnlyForUrls)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    std::string local = fixture.docroot() + "/info-first.wav";
    RunResult files = RunProgram("/usr/bin/env", {"LD_DEBUG=files", kToolPath, local});
    RunResult urls = RunProgram("/usr/bin/env", {"LD_DEBUG=files", kToolPath, fixture.nginx().Url("info-first.wav")});
    ASSERT_EQ(files.exitStatus, 0) << files.err;
    ASSERT_EQ(urls.exitStatus, 0) << urls.err;
    EXPECT_EQ(files.err.find("libcurl"), std::string::npos);
    EXPECT_NE(urls.err.find("libcurl"), std::string::npos);
}

// The URL options: what each makes of an HTTPS file and a stalled server,
// with the kind in the JSON; and the values they refuse.
TEST(HttpTool, UrlOptions)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    ASSERT_TRUE(fixture.misbehaving().ok());
    const std::string https = fixture.nginx().TlsUrl("info-first.wav");
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string outPart; // in standard output
    } cases[] = {
        {{"--jsonl", https}, 1, "\"error_kind\":\"tls\""},
        {{"--jsonl", "--cacert", fixture.certificate().certPath, https}, 0, "\"ok\":true"},
        {{"--jsonl", "--insecure", https}, 0, "\"ok\":true"},
        {{"--jsonl", "--timeout", "1", fixture.misbehaving().Url("/stall")}, 1, "\"error_kind\":\"timeout\""},
        {{"--jsonl", fixture.misbehaving().Url("/status/404")}, 1, "\"error_kind\":\"not_found\""},
        {{"--jsonl", "--timeout", "1", "--max-time", "2", fixture.misbehaving().Url("/drip/1500")}, 1,
         "bound of 2.0 s"},
        {{"--jsonl", "--same-host", fixture.misbehaving().Url("/redirect-host")}, 1, "another host"},
        {{"--jsonl", fixture.misbehaving().Url("/garbage")}, 1, "\"error_kind\":\"protocol\""},
        {{"--max-time", "0", https}, 2, ""},
        {{"--max-time", "3601", https}, 2, ""},
        {{"--timeout", "0", https}, 2, ""},
        {{"--timeout", "3601", https}, 2, ""},
        {{"--cacert=", https}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        RunResult run = RunProgram(kToolPath, c.args);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        EXPECT_NE(run.out.find(c.outPart), std::string::npos) << run.out;
    }
}

// A scheme no location row reads, and a certificate file that cannot be
// read, are usage errors at start that name what is wrong; in a list, such
// a URL is that entry's failure (kind url), never taken as a path.
TEST(HttpTool, UnknownSchemesAndUnreadableCertificatesAreRefusedAtStart)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.nginx().ok()) << fixture.nginx().failure();
    const std::string url = fixture.nginx().Url("info-first.wav");
    struct Case {
        std::vector<std::string> args;
        std::string errPart;
    } cases[] = {
        {{"ftp://host/x.wav"},
         "ftp://host/x.wav: the scheme ftp:// is not supported (only http://, https:// or s3://)"},
        {{"--jsonl", url, "GS://bucket/key.wav"}, "the scheme GS:// is not supported"},
        {{"ftp://user:secret@host/x.wav"}, "ftp://user:***@host/x.wav: the scheme ftp://"},
        {{"--cacert", "/nonexistent.pem", url}, "--cacert /nonexistent.pem: No such file or directory"},
        {{"--cacert", fixture.docroot(), url}, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        RunResult run = RunProgram(kToolPath, c.args);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
    }
    ScratchDir dir;
    RunResult listed = RunProgram(kToolPath, {"--jsonl", "--files-from", dir.Write("list.txt", url + "\nftp://host/x.wav\n")});
    EXPECT_EQ(listed.exitStatus, 1) << listed.err;
    EXPECT_NE(listed.out.find("\"ok\":true"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"error_kind\":\"url\""), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("the scheme ftp:// is not supported"), std::string::npos) << listed.out;
}

// A URL's password is sent (the server asks for it) but never shown: not in
// any form's path, not in an error line, not where a redirect went.
TEST(HttpTool, PasswordsInUrlsAreNeverShown)
{
    HttpFixture& fixture = HttpFixture::Get();
    ASSERT_TRUE(fixture.misbehaving().ok());
    auto withUser = [&](const std::string& path, const std::string& user) {
        std::string url = fixture.misbehaving().Url(path);
        return url.insert(url.find("//") + 2, user + "@");
    };
    const std::string read = withUser("/need-auth", "user:secret");
    const std::string shown = withUser("/need-auth", "user:***");
    const std::string missing = withUser("/redirect-credentials", "user:secret");
    for (std::string form : {"--jsonl", "--json", "--csv", "--trace", "--readable"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args = {read, missing};
        if (form != "--readable") args.insert(args.begin(), form);
        RunResult run = RunProgram(kToolPath, args);
        EXPECT_EQ(run.exitStatus, 1) << run.err; // the redirect's 404
        std::string all = run.out + run.err;
        EXPECT_EQ(all.find("secret"), std::string::npos) << all;
        EXPECT_EQ(all.find("hunter2"), std::string::npos) << all;
        if (form != "--trace") {
            EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
        }
        EXPECT_NE(run.err.find(withUser("/redirect-credentials", "user:***") + ": HTTP status 404"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("redirected to http://other:***@127.0.0.1:"), std::string::npos) << run.err;
    }
    // Without the password the server refuses: the request carried it.
    RunResult refused = RunProgram(kToolPath, {"--jsonl", withUser("/need-auth", "user")});
    EXPECT_NE(refused.out.find("\"error_kind\":\"permission\""), std::string::npos) << refused.out;
}

} // namespace
} // namespace riffmeta::host::test

namespace riffmeta::host::test {
namespace {

// Python's http.server ignores Range requests: the tool reads such a file
// forward up to --forward-budget, and a file whose INFO lies past it is read
// (exit 0) but says it is incomplete, in every form, the CSV's included.
TEST(HttpTool, AServerWithoutRangesIsReadUpToTheForwardBudget)
{
    ScratchDir root;
    Bytes hdrl = List("hdrl", Chunk("avih", Avih(32, 24)) +
                                  List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(32, 24))));
    const std::string late = root.Write("late.avi", Riff("AVI ", hdrl + List("movi", Fill(3u << 20)) + List("INFO", Chunk("INAM", Z("Late")))));
    ScratchDir work;
    http::WithoutRanges server(root.path(), work.path() + "/http-server.log");
    ASSERT_TRUE(server.ok());
    const std::string url = server.Url("late.avi");
    const std::string row = url + ",avi," + std::to_string(std::filesystem::file_size(late)) + ",false,0,,";

    RunResult whole = RunProgram(kToolPath, {"--csv", "--fields", "title", url});
    EXPECT_EQ(whole.exitStatus, 0) << whole.err;
    EXPECT_EQ(whole.out, "path,type,size,truncated,properties_dropped,cut,incomplete,error,error_kind,title\r\n" + row +
                             ",,,Late\r\n");
    struct Case {
        std::vector<std::string> args;
        std::string outPart;
    } cases[] = {
        {{"--csv", "--base-properties"}, row + "no_range_support,,,32,24,32,24\r\n"},
        {{"--csv", "--fields", "title,frame_width"}, row + "no_range_support,,,,32,32\r\n"},
        {{"--jsonl"}, "\"incomplete\":{\"kind\":\"no_range_support\",\"reason\":\"the server ignores Range requests"},
        {{}, "  incomplete (no_range_support): "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--forward-budget", "1", url});
        RunResult run = RunProgram(kToolPath, args);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.out.find(c.outPart), std::string::npos) << testing::PrintToString(c.args) << run.out;
        EXPECT_EQ(run.out.find("Late"), std::string::npos) << run.out;
    }
    server.Stop();
}

} // namespace
} // namespace riffmeta::host::test
