// The numbered genre list that ID3 tags refer to, and the reading of a
// genre frame's references.
#include "id3_genre.h"

#include <array>

namespace riffmeta::host {
namespace {

// 0 to 79 the tag's first list, 80 to 191 the players' additions that
// taggers write as numbers too.
constexpr std::array<std::string_view, 192> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alt. Rock",
    "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult",
    "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic",
    "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock",
    // 80
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast-Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass",
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band",
    "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore",
    "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella",
    "Euro-House", "Dance Hall",
    // 126
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock",
    "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
    // 148
    "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM",
    "Eclectic", "Electro", "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient",
    "Industro-Goth", "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz",
    "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical",
    "Audiobook", "Audio Theatre", "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock",
    "Psybient"};
static_assert(kGenres.back() == "Psybient", "every entry in its place");

// The list's entry for a number of one to three digits, or an empty view.
std::string_view ListEntry(std::string_view digits)
{
    if (digits.empty() || digits.size() > 3) return {};
    unsigned number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {};
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return Id3GenreListName(number);
}

} // namespace

std::string_view Id3GenreListName(unsigned number) { return number < kGenres.size() ? kGenres[number] : ""; }

std::optional<std::string> Id3GenreName(std::string_view stored)
{
    if (std::string_view alone = ListEntry(stored); !alone.empty()) return std::string(alone);
    std::string names;
    size_t i = 0;
    while (i + 1 < stored.size() && stored[i] == '(' && stored[i + 1] != '(') {
        const size_t close = stored.find(')', i);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view inner = stored.substr(i + 1, close - i - 1);
        std::string_view name = inner == "RX" ? "Remix" : inner == "CR" ? "Cover" : ListEntry(inner);
        if (name.empty()) return std::nullopt;
        if (!names.empty()) names += " / ";
        names += name;
        i = close + 1;
    }
    std::string_view refinement = stored.substr(i);
    if (refinement.starts_with("((")) refinement.remove_prefix(1);
    if (!refinement.empty()) {
        if (i == 0 && refinement.size() == stored.size()) return std::nullopt; // no reference: as stored
        return std::string(refinement);
    }
    if (names.empty()) return std::nullopt;
    return names;
}

} // namespace riffmeta::host
