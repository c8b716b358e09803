// The page size a log's frames are read at when its header's page-size word is damaged: the
// frames decide it (the first frame's checksum carried on from the header's stored words,
// else the salts of the frames that follow), the frames are walked at it, and where it is
// not the header's word none of them is applied. So with a damaged magic or salts: the
// frames' own salts and checksum byte order are read from the frames, none is applied, and
// the cause is said.

#include "sqlite/wal_page_size.h"

#include <gtest/gtest.h>

#include <string>

#include "io/uni_fileio.h"
#include "sqlite/db_test_support.h"
#include "sqlite/page_builder.h"
#include "sqlite/wal_frames.h"
#include "sqlite/wal_header.h"

namespace wal_page_size_test {

namespace {

constexpr uint32 frame_page = 4096;

struct stride_case {
    const char* name;
    int frames;               // pages 2, 3, ..., the last frame a commit
    uint32 word;              // written over the header's page-size word
    bool header_sums = true;  // the header's stored checksum words left as written
    bool foreign = false;     // every frame of another generation's salts
    uint32 db_page_size;
    uint32 page_size;  // expected
    wal_stride_basis basis;
    uint32 magic = 0;  // written over the header's magic, when not 0
};

using basis = wal_stride_basis;

const stride_case stride_cases[] = {
    {"WholeHeader", 3, frame_page, true, false, 0, frame_page, basis::header_checksum},
    {"Word1024", 3, 1024, true, false, 0, frame_page, basis::header_checksum},
    {"Word65536", 3, 65536, true, false, frame_page, frame_page, basis::header_checksum},
    {"Word512", 3, 512, true, false, 0, frame_page, basis::header_checksum},
    {"WordNoPageSize", 3, 1000, true, false, 0, frame_page, basis::header_checksum},
    {"WordZero", 1, 0, true, false, 0, frame_page, basis::header_checksum},
    // The header's checksum words lost as well: the salts of the frames that follow decide.
    {"SaltsOutnumberTheWord", 3, 1024, false, false, 0, frame_page, basis::frame_salts},
    {"SaltsOfOneFrameTakeTheDatabaseSize", 1, 1024, false, false, frame_page, frame_page,
     basis::frame_salts},
    // A damaged database header does not move a log whose frames fit its own word.
    {"DatabaseSizeDamaged", 3, frame_page, true, false, 1024, frame_page, basis::header_checksum},
    {"DatabaseSizeDamagedNoSums", 3, frame_page, false, false, 1024, frame_page,
     basis::frame_salts},
    // The header's salts are no frame's: the first frame's are the frames' salts.
    {"SaltsOfNoFrame", 3, frame_page, true, true, 0, frame_page, basis::header_checksum},
    {"SaltsOfNoFrameAndNoPageSize", 3, 1000, true, true, 0, frame_page, basis::header_checksum},
    {"SaltsOfNoFrameNorSums", 3, 1000, false, true, 0, frame_page, basis::frame_salts},
    // A damaged magic: its low bit still names the byte order, or the first frame's
    // checksum names it where the bit is what changed.
    {"MagicFirstByteFlipped", 3, frame_page, true, false, 0, frame_page, basis::header_checksum,
     0xC87F0682},
    {"MagicByteOrderBitFlipped", 3, frame_page, true, false, 0, frame_page, basis::header_checksum,
     0x377F0683},
    // Nothing in the frames speaks: the word stands, or, being no page size, none is read.
    // A single frame of salts of its own shows no stride.
    {"OneFrameOfItsOwnSalts", 1, frame_page, false, true, 0, frame_page, basis::header_word},
    {"OneFrameOfItsOwnSaltsNoPageSize", 1, 1000, false, true, 0, 0, basis::none},
};

// Why none is applied, as find_wal_chain_break says it: the header's first damage.
wal_unapplied_cause expected_cause(const stride_case& c) {
    if (c.magic != 0 && c.magic != 0x377F0683) {
        return wal_unapplied_cause::header_magic;
    }
    if (c.page_size != c.word) {
        return wal_unapplied_cause::header_page_size;
    }
    return c.foreign ? wal_unapplied_cause::header_salts : wal_unapplied_cause::chain_break;
}

void PrintTo(const stride_case& c, std::ostream* os) { *os << c.name; }

class WalStrideCases : public ::testing::TestWithParam<stride_case> {};

TEST_P(WalStrideCases, FramesDecideThePageSizeAndAWrongWordAppliesNone) {
    const stride_case& c = GetParam();
    db_test::wal_builder log(frame_page);
    for (int i = 0; i < c.frames; ++i) {
        const auto page = static_cast<uint32>(i + 2);
        const uint32 commit = i + 1 == c.frames ? page : 0;
        (void)(c.foreign ? log.frame_with_salts(page, commit, 0x33333333, 0x44444444)
                         : log.frame(page, commit));
    }
    test_pages::put_be(log.bytes(), 8, c.word, 4);
    if (c.magic != 0) {
        test_pages::put_be(log.bytes(), 0, c.magic, 4);
    }
    if (!c.header_sums) {
        log.bytes()[24] ^= 0x5A;
    }
    uni::fileio wal(log.bytes(), false, false);
    wal_header header;
    ASSERT_TRUE(header.read(log.bytes().data(), static_cast<uint32>(log.bytes().size())));
    const wal_stride found = find_wal_stride(header, wal, c.db_page_size);
    EXPECT_EQ(found.page_size, c.page_size);
    EXPECT_EQ(found.basis, c.basis);

    // Every frame is walked at that size; where it is not the word, none is applied.
    region_map overwritten;
    wal_frame_map winning;
    region_map superseded;
    region_map slack;
    const bool read =
        read_wal_frames(overwritten, winning, superseded, slack, wal, c.db_page_size);
    EXPECT_EQ(read, c.page_size != 0);
    const bool applied = c.page_size == c.word && c.header_sums && !c.foreign && c.magic == 0;
    EXPECT_EQ(winning.size(), applied ? static_cast<std::size_t>(c.frames) : 0U);
    if (c.page_size == 0) {
        return;
    }
    // The frames' own chain holds and their last one commits: committed, yet not current.
    region_map expected;
    for (int i = 0; !applied && i < c.frames; ++i) {
        expected.emplace(32 + uint64(i) * (24 + frame_page) + 24, frame_page);
    }
    EXPECT_EQ(superseded, expected);
    wal_chain_break broken;
    EXPECT_EQ(find_wal_chain_break(broken, wal, c.db_page_size), !applied);
    EXPECT_EQ(broken.frames, applied ? 0U : static_cast<uint64>(c.frames));
    EXPECT_EQ(broken.cause, applied ? wal_unapplied_cause::none : expected_cause(c));
    const bool moved = c.page_size != c.word;
    EXPECT_EQ(broken.header_page_size, moved ? c.word : 0U);
    EXPECT_EQ(broken.frame_page_size, moved ? c.page_size : 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, WalStrideCases, ::testing::ValuesIn(stride_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A file whose header is no log's (the first bytes of a table leaf page), with "frame
// headers" at a 1024-byte stride that hold a page number, no commit and no checksums: a
// chunk of plain pages where some pages hold a number in their first four bytes. Only salts
// of a log's own show it a log; page bytes that are zero where the salts would lie do not.
struct not_a_log_case {
    const char* name;
    uint32 header_salts;  // both salt words of the header
    uint32 word;          // the header's page-size word
    uint32 frame_salts;   // both salt words of every frame
    int frames;
    bool shown;  // expected: the frames show a 1024-byte stride, so the file is a log
};

const not_a_log_case not_a_log_cases[] = {
    {"ZeroFrameSaltsUnderTheHeaders", 0x00008164, 0x00F90012, 0, 2, false},
    {"ZeroSaltsAtTheWord", 0, 1024, 0, 2, false},
    {"ZeroSaltsOfOneFrameAtTheWord", 0, 1024, 0, 1, false},
    // The same file with salts of its own in the frames is a log with a damaged header.
    {"FramesOfTheirOwnSalts", 0x00008164, 0x00F90012, 0x5A17C0DE, 2, true},
};

void PrintTo(const not_a_log_case& c, std::ostream* os) { *os << c.name; }

class NotALogCases : public ::testing::TestWithParam<not_a_log_case> {};

TEST_P(NotALogCases, ZeroSaltsShowNoStride) {
    const not_a_log_case& c = GetParam();
    constexpr uint32 stride_page = 1024;
    byte_array bytes(32 + c.frames * (24 + stride_page), 0);
    test_pages::put_be(bytes, 0, 0x0D000000, 4);
    test_pages::put_be(bytes, 4, 0x0200F900, 4);
    test_pages::put_be(bytes, 8, c.word, 4);
    test_pages::put_be(bytes, 16, c.header_salts, 4);
    test_pages::put_be(bytes, 20, c.header_salts, 4);
    for (int i = 0; i < c.frames; ++i) {
        const std::size_t at = 32 + std::size_t(i) * (24 + stride_page);
        test_pages::put_be(bytes, at, 0x0388E000 + uint32(i), 4);
        test_pages::put_be(bytes, at + 8, c.frame_salts, 4);
        test_pages::put_be(bytes, at + 12, c.frame_salts, 4);
    }
    uni::fileio file(bytes, false, false);
    wal_header header;
    wal_stride stride;
    EXPECT_EQ(read_log_layout(header, stride, file, 0), c.shown);
    EXPECT_EQ(stride.shown_by_frames(), c.shown);
    if (c.shown) {
        EXPECT_EQ(stride.page_size, stride_page);
        EXPECT_EQ(stride.basis, wal_stride_basis::frame_salts);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NotALogCases, ::testing::ValuesIn(not_a_log_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace wal_page_size_test
