// The document root: builder fixtures of each kind the tool meets, sparse
// WAVEs whose INFO follows hundreds of MB of samples, a file above 4 GiB,
// and the samples.
#include "http_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "riff_builder.h"

namespace riffmeta::host::test {
namespace {

using namespace riffmeta::test;

// Builds the files that the HTTP tests serve, and starts the servers over them when they are first
// asked for. Get makes one shared fixture through the constructor, which loads the module, writes
// or links each file under www, records its relative name and makes the certificate. nginx() and
// misbehaving() then start their server at the first call and return the same one afterwards.
// Release destroys the fixture, so references obtained from Get end there.
std::unique_ptr<HttpFixture>& Instance()
{
    static std::unique_ptr<HttpFixture> instance;
    return instance;
}

// A WAVE of `dataBytes` of silence with its INFO after them; the silence
// is a hole in the file.
void WriteSparseWave(const std::string& path, uint32_t dataBytes, const Bytes& info)
{
    // The form size counts what follows its own field: 4 for WAVE, 24 for the fmt chunk, 8 for the
    // data header, then samples and INFO. The sum must fit 32 bits.
    Bytes head = "RIFF" + Le32(4 + 24 + 8 + dataBytes + static_cast<uint32_t>(info.size())) + "WAVE" +
                 Chunk("fmt ", Fmt(2, 44100)) + "data" + Le32(dataBytes);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Writing INFO past the end leaves the gap unwritten, and it reads as zeros. With 700 MiB of
    // samples the head is 44 bytes, so INFO lands at 44 + 734003200 = 734003244.
    bool ok = fd >= 0 && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
              ::pwrite(fd, info.data(), info.size(), static_cast<off_t>(head.size() + dataBytes)) ==
                  static_cast<ssize_t>(info.size());
    // Closed before the throw, so a failed write leaks no descriptor.
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

// Above 4 GiB: an AVI whose first form ends past 3 GiB, the rest of the file
// a hole, as in the host's tests of local files.
void WriteLongAvi(const std::string& path)
{
    Bytes hdrl = List("hdrl", Chunk("avih", Avih(1920, 1080)));
    const uint32_t moviStart = 12 + static_cast<uint32_t>(hdrl.size());
    const uint32_t infoStart = 0xD0000000u;
    Bytes info = List("INFO", Chunk("INAM", Z("Long take")));
    const uint32_t formEnd = infoStart + static_cast<uint32_t>(info.size());
    // The movi list's size leaves out its own 8-byte header, so the list ends exactly at infoStart
    // (3.25 GiB), where a reader stepping over it finds INFO. The form size likewise stops at
    // formEnd.
    Bytes head = "RIFF" + Le32(formEnd - 8) + "AVI " + hdrl + "LIST" + Le32(infoStart - moviStart - 8) + "movi";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
              ::pwrite(fd, info.data(), info.size(), infoStart) == static_cast<ssize_t>(info.size()) &&
              ::ftruncate(fd, static_cast<off_t>(uint64_t{5} << 30)) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

} // namespace

HttpFixture& HttpFixture::Get()
{
    std::unique_ptr<HttpFixture>& instance = Instance();
    // If the constructor throws, the pointer stays empty and the next call tries again.
    if (!instance) {
        instance.reset(new HttpFixture());
        // Instance()'s static was set up first, and exit runs in reverse order, so Release still
        // finds the pointer alive.
        std::atexit(&HttpFixture::Release);
    }
    return *instance;
}

// Members go in reverse order of declaration: both servers before the module and dir_. An empty
// pointer makes this a no-op.
void HttpFixture::Release() { Instance().reset(); }

HttpFixture::HttpFixture()
{
    Result<std::unique_ptr<Module>> loaded = Module::Load(kModulePath);
    if (!loaded) throw std::runtime_error(loaded.reason());
    module_ = std::move(loaded).value();
    docroot_ = dir_.path() + "/www";

    Bytes info = List("INFO", Chunk("INAM", Z("After the data")) + Chunk("IART", Z("riffmeta")));
    Bytes fmt = Chunk("fmt ", Fmt(2, 44100));
    Bytes avi =
        Riff("AVI ", List("hdrl", Chunk("avih", Avih(64, 48)) +
                                      List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(64, 48)) +
                                                       Chunk("strn", Z("Camera")))) +
                         List("INFO", Chunk("INAM", Z("Clip"))) + List("movi", Fill(300000)) + Chunk("idx1", Fill(64)));
    // The fixed seed gives the same noise in every run.
    std::mt19937 random(11);
    Bytes noise(300000, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    struct Fixture {
        std::string name;
        Bytes bytes;
    } fixtures[] = {
        {"info-first.wav", Riff("WAVE", fmt + info + Chunk("data", Fill(1000)))},
        {"info-after-data-50k.wav", Riff("WAVE", fmt + Chunk("data", Fill(50000)) + info)},
        {"two-streams.avi", avi},
        {"truncated.wav", RiffSized("WAVE", 100000, fmt + Chunk("data", Fill(100)))},
        {"streamed.wav", RiffSized("WAVE", 0xFFFFFFFFu, fmt + info)},
        {"rf64.wav", "RF64" + Le32(0xFFFFFFFFu) + "WAVE" + fmt},
        {"not-riff.txt", "just some text\n"},
        {"empty.wav", ""},
        {"eleven-bytes.wav", "RIFF\x04\0\0\0WAV"},
        {"sub dir/name with spaces.wav", Riff("WAVE", fmt)},
        {"random-300k.bin", noise},
    };
    for (const Fixture& fixture : fixtures) {
        // The www/ prefix has to match docroot_. These writes come first because WriteSparseWave
        // and WriteLongAvi create no folders.
        dir_.Write("www/" + fixture.name, fixture.bytes);
        served_.push_back(fixture.name);
    }
    WriteSparseWave(docroot_ + "/info-after-data-700m.wav", 700u << 20, info);
    served_.push_back("info-after-data-700m.wav");
    WriteLongAvi(docroot_ + "/above-4gib.avi");
    served_.push_back("above-4gib.avi");

    std::filesystem::create_directories(docroot_ + "/samples");
    for (const auto& entry : std::filesystem::directory_iterator(kSamplesDir)) {
        std::string name = entry.path().filename().string();
        if (!name.ends_with(".wav") && !name.ends_with(".avi")) continue;
        std::filesystem::copy_file(entry.path(), docroot_ + "/samples/" + name);
        samples_.push_back(name);
        served_.push_back("samples/" + name);
    }
    // The files real writers made (tests/corpus/make_real.sh), and the extra
    // corpus where one is named: linked, not copied.
    std::pair<std::string, std::string> corpora[] = {{kCorpusDir, "real"}, {kExtraCorpusDir, "extra"}};
    for (const auto& [folder, served] : corpora) {
        // With an error code, an absent corpus folder is skipped instead of throwing.
        std::error_code error;
        if (folder.empty() || !std::filesystem::is_directory(folder, error)) continue;
        std::filesystem::create_directory_symlink(folder, docroot_ + "/" + served);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (entry.is_regular_file(error))
                served_.push_back(served + "/" + std::filesystem::relative(entry.path(), folder).string());
        }
    }
    // Directory iteration has no set order; sorting makes it repeatable.
    std::sort(samples_.begin(), samples_.end());
    std::sort(served_.begin(), served_.end());
    // Kept beside www, outside the document root.
    certificate_ = http::MakeCertificate(dir_.path());
}

const http::Nginx& HttpFixture::nginx()
{
    if (!nginx_) {
        std::filesystem::create_directories(dir_.path() + "/nginx");
        nginx_ = std::make_unique<http::Nginx>(docroot_, dir_.path() + "/nginx", certificate_);
    }
    return *nginx_;
}

const http::Misbehaving& HttpFixture::misbehaving()
{
    if (!misbehaving_) misbehaving_ = std::make_unique<http::Misbehaving>(dir_.path(), 120);
    return *misbehaving_;
}

} // namespace riffmeta::host::test
