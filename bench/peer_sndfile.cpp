// The libsndfile peer: per WAVE file its format and the INFO strings that
// libsndfile maps, one JSON line a file.
//
//   bench_peer_sndfile [--files-from FILE|-] PATH...
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_list.h"

namespace {

// Asks libsndfile for each listed file in turn and prints what it reports, with the table of
// string kinds deciding which tags are looked up. A file that will not open still gets a line,
// with an error in place of the format, and the run goes on.
struct StringKind {
    int type;
    const char* name;
};
// Table order is the order of the keys in the output.
constexpr StringKind kStrings[] = {
    {SF_STR_TITLE, "title"}, {SF_STR_ARTIST, "artist"},     {SF_STR_COMMENT, "comment"},     {SF_STR_DATE, "date"},
    {SF_STR_GENRE, "genre"}, {SF_STR_SOFTWARE, "software"}, {SF_STR_COPYRIGHT, "copyright"}, {SF_STR_ALBUM, "album"},
};

std::string Json(const char* text) { return riffmeta::bench::JsonText(text); }

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (!riffmeta::bench::CollectPaths(argc, argv, &paths)) return 2;
    int failures = 0;
    for (const std::string& path : paths) {
        // libsndfile wants the format field zero before a read open.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) {
            ++failures;
            // With no handle after a failed open, null asks for the error of that open.
            std::printf("{\"path\":\"%s\",\"error\":\"%s\"}\n", path.c_str(), Json(sf_strerror(nullptr)).c_str());
            continue;
        }
        std::printf("{\"path\":\"%s\",\"channels\":%d,\"sample_rate\":%d", path.c_str(), info.channels,
                    info.samplerate);
        // A null result means the string is absent, so its key is left out.
        for (const StringKind& kind : kStrings)
            if (const char* text = sf_get_string(file, kind.type))
                std::printf(",\"%s\":\"%s\"", kind.name, Json(text).c_str());
        std::printf("}\n");
        sf_close(file);
    }
    return failures == 0 ? 0 : 1;
}
