/*
 * Decodes base64 text into bytes, and gives a quick test of whether a text looks like base64.
 * Decoding first keeps only alphabet characters and '=' up to the first NUL, then decodes each
 * group of four, padding a short last group with '='. The check looks only at the length, the
 * padding at the end and, when asked, the characters before it.
 */
#include "text/base64_text.h"

#include <array>
#include <new>
#include <span>
#include <string>
#include <utility>

namespace {

constexpr char base64_pad = '=';

bool is_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// The alphabet and '=' of the text up to its length or first NUL.
std::string kept_characters(std::span<const char> text) {
    std::string kept;
    for (const char c : text) {
        if (c == '\0') {
            break;
        }
        if (is_alphabet(c) || c == base64_pad) {
            kept += c;
        }
    }
    return kept;
}

// Each character carries 6 bits, so four give up to three bytes: 'QUJD' (16, 20, 9, 3) gives 0x41
// 0x42 0x43. A '=' in third or fourth place drops the byte it would end.
void decode_group(const std::array<char, 4>& group, byte_array& out) {
    // Padding in the first two places carries no data bits: "====" is no byte at all.
    if (group[0] == base64_pad || group[1] == base64_pad) {
        return;
    }
    const uint32 c0 = base64_char_value(group[0]);
    const uint32 c1 = base64_char_value(group[1]);
    const uint32 c2 = base64_char_value(group[2]);
    const uint32 c3 = base64_char_value(group[3]);
    out.push_back(static_cast<uint8>((c0 << 2) | (c1 >> 4)));
    if (group[2] != base64_pad) {
        out.push_back(static_cast<uint8>(((c1 << 4) | (c2 >> 2)) & 0xFF));
    }
    if (group[3] != base64_pad) {
        out.push_back(static_cast<uint8>(((c2 << 6) | c3) & 0xFF));
    }
}

}  // namespace

// Any character other than A-Z, a-z, 0-9 and '+' gives 63, as '/' does.
uint8 base64_char_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint8>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint8>(c - 'a' + 26);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<uint8>(c - '0' + 52);
    }
    return c == '+' ? 62 : 63;
}

// False only for a null or empty text or a failed allocation, and out is then left as it was. A
// text with no alphabet characters gives true and an empty out.
bool base64_decode(const char* text, std::size_t length, byte_array& out) {
    if (text == nullptr || length == 0) {
        return false;
    }
    byte_array decoded;
    std::string kept;
    try {
        kept = kept_characters(std::span<const char>(text, length));
        // Three bytes for each whole group, plus room for a short last one.
        decoded.reserve(kept.size() / 4 * 3 + 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // '=' is kept, so groups run on past padding: 'QQ==QUJD' decodes as 0x41, then 0x41 0x42 0x43.
    for (std::size_t at = 0; at < kept.size(); at += 4) {
        const std::size_t left = kept.size() - at;
        if (left < 2) {
            break;  // one character carries only 6 bits: no whole byte
        }
        // A last group of two or three characters is padded: 'QUI' reads as 'QUI=' and gives two
        // bytes.
        std::array<char, 4> group = {base64_pad, base64_pad, base64_pad, base64_pad};
        for (std::size_t i = 0; i < 4 && i < left; ++i) {
            group[i] = kept[at + i];
        }
        decode_group(group, decoded);
    }
    out = std::move(decoded);
    return true;
}

bool base64_text_check(const char* text, std::size_t length, bool check_chars) {
    if (text == nullptr || length < 4) {
        return false;
    }
    const std::span<const char> chars(text, length);
    // The length is taken modulo 3: for 'QUJDRA==' (8 characters) the remainder is 2, so the last
    // character must be '='.
    const std::size_t remainder = length % 3;
    if (remainder == 1 && chars[length - 1] != base64_pad && chars[length - 2] != base64_pad) {
        return false;
    }
    if (remainder == 2 && chars[length - 1] != base64_pad) {
        return false;
    }
    if (!check_chars) {
        return true;
    }
    // The remainder's characters, and up to two '=' just before them, are left out of the
    // character test; in 'QUJDRA==' the first six characters are tested.
    std::size_t end = length - remainder;
    for (int i = 0; i < 2 && end > 0 && chars[end - 1] == base64_pad; ++i) {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        if (!is_alphabet(chars[i])) {
            return false;
        }
    }
    return true;
}
