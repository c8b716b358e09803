#include "sqlite/text_encoding_proof.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "io/uni_fileio.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/table_walk.h"
#include "sqlite/varint.h"
#include "sqlite/wal_frames.h"

namespace bt = sqlite_format::btree_page;
namespace bc = sqlite_format::btree_cell;
namespace fh = sqlite_format::file_header;

namespace {

// The words a schema row's type column holds (SQLite file format 2.6).
constexpr std::array<std::string_view, 4> schema_types = {"table", "index", "view", "trigger"};
constexpr std::array<text_encoding, 3> encodings = {text_encoding::utf8, text_encoding::utf16le,
                                                    text_encoding::utf16be};
// 1.5: a text value's serial type is 13 + 2 * its length in bytes.
constexpr uint64 first_text_type = 13;
// The schema tree of a database is a few pages deep at most; a deeper descent is a loop the
// visited set has not caught yet or damage, and proves nothing.
constexpr int max_descent = 32;

// Whether the bytes are the word stored in the encoding.
bool is_word_in(const kq::byte_reader& text, std::string_view word, text_encoding encoding) {
    const std::size_t unit = is_utf16(encoding) ? 2 : 1;
    if (text.size() != word.size() * unit) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        uint8 low = 0;
        uint8 high = 0;
        (void)text.u8_at(i * unit, low);  // the size was checked
        if (unit == 1) {
            if (low != static_cast<uint8>(word[i])) {
                return false;
            }
            continue;
        }
        (void)text.u8_at(i * unit + 1, high);
        const uint8 ch = encoding == text_encoding::utf16le ? low : high;
        const uint8 zero = encoding == text_encoding::utf16le ? high : low;
        if (ch != static_cast<uint8>(word[i]) || zero != 0) {
            return false;
        }
    }
    return true;
}

// The bytes of the first column of the table leaf cell at `at`: payload size, rowid, then the
// record's header size and the column's serial type (1.6, 2.1). False where a varint or the
// column's bytes lie past the page, or the column is no text.
bool first_column_text(const kq::byte_reader& page, std::size_t at, kq::byte_reader& text) {
    uint64 payload = 0;
    uint64 rowid = 0;
    uint64 header_size = 0;
    uint64 type = 0;
    int32 length = 0;
    std::size_t cursor = at;
    for (uint64* value : {&payload, &rowid}) {
        if (!read_varint(*value, length, page, cursor)) {
            return false;
        }
        cursor += static_cast<std::size_t>(length);
    }
    const std::size_t record = cursor;
    if (!read_varint(header_size, length, page, record) ||
        !read_varint(type, length, page, record + static_cast<std::size_t>(length))) {
        return false;
    }
    if (type < first_text_type || type % 2 == 0 || header_size > payload ||
        header_size > page.size()) {
        return false;
    }
    return page.sub(record + static_cast<std::size_t>(header_size),
                    static_cast<std::size_t>((type - first_text_type) / 2), text);
}

// The encoding one cell's type column is stored in, if it is a schema type word at all.
std::optional<text_encoding> cell_encoding(const kq::byte_reader& page, std::size_t at) {
    kq::byte_reader text;
    if (!first_column_text(page, at, text)) {
        return std::nullopt;
    }
    for (const text_encoding encoding : encodings) {
        for (const std::string_view word : schema_types) {
            if (is_word_in(text, word, encoding)) {
                return encoding;
            }
        }
    }
    return std::nullopt;
}

// The child page an interior table page leads to first (its first cell's left child) or
// last (its right child); 0 when it does not read.
uint32 child_of(const kq::byte_reader& page, std::size_t header_at, bool first) {
    uint32 child = 0;
    if (!first) {
        (void)page.be32_at(header_at + bt::right_child, child);  // 0 when not there
        return child;
    }
    uint16 cells = 0;
    uint16 cell = 0;
    if (!page.be16_at(header_at + bt::cell_count, cells) || cells == 0 ||
        !page.be16_at(header_at + bt::interior_header_size, cell) ||
        !page.be32_at(cell, child)) {
        return 0;
    }
    static_assert(bc::child_page_size == sizeof(uint32));
    return child;
}

// Down from page 1 to a leaf, by first or last children; the leaf's proof.
std::optional<text_encoding> descend(uni::fileio& file, uint32 page_size, bool first) {
    std::set<uint32> visited;
    uint32 number = 1;
    for (int depth = 0; depth < max_descent && number != 0 && visited.insert(number).second;
         ++depth) {
        byte_array bytes;
        if (!read_page_prefix(file, uint64{number - 1} * page_size, page_size, bytes)) {
            return std::nullopt;
        }
        const kq::byte_reader page(bytes);
        const std::size_t header_at = number == 1 ? fh::size : 0;
        uint8 type = 0;
        if (!page.u8_at(header_at + bt::type, type)) {
            return std::nullopt;
        }
        if (type == bt::leaf_table) {
            return leaf_schema_encoding(page, header_at);
        }
        if (type != bt::interior_table) {
            return std::nullopt;
        }
        number = child_of(page, header_at, first);
    }
    return std::nullopt;
}

}  // namespace

bool names_text_encoding(uint32 word) {
    return word == fh::encoding_utf8 || word == fh::encoding_utf16le ||
           word == fh::encoding_utf16be;
}

uint32 page_one_encoding_word(const kq::byte_reader& page_one) {
    uint32 word = 0;
    (void)page_one.be32_at(fh::text_encoding, word);  // 0 when cut short
    return word;
}

std::optional<text_encoding> leaf_schema_encoding(const kq::byte_reader& page,
                                                  std::size_t header_at) {
    uint8 type = 0;
    uint16 cells = 0;
    if (!page.u8_at(header_at + bt::type, type) || type != bt::leaf_table ||
        !page.be16_at(header_at + bt::cell_count, cells)) {
        return std::nullopt;  // the schema is a table b-tree: its rows lie on table leaves
    }
    std::optional<text_encoding> shown;
    for (uint16 i = 0; i < cells; ++i) {
        uint16 at = 0;
        if (!page.be16_at(header_at + bt::leaf_header_size + bt::cell_pointer_size * i, at)) {
            break;  // the pointer array runs past the page: the cells read so far stand
        }
        const std::optional<text_encoding> encoding = cell_encoding(page, at);
        if (!encoding) {
            continue;
        }
        if (shown && *shown != *encoding) {
            return std::nullopt;  // rows that disagree prove nothing
        }
        shown = encoding;
    }
    return shown;
}

std::optional<text_encoding> schema_rows_encoding(uni::fileio& file, uint32 page_size) {
    if (page_size == 0) {
        return std::nullopt;
    }
    const std::optional<text_encoding> first = descend(file, page_size, true);
    return first ? first : descend(file, page_size, false);
}

database_encoding decide_text_encoding(uni::fileio& live, uint32 page_size, uint32 main_word,
                                       std::optional<text_encoding> log_named,
                                       bool live_page_1_over_word) {
    database_encoding out;
    out.word = main_word;
    byte_array head;
    // The library reads page 1 from the log where the log holds it, its word with it: where
    // the file's word names another encoding than that page 1's, the library reads the
    // texts in the page 1's.
    const uint32 live_word =
        live.read_at(head, fh::size, 0) ? page_one_encoding_word(kq::byte_reader(head)) : 0;
    if (names_text_encoding(main_word)) {
        const bool other =
            live_page_1_over_word && names_text_encoding(live_word) && live_word != main_word;
        out.encoding = text_encoding_of(other ? live_word : main_word);
        out.basis = other ? encoding_basis::live_page_1 : encoding_basis::header;
        return out;
    }
    if (names_text_encoding(live_word)) {
        out.encoding = text_encoding_of(live_word);
        out.basis = encoding_basis::log;
        return out;
    }
    if (const std::optional<text_encoding> shown = schema_rows_encoding(live, page_size)) {
        out.encoding = *shown;
        out.basis = encoding_basis::records;
        return out;
    }
    if (log_named) {
        out.encoding = *log_named;
        out.basis = encoding_basis::log;
        return out;
    }
    out.encoding = text_encoding_of(main_word);
    out.basis = main_word == 0 ? encoding_basis::unnamed : encoding_basis::unproven;
    return out;
}

std::optional<text_encoding> log_page_one_encoding(uni::fileio& wal, uint64 current_frame,
                                                   uint32 db_page_size) {
    std::vector<uint64> frames = frames_of_page(wal, 1, db_page_size);
    std::reverse(frames.begin(), frames.end());
    if (current_frame != 0) {
        frames.insert(frames.begin(), current_frame + sqlite_format::wal_frame::header_size);
    }
    return page_one_images_encoding(wal, frames);
}

std::optional<text_encoding> page_one_images_encoding(uni::fileio& file,
                                                      const std::vector<uint64>& images) {
    for (const uint64 image : images) {
        std::array<uint8, sizeof(uint32)> word{};
        uint32 got = static_cast<uint32>(word.size());
        if (image > std::numeric_limits<uint64>::max() - fh::text_encoding ||
            !file.read_at(word.data(), &got, image + fh::text_encoding) || got != word.size()) {
            continue;
        }
        uint32 value = 0;
        if (kq::byte_reader(word.data(), word.size()).be32_at(0, value) &&
            names_text_encoding(value)) {
            return text_encoding_of(value);
        }
    }
    return std::nullopt;
}

std::string encoding_note(const database_encoding& decided) {
    const std::string word = std::to_string(decided.word);
    const std::string name = text_encoding_name(decided.encoding);
    const std::string field =
        decided.word == 0
            ? "the header names no text encoding (its field holds 0)"
            : "the header's text encoding field is damaged (it holds " + word +
                  ", which names no encoding)";
    switch (decided.basis) {
        case encoding_basis::log:
            return decided.word == 0 ? std::string()
                                     : field + ": its texts are read as " + name +
                                           ", the encoding the log's page 1 names";
        case encoding_basis::live_page_1:
            return std::string("the header's text encoding field names ") +
                   text_encoding_name(text_encoding_of(decided.word)) +
                   " and the page 1 the SQLite library reads names " + name +
                   ": its texts are read as " + name;
        case encoding_basis::records:
            return field + ": its texts are read as " + name +
                   ", the encoding the schema's rows are stored in";
        case encoding_basis::unproven:
            return field + " and no row proves one: its texts are read as " + name +
                   ", as the SQLite library reads the field";
        default:
            return std::string();
    }
}
