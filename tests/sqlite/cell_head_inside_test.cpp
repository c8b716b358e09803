// A later cell's head inside a deleted record's values is found only where its header fits
// the payload length before it: the head of a row of the table, whatever its rowid's width
// and the text around it; never in the bytes of a whole record's own values.

#include "sqlite/cell_head_inside.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "page_builder.h"

namespace cell_head_inside_test {

namespace {

using test_pages::append;
using test_pages::varint;

enum class enc { utf8, utf16le, utf16be };

byte_array encoded(const std::u16string& text, enc e) {
    byte_array out;
    for (const char16_t c : text) {
        if (e == enc::utf8) {
            if (c < 0x80) {
                out.push_back(static_cast<uint8>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<uint8>(0xC0 | (c >> 6)));
                out.push_back(static_cast<uint8>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<uint8>(0xE0 | (c >> 12)));
                out.push_back(static_cast<uint8>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<uint8>(0x80 | (c & 0x3F)));
            }
        } else if (e == enc::utf16le) {
            out.push_back(static_cast<uint8>(c));
            out.push_back(static_cast<uint8>(c >> 8));
        } else {
            out.push_back(static_cast<uint8>(c >> 8));
            out.push_back(static_cast<uint8>(c));
        }
    }
    return out;
}

uint64 text_type(std::size_t bytes) { return 13 + 2 * bytes; }
uint64 blob_type(std::size_t bytes) { return 12 + 2 * bytes; }

// The serial types of a notification row of the platform's 14 columns, its Order a NULL.
std::vector<uint64> row_types(enc e, std::size_t payload) {
    const std::size_t unit = e == enc::utf8 ? 1 : 2;
    return {0, 4, 1, 0, 0, blob_type(payload), text_type(2 * unit), text_type(5 * unit),
            6, 6, 8, text_type(3 * unit), 6, 8};
}

uint64 content_of(const std::vector<uint64>& types) {
    uint64 sum = 0;
    for (const uint64 t : types) {
        sum += t >= 12 ? (t - 12) / 2 : std::vector<uint64>{0, 1, 2, 3, 4, 6, 8, 8, 0, 0}[t];
    }
    return sum;
}

// A cell head (payload length, rowid, record header) of a row with these types; `off_by`
// added to the payload length.
byte_array head_of(const std::vector<uint64>& types, uint64 rowid, int64 off_by = 0) {
    byte_array header;
    for (const uint64 t : types) {
        append(header, varint(t));
    }
    const uint64 header_size = header.size() + 1;
    byte_array out = varint(static_cast<uint64>(
        static_cast<int64>(header_size + content_of(types)) + off_by));
    append(out, varint(rowid));
    out.push_back(static_cast<uint8>(header_size));
    append(out, header);
    return out;
}

// The first rowid of each varint width from 1 to 9 bytes.
uint64 rowid_of_width(int width) {
    return width == 9 ? (uint64{1} << 62) + 5 : (uint64{1} << (7 * (width - 1))) + 3;
}

std::size_t found_at(const byte_array& bytes, std::size_t from, std::size_t to) {
    return fitting_cell_head(kq::byte_reader(bytes.data(), bytes.size()), from, to, 10, 18).start;
}

struct head_case {
    const char* name;
    enc encoding;
    std::u16string before;  // the value's own characters before the head
    int64 off_by;           // added to the head's payload length
    bool first_not_null;    // the head's first serial type an integer
    std::size_t columns;    // of the head's row (14: the table's)
    bool found;
};

const head_case head_cases[] = {
    {"Utf16leAfterOneCharacter", enc::utf16le, u"X", 0, false, 14, true},
    {"Utf16beAfterOneCharacter", enc::utf16be, u"X", 0, false, 14, true},
    {"Utf8AfterOneCharacter", enc::utf8, u"X", 0, false, 14, true},
    // Bytes with the top bit set before the payload length are the value's own: the head
    // begins where its length reads as its record's size.
    {"Utf8AfterAccentedCharacters", enc::utf8, u"Grüße", 0, false, 14, true},
    {"Utf16leAfterCjk", enc::utf16le, u"東京", 0, false, 14, true},
    {"TableGainedColumns", enc::utf16le, u"X", 0, false, 17, true},
    // A length and rowid whose header does not add up to that length prove nothing.
    {"LengthOneMore", enc::utf16le, u"X", 1, false, 14, false},
    {"LengthOneLess", enc::utf8, u"X", -1, false, 14, false},
    {"FirstTypeNotNull", enc::utf16le, u"X", 0, true, 14, false},
    {"TooFewColumns", enc::utf8, u"X", 0, false, 5, false},
    {"TooManyColumns", enc::utf8, u"X", 0, false, 24, false},
};

// Zero bytes (a GUID of zeros) after two bytes of a number read as a payload length of 16, a
// rowid and a header of fifteen NULLs that fits it: no row of the table is all NULLs.
TEST(CellHeadInside, NotARunOfZeros) {
    byte_array bytes = {0x06, 0x10, 0x09, 0x10};
    bytes.resize(bytes.size() + 16, 0);
    append(bytes, {'t', 'o', 'a', 's', 't'});
    EXPECT_EQ(found_at(bytes, 0, bytes.size()), no_cell_head);
}

class FittingHead : public testing::TestWithParam<head_case> {};

TEST_P(FittingHead, AtEveryRowidWidth) {
    const head_case& c = GetParam();
    for (int width = 1; width <= 9; ++width) {
        std::vector<uint64> types = row_types(c.encoding, 40 + static_cast<std::size_t>(width));
        types.resize(c.columns, 1);
        if (c.first_not_null) {
            types[0] = 1;
        }
        byte_array bytes = encoded(u"abc", c.encoding);  // values before the one cut
        const std::size_t value_at = bytes.size();
        append(bytes, encoded(c.before, c.encoding));
        const std::size_t head_at = bytes.size();
        append(bytes, head_of(types, rowid_of_width(width), c.off_by));
        append(bytes, byte_array(24, 0));
        const std::size_t expected = c.found ? head_at : no_cell_head;
        EXPECT_EQ(found_at(bytes, value_at, head_at + 4), expected) << "rowid of " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(CellHeadInside, FittingHead, testing::ValuesIn(head_cases),
                         [](const testing::TestParamInfo<head_case>& param) {
                             return std::string(param.param.name);
                         });

// The content of whole records of the table in each encoding, their texts drawn from words
// that read as lengths and rowids (UTF-16 text of letters, accented and CJK characters,
// digits), their numbers at random, their GUIDs at random or zeros: no head is found in them.
TEST(CellHeadInside, NeverInsideWholeRecords) {
    std::mt19937_64 rng(20261215);
    const std::u16string alphabet = u"abcXml <>/=\"'0123456789éüßΩ東京\u0100\u0101\u0200\u3f81";
    const auto text = [&](std::size_t n) {
        std::u16string s;
        for (std::size_t i = 0; i < n; ++i) {
            s.push_back(alphabet[rng() % alphabet.size()]);
        }
        return s;
    };
    const auto number = [&](std::size_t bytes) {
        byte_array out(bytes);
        for (uint8& b : out) {
            b = static_cast<uint8>(rng());
        }
        return out;
    };
    std::size_t records = 0;
    for (const enc e : {enc::utf8, enc::utf16le, enc::utf16be}) {
        for (int i = 0; i < 3000; ++i, ++records) {
            byte_array content;
            append(content, number(1 + rng() % 4));      // Id
            append(content, number(1 + rng() % 2));      // HandlerId
            append(content, i % 2 == 0 ? byte_array(16, 0) : number(16));  // ActivityId
            append(content, encoded(text(5), e));        // Type
            append(content, encoded(text(20 + rng() % 200), e));  // Payload
            append(content, encoded(text(rng() % 12), e));        // Tag
            append(content, encoded(text(rng() % 12), e));        // Group
            append(content, number(8));                  // ExpiryTime
            append(content, number(8));                  // ArrivalTime
            append(content, number(8));                  // DataVersion
            append(content, encoded(u"Xml", e));         // PayloadType
            append(content, number(8));                  // BootId
            ASSERT_EQ(found_at(content, 0, content.size()), no_cell_head)
                << "record " << records;
        }
    }
}

}  // namespace

}  // namespace cell_head_inside_test
