/*
 * Keeps the write-ahead log's file header and frame header as raw bytes and decodes each field on
 * demand as a big-endian word at its fixed offset. read() fills the bytes from a view, after which
 * check() and checksum_holds() judge the file header. A frame header is compared with the file
 * header through salts_match().
 */
#include "sqlite/wal_header.h"

#include <bit>

#include "sqlite/wal_checksum.h"

namespace wf = sqlite_format::wal_file;
namespace wr = sqlite_format::wal_frame;

void wal_header::clear() { m_bytes.fill(0); }

bool wal_header::read(const kq::byte_reader& bytes) {
    // Cleared first, so no word of an earlier read is left once this copy fails.
    clear();
    return bytes.copy_to(0, m_bytes.size(), m_bytes.data());
}

bool wal_header::read(const uint8* data, uint32 length) {
    return read(kq::byte_reader(data, length));
}

uint32 wal_header::word(std::size_t offset) const {
    uint32 v = 0;
    (void)kq::byte_reader(m_bytes.data(), m_bytes.size()).be32_at(offset, v);  // inside
    return v;
}

uint32 wal_header::magic() const { return word(wf::magic); }
uint32 wal_header::version() const { return word(wf::version); }
uint32 wal_header::page_size() const { return word(wf::page_size); }
uint32 wal_header::checkpoint_sequence() const { return word(wf::checkpoint_sequence); }
uint32 wal_header::salt_1() const { return word(wf::salt_1); }
uint32 wal_header::salt_2() const { return word(wf::salt_2); }
uint32 wal_header::checksum_1() const { return word(wf::checksum_1); }
uint32 wal_header::checksum_2() const { return word(wf::checksum_2); }
bool wal_header::big_endian_checksum() const { return (magic() & wf::magic_big_endian_bit) != 0; }

bool wal_header::checksum_holds(bool big_endian) const {
    // The sum starts fresh, unlike a frame's, which carries on from the header's stored words. It
    // covers only the bytes before the stored checksum words. The caller picks the byte order, so
    // a damaged magic can be tried both ways.
    wal_checksum sum(big_endian);
    return sum.add(kq::byte_reader(m_bytes.data(), wf::checksummed_header)) &&
           sum.matches(checksum_1(), checksum_2());
}

// Faults are tested in a fixed order and only the first is returned. A header with a wrong magic
// and a page-size word of 1000 reports bad_magic.
wal_header_fault wal_header::check() const {
    if (magic() != wf::magic_little_endian && magic() != wf::magic_big_endian) {
        return wal_header_fault::bad_magic;
    }
    if (version() == 0) {
        return wal_header_fault::no_version;
    }
    // The log holds pages of the database's own size, and the format allows only powers of
    // two from 512 to 65536 (SQLite file format 1.3.2); anything else would misplace every
    // frame after the first.
    const uint32 bytes = page_size();
    // 4096 passes. 1000 fails as no power of two. 256 is a power of two but below the minimum.
    if (!std::has_single_bit(bytes) || bytes < wf::min_page_size || bytes > wf::max_page_size) {
        return wal_header_fault::bad_page_size;
    }
    return wal_header_fault::none;
}

bool wal_header::is_valid() const { return check() == wal_header_fault::none; }

void wal_frame_header::clear() { m_bytes.fill(0); }

bool wal_frame_header::read(const kq::byte_reader& bytes) {
    clear();
    return bytes.copy_to(0, m_bytes.size(), m_bytes.data());
}

uint32 wal_frame_header::word(std::size_t offset) const {
    uint32 v = 0;
    (void)kq::byte_reader(m_bytes.data(), m_bytes.size()).be32_at(offset, v);  // inside
    return v;
}

uint32 wal_frame_header::page_number() const { return word(wr::page_number); }
uint32 wal_frame_header::commit_size() const { return word(wr::commit_size); }
uint32 wal_frame_header::salt_1() const { return word(wr::salt_1); }
uint32 wal_frame_header::salt_2() const { return word(wr::salt_2); }
uint32 wal_frame_header::checksum_1() const { return word(wr::checksum_1); }
uint32 wal_frame_header::checksum_2() const { return word(wr::checksum_2); }

bool wal_frame_header::salts_match(const wal_header& header) const {
    // Equal big-endian words are equal stored bytes.
    return salt_1() == header.salt_1() && salt_2() == header.salt_2();
}

bool wal_frame_header::awaits_commit() const {
    // All four words must be zero. A frame with zero salts but any non-zero checksum word does not
    // count.
    return salt_1() == 0 && salt_2() == 0 && checksum_1() == 0 && checksum_2() == 0;
}
