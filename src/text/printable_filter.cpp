/*
 * Filters bytes down to printable ASCII (0x20 to 0x7E) in four ways: copying a length-bounded
 * buffer with other bytes replaced or dropped, taking the printable prefix of a C string or of a
 * byte array, and testing whether a byte array is wholly text. All four share the one is_printable
 * test and otherwise stand alone.
 */
#include "text/printable_filter.h"

#include "text/byte_reader.h"

namespace {

constexpr uint8 shown_first_printable = 0x20;
constexpr uint8 shown_last_printable = 0x7E;

bool is_printable(uint8 c) { return c >= shown_first_printable && c <= shown_last_printable; }

kq::byte_reader view_of(const char* data, int length) {
    // A null pointer or a non-positive length gives an empty reader, which printable_text reports
    // as false.
    if (data == nullptr || length <= 0) {
        return {};
    }
    return {reinterpret_cast<const uint8*>(data),  // NOLINT(*-reinterpret-cast)
            static_cast<std::size_t>(length)};
}

}  // namespace

bool printable_text(std::string& out, const char* data, int length, bool keep_line_ends,
                    char replacement) {
    out.clear();
    const kq::byte_reader bytes = view_of(data, length);
    if (bytes.empty()) {
        return false;
    }
    uint8 c = 0;
    // Stops at the first NUL or when u8_at returns false; the result is still true when nothing
    // was copied, as when the first byte is NUL.
    for (std::size_t i = 0; bytes.u8_at(i, c) && c != 0; ++i) {
        if (is_printable(c) || (keep_line_ends && (c == '\r' || c == '\n'))) {
            out.push_back(static_cast<char>(c));
        } else if (replacement != '\0') {
            out.push_back(replacement);
        }
    }
    return true;
}

int printable_prefix_text(const char* data, std::string& out, int count) {
    out.clear();
    if (data == nullptr || count <= 0) {
        return 0;
    }
    // The text ends at its NUL, which is not printable, so no byte past it is read even when
    // count is larger than the text.
    const auto* bytes = reinterpret_cast<const uint8*>(data);  // NOLINT(*-reinterpret-cast)
    for (int i = 0; i < count; ++i) {
        const uint8 c = bytes[i];  // NOLINT(*-pointer-arithmetic): stops at the first NUL
        if (!is_printable(c)) {
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    return static_cast<int>(out.size());
}

bool byte_array_is_text(const byte_array& bytes) {
    if (bytes.empty()) {
        return false;
    }
    for (const uint8 c : bytes) {
        // Tab, LF and CR count as text here, so "a\tb" is text while byte_array_printable_prefix
        // gives 1 for it.
        if (!is_printable(c) && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

int byte_array_printable_prefix(const byte_array& bytes) {
    int count = 0;
    for (const uint8 c : bytes) {
        if (!is_printable(c)) {
            break;
        }
        ++count;
    }
    return count;
}
