// An ID3 genre as a reader wants it: the numbered references of the old
// genre list ("13", "(13)", "(4)Eurodisco") named, other texts as stored.
#ifndef RIFFMETA_HOST_ID3_GENRE_H
#define RIFFMETA_HOST_ID3_GENRE_H

#include <optional>
#include <string>
#include <string_view>

namespace riffmeta::host {

// The name of genre `number` of the numbered list (0 Blues to 191
// Psybient), or an empty view past its end.
std::string_view Id3GenreListName(unsigned number);

// The genre that `stored` (one value of a genre frame) names, or nothing
// when it is to stay as stored:
// - a number of the list alone ("13", written so by 2.4 taggers): its name;
// - references in parentheses ("(13)", "(RX)" remix, "(CR)" cover),
//   followed or not by a text: the text when there is one (it refines
//   the references, "(4)Eurodisco" is "Eurodisco"; "((" stands for a
//   literal "("), else the references' names joined by " / ".
// A number past the list's end, or a reference that is not one, leaves
// the whole value as stored.
std::optional<std::string> Id3GenreName(std::string_view stored);

} // namespace riffmeta::host

#endif
