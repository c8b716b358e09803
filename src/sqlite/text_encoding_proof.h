#pragma once
// The text encoding a database's texts are read in where its header's word does not name one
// (SQLite file format 1.3.13): the word is 0 until the first table is written (in WAL mode the
// main file keeps that 0 until a checkpoint copies page 1 back from the log), and any value
// but 0 to 3 is damage. The library reads the word's low bits, so a damaged word makes it read
// every text in an encoding nothing proves; velk's own reader takes the encoding that the
// log's current page 1 names, else the one the schema's own rows prove, and says so.

#include <optional>
#include <string>
#include <vector>

#include "sqlite/text_encoding.h"
#include "text/byte_reader.h"
#include "text/kq_types.h"

namespace uni {
class fileio;
}

// Whether a header word names one of the format's three encodings.
[[nodiscard]] bool names_text_encoding(uint32 word);

// The word of page 1's file header; 0 where the page is too short to hold it.
[[nodiscard]] uint32 page_one_encoding_word(const kq::byte_reader& page_one);

// Where the encoding velk reads a database's texts in comes from.
enum class encoding_basis : uint8 {
    header,    // the file header's word names it
    log,       // the word names none; the log's current page 1 names it
    records,   // the word names none; the schema's rows prove it
    unnamed,   // the word is 0 and nothing names or proves another: UTF-8, as the library reads it
    unproven,  // the word is damaged and no row proves an encoding
    live_page_1,  // the word names another encoding than the page 1 the library reads (a
                  // log's or a journal's), which names this one
};

struct database_encoding {
    text_encoding encoding = text_encoding::utf8;
    encoding_basis basis = encoding_basis::header;
    uint32 word = 0;  // the main file header's
};

// The encoding the schema rows of one table leaf show (SQLite file format 2.6): every row's
// first column is "table", "index", "view" or "trigger", a text stored in the database's
// encoding, and the three encodings store each of those words differently. header_at is
// where the b-tree header begins (100 on page 1). Nothing when the page is no table leaf, no
// row reads as one of the words, or rows disagree.
[[nodiscard]] std::optional<text_encoding> leaf_schema_encoding(const kq::byte_reader& page,
                                                                std::size_t header_at);

// The same for the schema tree of a database image (page 1 at offset 0 of file): page 1, or
// where it is an interior page, the first leaf below it, then the last (a bounded descent).
[[nodiscard]] std::optional<text_encoding> schema_rows_encoding(uni::fileio& file,
                                                                uint32 page_size);

// The encoding to read the texts of the database whose live view (the main file, or the
// image with its log applied) is `live`, whose main file header holds main_word: the word,
// where it names an encoding; else the live view's page 1 word (the log's, where the log
// holds page 1); else what the schema's rows prove; else the encoding the log's own frames of
// page 1 name where the library applies none of them (log_named: log_page_one_encoding, the
// state of a database in WAL mode never checkpointed whose log header is damaged); else UTF-8
// for a word of 0, or the word's low bits (as the library reads it) for a damaged word,
// marked unproven.
// With live_page_1_over_word, a word that names another encoding than the live view's page 1
// gives way to that page 1's (the library reads the texts in the encoding of the page 1 it
// reads); the caller sets it only where the main file's own schema rows do not prove the
// word, so that another database's companion never decides how the file's texts read.
[[nodiscard]] database_encoding decide_text_encoding(
    uni::fileio& live, uint32 page_size, uint32 main_word,
    std::optional<text_encoding> log_named = std::nullopt, bool live_page_1_over_word = false);

// The encoding a companion's own images of page 1 name: each image (a log's frame of page 1,
// a journal's saved page 1) begins with its database's header, whose word says the encoding
// of every text that database holds. images are the images' data offsets in file, in the
// order they are weighed; the first whose word names an encoding decides. Nothing where
// none does (no image of page 1, a word of 0, damage): the caller keeps its own encoding.
[[nodiscard]] std::optional<text_encoding> page_one_images_encoding(
    uni::fileio& file, const std::vector<uint64>& images);

// The encoding a log names in its own frames of page 1: current_frame's (the frame offset of
// the log's current frame of page 1, 0 for none) first, then the log's other frames of page 1,
// the latest first, read at the size its frames hold (db_page_size as read_log_layout takes
// it). Nothing where the log holds no page 1 that names one.
[[nodiscard]] std::optional<text_encoding> log_page_one_encoding(uni::fileio& wal,
                                                                 uint64 current_frame,
                                                                 uint32 db_page_size);

// What an examiner is told of the decision: empty where the word names the encoding, or is 0
// and the log's page 1 names it (the state of every database in WAL mode before its first
// checkpoint), or is 0 and nothing names another (a database that never held a table).
[[nodiscard]] std::string encoding_note(const database_encoding& decided);
