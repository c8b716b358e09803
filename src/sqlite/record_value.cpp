/*
 * Turns one column's content bytes into a number or text. Reals are bit_cast from big-endian
 * words, integers are sign-extended from the bytes present, UTF-16 is assembled unit by unit
 * before conversion, and other bytes are copied as they stand. real_text builds on
 * bytes_to_double, and text_value chooses between the two text paths.
 */
#include "sqlite/record_value.h"

#include <bit>
#include <cstring>
#include <vector>

#include "sqlite/library_real_text.h"
#include "sqlite/sqlite_format.h"
#include "text/utf16_text.h"

namespace st = sqlite_format::serial_type;

namespace {
constexpr std::size_t single_size = 4;
constexpr std::size_t widest_int = 8;
constexpr unsigned value_bits_per_byte = 8;
}  // namespace

bool bytes_to_double(double& out, const kq::byte_reader& bytes) {
    uint64 raw = 0;
    if (bytes.size() == st::real_size && bytes.be64_at(0, raw)) {
        out = std::bit_cast<double>(raw);
        return true;
    }
    uint32 raw32 = 0;
    // A 4-byte single-precision value widens to double exactly, so its text is that of the float.
    if (bytes.size() == single_size && bytes.be32_at(0, raw32)) {
        out = static_cast<double>(std::bit_cast<float>(raw32));
        return true;
    }
    return false;
}

bool bytes_to_double(double& out, const byte_array& bytes) {
    return bytes_to_double(out, kq::byte_reader(bytes));
}

integer_value decode_integer(const kq::byte_reader& bytes, uint32 content_size) {
    integer_value v;
    const std::size_t n = bytes.size();
    if (n == 0) {
        return v;
    }
    if (content_size > widest_int) {
        // Reserved 10/11-byte forms: the bytes roll through a 64-bit accumulator.
        v.is_signed = false;
        uint8 b = 0;
        // The loop runs until u8_at fails: with 11 bytes, the first 3 shift out past bit 63,
        // leaving the last 8.
        for (std::size_t i = 0; bytes.u8_at(i, b); ++i) {
            v.bits = (v.bits << value_bits_per_byte) | b;
        }
        return v;
    }
    uint64 raw = 0;
    if (!bytes.be_at(0, n, raw)) {
        return v;
    }
    // Two's complement of the width present: extend the top bit of the top byte.
    const unsigned width = static_cast<unsigned>(n) * value_bits_per_byte;
    // Example: bytes FF FE give raw 0xFFFE, width 16, top bit set, so raw becomes 0xFFFF...FFFE,
    // read as -2. The width < 64 guard avoids a shift by 64, which is undefined.
    if (width < 64 && (raw >> (width - 1)) != 0) {
        raw |= ~uint64{0} << width;
    }
    v.bits = raw;
    return v;
}

std::string integer_text(const integer_value& value) {
    return value.is_signed ? std::to_string(static_cast<int64>(value.bits))
                           : std::to_string(value.bits);
}

bool real_text(std::string& out, double& value, const kq::byte_reader& bytes) {
    // Zeroed first, so a caller reading value after a false return sees 0.
    value = 0;
    if (!bytes_to_double(value, bytes)) {
        out = "NaN";
        return false;
    }
    library_real_text(out, value);
    return true;
}

void utf16_value_text(std::string& out, const kq::byte_reader& bytes, bool big_endian) {
    out.clear();
    // Record bytes carry no alignment; the units are assembled, never cast in place.
    std::vector<uint16_t> units(bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        uint16 unit = 0;
        // Inside the view by the loop bound.
        (void)(big_endian ? bytes.be16_at(2 * i, unit) : bytes.le16_at(2 * i, unit));
        units[i] = unit;
    }
    // No units (empty or a single odd byte) leaves out empty without calling the converter.
    if (units.empty()) {
        return;
    }
    (void)utf16_to_string(units.data(), out, static_cast<int>(units.size() * 2), false);
}

void bytes_as_text(std::string& out, const kq::byte_reader& bytes) {
    out.resize(bytes.size());
    // An empty view's data pointer is never handed to memcpy.
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.data(), out.size());
    }
}
