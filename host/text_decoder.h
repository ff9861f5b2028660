// Texts of the module's SO calls decoded to UTF-8 by the character set in
// force: iconv for the sets that need it, a plain copy for valid UTF-8.
#ifndef RIFFMETA_HOST_TEXT_DECODER_H
#define RIFFMETA_HOST_TEXT_DECODER_H

#include <iconv.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace riffmeta::host {

// Owns its iconv descriptors, so one decoder per thread.
class TextDecoder {
public:
    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    struct Decoded {
        std::string text;
        std::string_view encoding;
        bool lossy = false;
    };
    // Default set (and unknown codes): UTF-8 when the bytes are valid UTF-8,
    // else Windows-1252. JIS: ISO-2022-JP, else Shift_JIS. Unicode: UTF-16
    // units, surrogate pairs joined. What cannot be decoded becomes U+FFFD.
    // `endsEarly`: the text's end was not delivered (it was cut, or clipped),
    // so an incomplete UTF-8 sequence at its very end is the start of a
    // character past the cut: in the default set, bytes that are valid
    // UTF-8 but for that are UTF-8 with it dropped, not Windows-1252.
    Decoded Decode(uint32_t charSet, std::span<const uint16_t> units, bool endsEarly = false);
    // The same into `decoded`, reusing its text's storage.
    void Decode(uint32_t charSet, std::span<const uint16_t> units, Decoded& decoded, bool endsEarly = false);

private:
    enum Codec { kUtf8, kWindows1252, kIso2022Jp, kShiftJis, kUtf16Le, kCodecCount };
    iconv_t Descriptor(Codec codec);
    Decoded DecodeSlowly(uint32_t charSet, std::span<const uint16_t> units);
    Decoded DecodeBytes(std::span<const uint16_t> units, std::span<const Codec> tryStrict, Codec lastResort);

    iconv_t descriptors_[kCodecCount] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                                         reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1),
                                         reinterpret_cast<iconv_t>(-1)};
};

} // namespace riffmeta::host

#endif
