// Deterministic corpus for the comparison runs: WAVE and AVI files whose
// metadata sits where real writers put it, most of it after the sample data,
// and whose sample data are holes, so that files of hundreds of MB or more
// than 4 GiB cost no disk. The same seed and count give the same files.
//
//   bench_corpus_gen [--seed N] [--count N] [--out DIR]
//
// Writes DIR/files/*, the lists DIR/all.txt, DIR/wav.txt, DIR/avi.txt (one
// absolute path a line), DIR/manifest.tsv (what each file holds), and the
// flat-cost pair DIR/flat/small.wav and DIR/flat/huge.wav.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint64_t Below(uint64_t n) { return Next() % n; }
    uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
    template <class T>
    const T& Pick(const std::vector<T>& items)
    {
        return items[Below(items.size())];
    }

private:
    uint64_t state_;
};

Bytes Le16(uint16_t v) { return Bytes{char(v & 0xFF), char(v >> 8)}; }
Bytes Le32(uint32_t v) { return Bytes{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}; }
Bytes Z(std::string_view text) { return Bytes(text) + Bytes(1, '\0'); }
Bytes ChunkHeader(std::string_view id, uint32_t size) { return Bytes(id) + Le32(size); }
Bytes Chunk(std::string_view id, const Bytes& data)
{
    Bytes out = ChunkHeader(id, static_cast<uint32_t>(data.size())) + data;
    if (data.size() % 2 != 0) out += '\0';
    return out;
}
Bytes List(std::string_view type, const Bytes& children) { return Chunk("LIST", Bytes(type) + children); }

Bytes WaveFormat(uint16_t channels, uint32_t sampleRate, uint16_t bits)
{
    uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return Le16(1) + Le16(channels) + Le32(sampleRate) + Le32(sampleRate * blockAlign) + Le16(blockAlign) + Le16(bits);
}

// What a file holds, for the manifest and the peers' check.
struct Meta {
    std::string title, artist, comment, date, genre, software;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t width = 0, height = 0;
    std::string videoName, audioName;
    std::string maker, model; // Exif, when present
};

const std::vector<std::string> kWords = {"Amber",  "Basalt",  "Cedar",   "Delta",   "Ember",  "Fjord",  "Granite",
                                         "Harbor", "Indigo",  "Juniper", "Kestrel", "Lagoon", "Meadow", "Nimbus",
                                         "Orchid", "Prairie", "Quartz",  "Raven",   "Sierra", "Tundra"};
const std::vector<std::string> kArtists = {"The Field Recorders", "Ana Ortiz",    "Quiet Room Ensemble",
                                           "K. Nakamura",         "Brass Harbor", "Lena Holm"};
const std::vector<std::string> kGenres = {"Ambient", "Field Recording", "Speech", "Classical", "Jazz"};
const std::vector<std::string> kSoftware = {"Lavf59.27.100", "Sound Forge 11.0", "Audacity 3.2", "Adobe Premiere Pro"};

Meta MakeMeta(Random& random, int index)
{
    Meta m;
    m.title = random.Pick(kWords) + " " + random.Pick(kWords) + " No. " + std::to_string(index);
    m.artist = random.Pick(kArtists);
    m.comment =
        "Take " + std::to_string(random.Between(1, 40)) + ", recorded near the " + random.Pick(kWords) + " ridge";
    m.date = std::to_string(random.Between(1998, 2025)) + "-" + std::to_string(random.Between(10, 12)) + "-" +
             std::to_string(random.Between(10, 28));
    m.genre = random.Pick(kGenres);
    m.software = random.Pick(kSoftware);
    static const std::vector<uint16_t> channelChoices = {1, 2, 2, 2, 6};
    static const std::vector<uint32_t> rateChoices = {22050, 44100, 44100, 48000, 96000};
    m.channels = random.Pick(channelChoices);
    m.sampleRate = random.Pick(rateChoices);
    return m;
}

Bytes InfoList(const Meta& m)
{
    return List("INFO", Chunk("INAM", Z(m.title)) + Chunk("IART", Z(m.artist)) + Chunk("ICMT", Z(m.comment)) +
                            Chunk("ICRD", Z(m.date)) + Chunk("IGNR", Z(m.genre)) + Chunk("ISFT", Z(m.software)));
}

Bytes ExifList(const Meta& m)
{
    return List("exif", Chunk("ever", Bytes("0220")) + Chunk("ecor", Z(m.maker)) + Chunk("emdl", Z(m.model)) +
                            Chunk("etim", Z(m.date + " 10:00:00")) + Chunk("eucm", Bytes(8, '\0') + m.comment));
}

// A file built from pieces at given offsets; the gaps stay holes.
struct Piece {
    uint64_t offset;
    Bytes bytes;
};

bool WriteSparse(const fs::path& path, const std::vector<Piece>& pieces, uint64_t fileSize)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::cerr << "cannot create " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(fileSize)) == 0;
    for (const Piece& piece : pieces) {
        if (!ok) break;
        ok = ::pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)) ==
             static_cast<ssize_t>(piece.bytes.size());
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) std::cerr << "cannot write " << path << ": " << std::strerror(errno) << "\n";
    return ok;
}

enum class Kind { WavSmall, WavLarge, WavBare, WavOver4G, Avi };

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::WavSmall: return "wav-small";
    case Kind::WavLarge: return "wav-large";
    case Kind::WavBare: return "wav-bare";
    case Kind::WavOver4G: return "wav-over4g";
    case Kind::Avi: return "avi";
    }
    return "?";
}

struct Built {
    std::vector<Piece> pieces;
    uint64_t fileSize = 0;
    bool hasInfo = false, hasExif = false;
};

// RIFF WAVE: fmt, data of `dataBytes` (a hole), then the lists that follow
// the data. `formSizeOverride` stands for writers that could not fill the
// form size in.
Built Wave(const Meta& m, uint64_t dataBytes, bool withInfo, bool withExif,
           std::optional<uint32_t> dataSizeOverride = {}, std::optional<uint32_t> formSizeOverride = {},
           uint64_t trailingBytes = 0)
{
    Bytes head = Bytes("WAVE") + Chunk("fmt ", WaveFormat(m.channels, m.sampleRate, 16));
    uint32_t dataSizeField = dataSizeOverride.value_or(static_cast<uint32_t>(dataBytes));
    head += ChunkHeader("data", dataSizeField);
    Bytes tail;
    if (dataBytes % 2 != 0) tail += '\0';
    if (withInfo) tail += InfoList(m);
    if (withExif) tail += ExifList(m);
    uint64_t formBytes = head.size() + dataBytes + tail.size();
    uint32_t formSize = formSizeOverride.value_or(static_cast<uint32_t>(formBytes));
    Built b;
    b.pieces.push_back({0, ChunkHeader("RIFF", formSize) + head});
    if (!tail.empty()) b.pieces.push_back({8 + head.size() + dataBytes, tail});
    b.fileSize = 8 + formBytes + trailingBytes;
    b.hasInfo = withInfo;
    b.hasExif = withExif;
    return b;
}

// RIFF AVI with a video and an audio stream, each named, an INFO list after
// the header list (as ffmpeg writes it) or after the index (as some editors
// append it), a movi list of `frames` frames of uncompressed video (holes)
// with their audio, and an idx1 index.
Built Avi(Random& random, Meta& m, bool infoAtEnd)
{
    static const std::vector<std::array<uint32_t, 2>> sizes = {{320, 240}, {640, 480}, {720, 576}, {1280, 720}};
    auto [width, height] = random.Pick(sizes);
    m.width = width;
    m.height = height;
    uint32_t frames = static_cast<uint32_t>(random.Between(4, 60));
    uint32_t frameBytes = width * height * 3;
    uint32_t fps = 25;
    uint32_t audioBytesPerFrame = m.sampleRate * m.channels * 2 / fps;

    Bytes avih = Le32(1000000 / fps) + Le32(frameBytes * fps) + Le32(0) + Le32(0x10 /* has index */) + Le32(frames) +
                 Le32(0) + Le32(2) + Le32(frameBytes) + Le32(width) + Le32(height) + Bytes(16, '\0');
    auto rect = [](uint32_t w, uint32_t h) { return Le16(0) + Le16(0) + Le16(uint16_t(w)) + Le16(uint16_t(h)); };
    Bytes videoHeader = Bytes("vids") + Bytes("DIB ") + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(1) + Le32(fps) +
                        Le32(0) + Le32(frames) + Le32(frameBytes) + Le32(0xFFFFFFFF) + Le32(0) + rect(width, height);
    Bytes videoFormat = Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(24) + Le32(0) + Le32(frameBytes) +
                        Le32(0) + Le32(0) + Le32(0) + Le32(0);
    uint16_t blockAlign = static_cast<uint16_t>(m.channels * 2);
    Bytes audioHeader = Bytes("auds") + Le32(0) + Le32(0) + Le16(0) + Le16(0) + Le32(0) + Le32(blockAlign) +
                        Le32(m.sampleRate * blockAlign) + Le32(0) + Le32(frames * audioBytesPerFrame / blockAlign) +
                        Le32(audioBytesPerFrame) + Le32(0xFFFFFFFF) + Le32(blockAlign) + rect(0, 0);
    Bytes audioFormat = WaveFormat(m.channels, m.sampleRate, 16) + Le16(0);
    Bytes hdrl =
        List("hdrl",
             Chunk("avih", avih) +
                 List("strl", Chunk("strh", videoHeader) + Chunk("strf", videoFormat) + Chunk("strn", Z(m.videoName))) +
                 List("strl", Chunk("strh", audioHeader) + Chunk("strf", audioFormat) + Chunk("strn", Z(m.audioName))));
    Bytes head = Bytes("AVI ") + hdrl;
    if (!infoAtEnd) head += InfoList(m);

    // movi: per frame a video chunk and an audio chunk; only their headers are
    // written, the data are holes.
    uint64_t moviStart = 8 + head.size(); // file offset of the LIST header
    uint64_t moviDataBytes = 4 + uint64_t(frames) * (8 + frameBytes + 8 + audioBytesPerFrame);
    Built b;
    std::vector<Piece> frameHeaders;
    Bytes index;
    uint64_t at = moviStart + 12; // first chunk, past "LIST" size "movi"
    for (uint32_t i = 0; i < frames; ++i) {
        frameHeaders.push_back({at, ChunkHeader("00db", frameBytes)});
        index += Bytes("00db") + Le32(0x10) + Le32(uint32_t(at - (moviStart + 8))) + Le32(frameBytes);
        at += 8 + frameBytes;
        frameHeaders.push_back({at, ChunkHeader("01wb", audioBytesPerFrame)});
        index += Bytes("01wb") + Le32(0) + Le32(uint32_t(at - (moviStart + 8))) + Le32(audioBytesPerFrame);
        at += 8 + audioBytesPerFrame;
    }
    Bytes tail = Chunk("idx1", index);
    if (infoAtEnd) tail += InfoList(m);
    uint64_t fileSize = at + tail.size();
    b.pieces.push_back({0, ChunkHeader("RIFF", uint32_t(fileSize - 8)) + head +
                               ChunkHeader("LIST", uint32_t(moviDataBytes)) + "movi"});
    for (Piece& p : frameHeaders) b.pieces.push_back(std::move(p));
    b.pieces.push_back({at, tail});
    b.fileSize = fileSize;
    b.hasInfo = true;
    return b;
}

std::string Tsv(std::string_view s)
{
    std::string out(s);
    std::replace(out.begin(), out.end(), '\t', ' ');
    return out;
}

struct Options {
    uint64_t seed = 1;
    int count = 2000;
    fs::path out = "bench/results/tmp/corpus";
};

bool ParseArgs(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (arg == "--seed" && (v = value()))
            options->seed = std::strtoull(v, nullptr, 10);
        else if (arg == "--count" && (v = value()))
            options->count = std::atoi(v);
        else if (arg == "--out" && (v = value()))
            options->out = v;
        else {
            std::cerr << "usage: bench_corpus_gen [--seed N] [--count N] [--out DIR]\n";
            return false;
        }
    }
    return options->count > 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArgs(argc, argv, &options)) return 2;
    std::error_code error;
    fs::create_directories(options.out / "files", error);
    fs::create_directories(options.out / "flat", error);
    if (error) {
        std::cerr << "cannot create " << options.out << ": " << error.message() << "\n";
        return 1;
    }
    fs::path root = fs::absolute(options.out).lexically_normal();
    // Old files of another count would linger in the lists' folder.
    for (const auto& entry : fs::directory_iterator(root / "files")) fs::remove(entry.path(), error);

    // The mix: two thirds WAVE, one third AVI; of the WAVE files a tenth large
    // and sparse, a tenth without metadata, a few over 4 GiB, the rest small.
    int count = options.count;
    int waves = count * 67 / 100;
    if (count >= 2 && waves == 0) waves = 1;
    int over4g = count >= 100 ? 4 : (count >= 8 ? 1 : 0);
    int large = std::max(count >= 8 ? 1 : 0, waves / 10);
    int bare = std::max(count >= 8 ? 1 : 0, waves / 10);
    int small = std::max(0, waves - large - bare - over4g);
    int avis = count - small - large - bare - over4g;
    std::vector<Kind> kinds;
    kinds.insert(kinds.end(), small, Kind::WavSmall);
    kinds.insert(kinds.end(), large, Kind::WavLarge);
    kinds.insert(kinds.end(), bare, Kind::WavBare);
    kinds.insert(kinds.end(), over4g, Kind::WavOver4G);
    kinds.insert(kinds.end(), avis, Kind::Avi);

    Random random(options.seed);
    // A deterministic shuffle, so that a list mixes the kinds.
    for (size_t i = kinds.size(); i > 1; --i) std::swap(kinds[i - 1], kinds[random.Below(i)]);

    std::ofstream all(root / "all.txt"), wavList(root / "wav.txt"), aviList(root / "avi.txt");
    std::ofstream manifest(root / "manifest.tsv");
    manifest << "path\tkind\tsize\tinfo\texif\ttitle\tartist\tchannels\tsample_rate\twidth\theight\tstream_names\n";
    uint64_t apparentBytes = 0;
    int over4gSeen = 0;
    for (int i = 0; i < count; ++i) {
        Kind kind = kinds[i];
        Meta m = MakeMeta(random, i);
        Built b;
        std::string name;
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i);
        switch (kind) {
        case Kind::WavSmall: {
            bool exif = random.Below(5) == 0;
            if (exif) {
                m.maker = random.Pick(std::vector<std::string>{"Zoom", "Tascam", "Sony", "Olympus"});
                m.model = "Model " + std::to_string(random.Between(10, 99));
            }
            // 20 KB to 5 MB of samples, log-uniform.
            uint64_t bytes = uint64_t(20000.0 * std::pow(250.0, double(random.Below(1000)) / 1000.0));
            b = Wave(m, bytes & ~uint64_t(1), true, exif);
            name = std::string("wav-small-") + number + ".wav";
            break;
        }
        case Kind::WavLarge:
            b = Wave(m, random.Between(100, 900) << 20, true, false);
            name = std::string("wav-large-") + number + ".wav";
            break;
        case Kind::WavBare:
            b = Wave(m, random.Between(20000, 2000000) & ~uint64_t(1), false, false);
            name = std::string("wav-bare-") + number + ".wav";
            break;
        case Kind::WavOver4G:
            // Half of them end their form below 4 GiB, INFO included, and go
            // on past it (a recorder that kept writing); the other half carry
            // the sizes that writers put when the data outgrew 32 bits.
            if (over4gSeen++ % 2 == 0) {
                b = Wave(m, 0xFFF00000u, true, false, {}, {}, uint64_t(512) << 20);
            } else {
                b = Wave(m, (uint64_t(5) << 30), false, false, 0xFFFFFFFFu, 0xFFFFFFFFu);
            }
            name = std::string("wav-over4g-") + number + ".wav";
            break;
        case Kind::Avi:
            m.videoName = "Camera " + std::to_string(random.Between(1, 4)) + " video";
            m.audioName = "Camera mic " + std::string(m.channels == 1 ? "mono" : "stereo");
            b = Avi(random, m, random.Below(4) == 0);
            name = std::string("avi-") + number + ".avi";
            break;
        }
        fs::path path = root / "files" / name;
        if (!WriteSparse(path, b.pieces, b.fileSize)) return 1;
        apparentBytes += b.fileSize;
        all << path.string() << "\n";
        (kind == Kind::Avi ? aviList : wavList) << path.string() << "\n";
        manifest << path.string() << "\t" << KindName(kind) << "\t" << b.fileSize << "\t" << b.hasInfo << "\t"
                 << b.hasExif << "\t" << Tsv(b.hasInfo ? m.title : "") << "\t" << Tsv(b.hasInfo ? m.artist : "") << "\t"
                 << m.channels << "\t" << m.sampleRate << "\t"
                 << (kind == Kind::Avi ? std::to_string(m.width) + "\t" + std::to_string(m.height) : "\t") << "\t"
                 << (kind == Kind::Avi ? Tsv(m.videoName + "|" + m.audioName) : "") << "\n";
    }

    // The flat-cost pair: the same INFO after 50 KB of samples and after
    // almost 4 GiB of them.
    Random flatRandom(options.seed ^ 0xF1A7);
    Meta flat = MakeMeta(flatRandom, 0);
    if (!WriteSparse(root / "flat" / "small.wav", Wave(flat, 50000, true, false).pieces,
                     Wave(flat, 50000, true, false).fileSize))
        return 1;
    Built huge = Wave(flat, 0xFFFF0000u, true, false);
    if (!WriteSparse(root / "flat" / "huge.wav", huge.pieces, huge.fileSize)) return 1;

    std::cout << "corpus: " << count << " files (" << small << " small WAVE, " << large << " large WAVE, " << bare
              << " WAVE without metadata, " << over4g << " over 4 GiB, " << avis << " AVI), "
              << apparentBytes / (1 << 20) << " MiB apparent, in " << root.string() << "\n";
    return 0;
}
