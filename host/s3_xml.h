// A small, strict XML reader for what an object store answers (a listing
// page, an error): elements, their text and the five named and numeric
// character references. Anything else it does not expect (a DOCTYPE, a
// processing instruction after the declaration, a tag left open, text
// outside the root) makes the document invalid rather than guessed at.
#ifndef RIFFMETA_HOST_S3_XML_H
#define RIFFMETA_HOST_S3_XML_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace riffmeta::host {

struct XmlElement {
    std::string name;  // without a namespace prefix
    std::string text;  // the text directly inside it, references resolved
    std::vector<XmlElement> children;

    // The first child named `name`, or null.
    const XmlElement* Child(std::string_view name) const;
    // The text of the first child named `name`.
    std::optional<std::string> ChildText(std::string_view name) const;
};

// The root element of `document`; a failure says where and why (one line).
Result<XmlElement> ParseXml(std::string_view document);

} // namespace riffmeta::host

#endif
