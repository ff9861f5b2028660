// ParseXml: a recursive descent over the document, bounded in depth.
#include "s3_xml.h"

#include <cstdint>

namespace riffmeta::host {

// Turns the bytes of an XML answer into a tree of XmlElement values and offers lookups of an
// element's direct children by name. ParseXml builds a Parser on the stack and runs Document,
// which steps over an optional declaration and hands the root to Element; that calls itself for
// each nested element. The parsing steps share one cursor into the text and return false with a
// stored reason, which Document turns into the single Error the caller sees. The result owns its
// strings, so it doesn't depend on the input once parsing is done.
const XmlElement* XmlElement::Child(std::string_view wanted) const
{
    for (const XmlElement& child : children) {
        if (child.name == wanted) return &child;
    }
    return nullptr;
}

// A missing child gives nullopt, while a child that is present but empty gives an empty string, so
// callers can tell the two apart.
std::optional<std::string> XmlElement::ChildText(std::string_view wanted) const
{
    const XmlElement* child = Child(wanted);
    if (child == nullptr) return std::nullopt;
    return child->text;
}

namespace {

// An answer nests a few levels; far more is no answer of a store's.
constexpr int kMaxDepth = 32;

// Good for one document: at_ only moves forward and is never reset. text_ is a view, so the
// caller's bytes must outlive the parse.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<XmlElement> Document()
    {
        SkipSpace();
        if (Ahead("<?xml")) {
            size_t end = text_.find("?>", at_);
            if (end == std::string_view::npos) return Fail("the XML declaration is not closed");
            at_ = end + 2;
        }
        SkipSpace();
        // Empty input ends here too, as does a comment or DOCTYPE ahead of the root, since both
        // begin with "<!".
        if (!Ahead("<") || Ahead("<!") || Ahead("<?")) return Fail("no root element");
        XmlElement root;
        // at_ still stands where the step stopped, so Fail can report that offset. For a bad
        // reference it is the start of the text run or attribute value, as Characters doesn't move
        // the cursor.
        if (!Element(root, 0)) return Fail(why_);
        SkipSpace();
        if (at_ != text_.size()) return Fail("something after the root element");
        return root;
    }

private:
    Error Fail(const std::string& why) const
    {
        return Error{"invalid XML at byte " + std::to_string(at_) + ": " + why, ErrorKind::kProtocol};
    }

    // Returns false so that a step can record its reason and give up in one statement; callers
    // pass the false up without touching why_.
    bool Stop(std::string why)
    {
        why_ = std::move(why);
        return false;
    }

    // At the end of the text substr yields an empty view, which matches nothing. at_ must not
    // exceed the size, or substr throws.
    bool Ahead(std::string_view what) const { return text_.substr(at_, what.size()) == what; }

    void SkipSpace()
    {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNameChar(char c)
    {
        // char may be signed; without the cast, bytes of 0x80 and above would compare as negative
        // and non-ASCII names would be refused.
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ':';
    }

    bool Name(std::string& name)
    {
        size_t start = at_;
        while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
        if (at_ == start) return Stop("a tag without a name");
        name.assign(text_.substr(start, at_ - start));
        return true;
    }

    // Attributes are read and checked, not kept (xmlns is the only one a
    // store sends).
    bool Attributes()
    {
        for (;;) {
            size_t before = at_;
            SkipSpace();
            if (at_ >= text_.size()) return Stop("a tag not closed");
            // Returning true guarantees that at_ is on '>' or '/', which Element relies on when it
            // indexes text_ without a bounds check.
            if (text_[at_] == '>' || text_[at_] == '/') return true;
            // The first pass follows the tag name and later ones a closing quote, so a="1"b="2"
            // stops here.
            if (at_ == before) return Stop("no space before an attribute");
            std::string name;
            if (!Name(name)) return false;
            SkipSpace();
            if (at_ >= text_.size() || text_[at_] != '=') return Stop("an attribute without a value");
            ++at_;
            SkipSpace();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return Stop("an unquoted attribute");
            char quote = text_[at_++];
            size_t end = text_.find(quote, at_);
            if (end == std::string_view::npos) return Stop("an attribute value not closed");
            std::string ignored;
            if (!Characters(text_.substr(at_, end - at_), ignored)) return false;
            at_ = end + 1;
        }
    }

    // Appends `raw` to `out` with its references resolved.
    bool Characters(std::string_view raw, std::string& out)
    {
        for (size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '<') return Stop("a '<' inside a value");
            if (c != '&') {
                out += c;
                continue;
            }
            size_t end = raw.find(';', i);
            // The longest reference CodePoint accepts, "&#x" with eight digits, has its ';' 11
            // places after the '&', so the limit of 12 refuses none of those.
            if (end == std::string_view::npos || end - i > 12) return Stop("a '&' that begins no reference");
            std::string_view name = raw.substr(i + 1, end - i - 1);
            // Leaves i on the ';', and the loop's increment then steps past it.
            i = end;
            if (name == "amp") out += '&';
            else if (name == "lt") out += '<';
            else if (name == "gt") out += '>';
            else if (name == "quot") out += '"';
            else if (name == "apos") out += '\'';
            else if (name.size() > 1 && name[0] == '#') {
                if (!CodePoint(name.substr(1), out)) return false;
            } else
                return Stop("an unknown entity &" + std::string(name) + ";");
        }
        return true;
    }

    bool CodePoint(std::string_view digits, std::string& out)
    {
        int base = 10;
        if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
            base = 16;
            digits.remove_prefix(1);
        }
        // Eight digits keep value within 32 bits: the largest hexadecimal one is 0xFFFFFFFF, so
        // the sum below can't wrap before the range check.
        if (digits.empty() || digits.size() > 8) return Stop("a bad character reference");
        uint32_t value = 0;
        for (char d : digits) {
            int v = d >= '0' && d <= '9' ? d - '0'
                    : base == 16 && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : base == 16 && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                         : -1;
            if (v < 0) return Stop("a bad character reference");
            value = value * base + v;
        }
        // Surrogates have no UTF-8 encoding of their own, and 0x10FFFF is the last Unicode code
        // point.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return Stop("a character reference to no character");
        // UTF-8, as the document's own text is.
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else if (value < 0x800) {
            // For example, &#233; is 0xE9: the top bits give 0xC3 and the low six give 0xA9.
            out += static_cast<char>(0xC0 | (value >> 6));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            out += static_cast<char>(0xE0 | (value >> 12));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        }
        return true;
    }

    static std::string_view LocalName(std::string_view name)
    {
        size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    // At a '<' that opens an element: reads it through its end tag.
    bool Element(XmlElement& element, int depth)
    {
        // The root is depth 0, so 33 levels pass and the next fails. The bound also limits how
        // much call stack a document can use.
        if (depth > kMaxDepth) return Stop("elements nested too deep");
        ++at_; // '<'
        std::string name;
        if (!Name(name) || !Attributes()) return false;
        // Only the stored name loses its prefix, so "s3:Key" is found as "Key"; the end tag is
        // compared with the full name.
        element.name = LocalName(name);
        if (text_[at_] == '/') {
            if (!Ahead("/>")) return Stop("a '/' inside a tag");
            at_ += 2;
            return true;
        }
        ++at_; // '>'
        for (;;) {
            size_t next = text_.find('<', at_);
            if (next == std::string_view::npos) return Stop("<" + name + "> not closed");
            // Text between children is appended to the same string, so <a>x<b/>y</a> gives "xy",
            // with any whitespace kept.
            if (!Characters(text_.substr(at_, next - at_), element.text)) return false;
            at_ = next;
            if (Ahead("</")) {
                at_ += 2;
                std::string closing;
                if (!Name(closing)) return false;
                SkipSpace();
                if (closing != name) return Stop("</" + closing + "> closes <" + name + ">");
                if (at_ >= text_.size() || text_[at_] != '>') return Stop("an end tag not closed");
                ++at_;
                return true;
            }
            if (Ahead("<![CDATA[")) {
                size_t end = text_.find("]]>", at_);
                if (end == std::string_view::npos) return Stop("a CDATA section not closed");
                // CDATA is appended as it stands, bypassing Characters, so '&' and '<' in it are
                // literal. The 9 is the length of the opening marker.
                element.text.append(text_.substr(at_ + 9, end - at_ - 9));
                at_ = end + 3;
                continue;
            }
            if (Ahead("<!--")) {
                size_t end = text_.find("-->", at_);
                if (end == std::string_view::npos) return Stop("a comment not closed");
                at_ = end + 3;
                continue;
            }
            if (Ahead("<!") || Ahead("<?")) return Stop("markup a store does not send");
            element.children.emplace_back();
            // The reference from back() stays valid during the call, because the recursion adds
            // only to the child's own vector.
            if (!Element(element.children.back(), depth + 1)) return false;
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string why_;
};

} // namespace

Result<XmlElement> ParseXml(std::string_view document) { return Parser(document).Document(); }

} // namespace riffmeta::host
