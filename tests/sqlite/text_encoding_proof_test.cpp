// The encoding velk reads a database's texts in where its header's word names none: the
// schema rows of the three encodings' twins prove theirs whatever the word holds, a schema
// that does not read proves nothing, and a leaf cut at any length is read without harm. A
// log's own frames of page 1 name the encoding of its database, also where its header is
// damaged, and nothing where they name none or are cut off.

#include "sqlite/text_encoding_proof.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/uni_fileio.h"
#include "sqlite/db_test_support.h"
#include "sqlite/sqlite_format.h"

namespace text_encoding_proof_test {

namespace {

namespace fh = sqlite_format::file_header;

constexpr uint32 twin_page_size = 1024;  // tests/data/encoding: 1024-byte pages

struct twin {
    const char* name;
    const char* file;
    text_encoding encoding;
};

const twin twins[] = {
    {"Utf8", "encoding/utf8.db", text_encoding::utf8},
    {"Utf16le", "encoding/utf16le.db", text_encoding::utf16le},
    {"Utf16be", "encoding/utf16be.db", text_encoding::utf16be},
};

// Words the format does not define (the library reads their low bits), and 0.
const uint32 unnamed_words[] = {0, 4, 7, 255, 0xffffffff};

byte_array twin_bytes(const twin& t) {
    const std::string text = velk_test::read_file(db_test::fixture(t.file));
    return byte_array(text.begin(), text.end());
}

void put_word(byte_array& bytes, uint32 word) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[fh::text_encoding + i] = static_cast<uint8>(word >> (8 * (3 - i)));
    }
}

database_encoding decided_for(const byte_array& bytes) {
    velk_test::temp_dir dir;
    const std::string path = dir.file("x.db");
    db_test::write_bytes(path, bytes);
    uni::fileio file(path, false, false, false);
    return decide_text_encoding(file, twin_page_size,
                                page_one_encoding_word(kq::byte_reader(bytes)));
}

class DecideTextEncoding : public ::testing::TestWithParam<twin> {};

TEST_P(DecideTextEncoding, TheWordNamesIt) {
    const database_encoding decided = decided_for(twin_bytes(GetParam()));
    EXPECT_EQ(decided.encoding, GetParam().encoding);
    EXPECT_EQ(decided.basis, encoding_basis::header);
    EXPECT_TRUE(encoding_note(decided).empty());
}

TEST_P(DecideTextEncoding, TheSchemaRowsProveItWhereTheWordNamesNone) {
    for (const uint32 word : unnamed_words) {
        byte_array bytes = twin_bytes(GetParam());
        put_word(bytes, word);
        const database_encoding decided = decided_for(bytes);
        EXPECT_EQ(decided.encoding, GetParam().encoding) << word;
        EXPECT_EQ(decided.basis, encoding_basis::records) << word;
        EXPECT_EQ(decided.word, word);
        EXPECT_NE(encoding_note(decided).find(word == 0 ? "names no text encoding"
                                                        : "field is damaged (it holds " +
                                                              std::to_string(word)),
                  std::string::npos)
            << encoding_note(decided);
    }
}

TEST_P(DecideTextEncoding, NothingIsProvenWithoutSchemaRows) {
    byte_array bytes = twin_bytes(GetParam());
    put_word(bytes, 7);
    // Page 1's b-tree header and cells gone: no row is left to prove an encoding.
    std::fill(bytes.begin() + fh::size, bytes.begin() + twin_page_size, uint8{0});
    const database_encoding decided = decided_for(bytes);
    EXPECT_EQ(decided.basis, encoding_basis::unproven);
    EXPECT_EQ(decided.encoding, text_encoding_of(7));  // as the library reads the word
    EXPECT_NE(encoding_note(decided).find("no row proves one"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Twins, DecideTextEncoding, ::testing::ValuesIn(twins),
                         [](const auto& p) { return std::string(p.param.name); });

// A schema leaf cut at every length: whatever it still shows is the twin's, or nothing.
TEST(LeafSchemaEncoding, CutAtEveryLength) {
    for (const twin& t : twins) {
        const byte_array bytes = twin_bytes(t);
        velk_test::temp_dir dir;
        const std::string path = dir.file("x.db");
        db_test::write_bytes(path, bytes);
        uni::fileio file(path, false, false, false);
        ASSERT_EQ(schema_rows_encoding(file, twin_page_size), t.encoding) << t.name;
        // The twins' page 2 onwards hold the schema's leaves below page 1.
        for (uint32 page = 1; page * twin_page_size < bytes.size(); ++page) {
            const kq::byte_reader whole(bytes.data() + std::size_t{page} * twin_page_size,
                                        twin_page_size);
            for (std::size_t length = 0; length <= twin_page_size; ++length) {
                kq::byte_reader cut;
                ASSERT_TRUE(whole.sub(0, length, cut));
                const std::optional<text_encoding> shown = leaf_schema_encoding(cut, 0);
                EXPECT_TRUE(!shown || *shown == t.encoding) << t.name << " page " << page + 1;
            }
        }
    }
}

// A never-checkpointed UTF-16 history whose log header the library refuses
// (tests/data/walhdr_utf16): the main file is its page 1 alone, its word 0.
struct refused_log {
    const char* name;
    text_encoding encoding;
};

const refused_log refused_logs[] = {
    {"utf16le_magic_bit", text_encoding::utf16le},
    {"utf16le_checksum_bit", text_encoding::utf16le},
    {"utf16be_magic_bit", text_encoding::utf16be},
    {"utf16be_checksum_bit", text_encoding::utf16be},
};

// The log's bytes, changed by edit, written beside the fixture's main file; what its page 1
// names, and what decide_text_encoding makes of the pair.
struct log_reading {
    std::optional<text_encoding> named;
    database_encoding decided;
};

template <typename edit_fn>
log_reading read_refused_log(const refused_log& log, edit_fn edit) {
    const std::string base = std::string("walhdr_utf16/") + log.name + ".db";
    const std::string main_text = velk_test::read_file(db_test::fixture(base));
    std::string wal_text = velk_test::read_file(db_test::fixture(base + "-wal"));
    edit(wal_text);
    velk_test::temp_dir dir;
    const std::string path = dir.file("x.db");
    db_test::write_bytes(path, byte_array(main_text.begin(), main_text.end()));
    db_test::write_bytes(path + "-wal", byte_array(wal_text.begin(), wal_text.end()));
    uni::fileio main(path, false, false, false);
    uni::fileio wal(path + "-wal", false, false, false);
    log_reading out;
    out.named = log_page_one_encoding(wal, 0, 0);
    out.decided = decide_text_encoding(main, twin_page_size, 0, out.named);
    return out;
}

TEST(LogPageOneEncoding, NamedByTheLogWhoseHeaderIsRefused) {
    for (const refused_log& log : refused_logs) {
        const log_reading read = read_refused_log(log, [](std::string&) {});
        EXPECT_EQ(read.named, log.encoding) << log.name;
        // The main file proves nothing: the log's page 1 decides, as for a log applied.
        EXPECT_EQ(read.decided.encoding, log.encoding) << log.name;
        EXPECT_EQ(read.decided.basis, encoding_basis::log) << log.name;
        EXPECT_TRUE(encoding_note(read.decided).empty()) << log.name;
    }
}

TEST(LogPageOneEncoding, NothingWhereNoPageOneNamesOne) {
    namespace wf = sqlite_format::wal_file;
    namespace wr = sqlite_format::wal_frame;
    const std::pair<const char*, void (*)(std::string&)> cases[] = {
        {"header alone", [](std::string& wal) { wal.resize(wf::header_size); }},
        {"first frame cut",
         [](std::string& wal) { wal.resize(wf::header_size + wr::header_size); }},
        {"words of page 1 zeroed",
         [](std::string& wal) {
             const std::size_t frame = wr::header_size + twin_page_size;
             for (std::size_t at = wf::header_size; at + frame <= wal.size(); at += frame) {
                 if (wal.compare(at, 4, std::string("\0\0\0\1", 4)) == 0) {
                     wal.replace(at + wr::header_size + fh::text_encoding, 4, 4, '\0');
                 }
             }
         }},
    };
    for (const auto& [what, edit] : cases) {
        const log_reading read = read_refused_log(refused_logs[0], edit);
        EXPECT_FALSE(read.named.has_value()) << what;
        EXPECT_EQ(read.decided.basis, encoding_basis::unnamed) << what;
        EXPECT_EQ(read.decided.encoding, text_encoding::utf8) << what;
    }
}

// Images named past the file's end, or where the offset of their word would wrap, name
// nothing.
TEST(PageOneImagesEncoding, ImagesOutsideTheFileNameNothing) {
    const std::string text =
        velk_test::read_file(db_test::fixture("walhdr_utf16/utf16le_magic_bit.db-wal"));
    velk_test::temp_dir dir;
    const std::string path = dir.file("x.db-wal");
    db_test::write_bytes(path, byte_array(text.begin(), text.end()));
    uni::fileio wal(path, false, false, false);
    const std::vector<uint64> outside = {text.size(), text.size() - 2,
                                         std::numeric_limits<uint64>::max() - 1};
    EXPECT_FALSE(page_one_images_encoding(wal, outside).has_value());
}

}  // namespace

}  // namespace text_encoding_proof_test
