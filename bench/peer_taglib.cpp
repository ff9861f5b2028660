// The TagLib peer: per WAVE file its INFO tag and audio properties, one JSON
// line a file, read as fast as TagLib reads (properties at Fast accuracy).
//
//   bench_peer_taglib [--files-from FILE|-] PATH...
#include <taglib/infotag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_list.h"

namespace {

std::string Json(const TagLib::String& text) { return riffmeta::bench::JsonText(text.to8Bit(true)); }

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    if (!riffmeta::bench::CollectPaths(argc, argv, &paths)) return 2;
    int failures = 0;
    for (const std::string& path : paths) {
        TagLib::RIFF::WAV::File file(path.c_str(), true, TagLib::AudioProperties::Fast);
        if (!file.isValid()) {
            ++failures;
            std::printf("{\"path\":\"%s\",\"error\":\"not read\"}\n", path.c_str());
            continue;
        }
        std::printf("{\"path\":\"%s\"", path.c_str());
        if (const TagLib::RIFF::WAV::Properties* audio = file.audioProperties())
            std::printf(",\"channels\":%d,\"sample_rate\":%d", audio->channels(), audio->sampleRate());
        if (file.hasInfoTag()) {
            const TagLib::RIFF::Info::FieldListMap fields = file.InfoTag()->fieldListMap();
            for (const auto& [id, value] : fields)
                std::printf(",\"%s\":\"%s\"", std::string(id.data(), id.size()).c_str(), Json(value).c_str());
        }
        std::printf("}\n");
    }
    return failures == 0 ? 0 : 1;
}
