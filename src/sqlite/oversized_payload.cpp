// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include "sqlite/oversized_payload.h"

#include <new>
#include <set>

#include "io/uni_fileio.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/table_walk.h"
#include "sqlite/varint.h"
#include "text/byte_reader.h"

namespace bt = sqlite_format::btree_page;
namespace bc = sqlite_format::btree_cell;
namespace fh = sqlite_format::file_header;

namespace {

// Where a cell's payload length lies (1.6): first in a leaf cell, after the left child's page
// number in an interior index cell. An interior table cell carries no payload.
bool payload_length_at(uint8 type, std::size_t& skip) {
    switch (type) {
        case bt::leaf_table:
        case bt::leaf_index:
            skip = 0;
            return true;
        case bt::interior_index:
            skip = bc::child_page_size;
            return true;
        default:
            return false;
    }
}

// The first payload length on the page above limit, read from every pointer its cell count
// names while the page holds the pointer (a count past the page reads no further).
bool page_holds_oversized(uint64& length, const kq::byte_reader& page, std::size_t header,
                          uint64 limit) {
    uint8 type = 0;
    uint16 count = 0;
    std::size_t skip = 0;
    if (!page.u8_at(header + bt::type, type) || !payload_length_at(type, skip) ||
        !page.be16_at(header + bt::cell_count, count)) {
        return false;
    }
    const std::size_t pointers =
        header + ((type & bt::leaf_flag) != 0 ? bt::leaf_header_size : bt::interior_header_size);
    for (std::size_t i = 0; i < count; ++i) {
        uint16 at = 0;
        if (!page.be16_at(pointers + i * bt::cell_pointer_size, at)) {
            break;
        }
        uint64 value = 0;
        int32 used = 0;
        if (read_varint(value, used, page, std::size_t{at} + skip) && value > limit) {
            length = value;
            return true;
        }
    }
    return false;
}

}  // namespace

bool find_oversized_payload(oversized_payload& out, uni::fileio& file, uint32 page_size,
                            const std::vector<uint64>& roots) {
    out = {};
    if (!file.is_open() || page_size == 0) {
        return false;
    }
    const uint64 limit = file.size();
    try {
        // One map for every tree: a page a tree met before is not gone through again.
        tree_pages trees;
        std::set<uint64> looked_at;
        byte_array page;
        for (const uint64 root : roots) {
            map_tree_pages(trees, file, root, page_size);
            for (const std::set<uint64>* pages : {&trees.leaves, &trees.interior}) {
                for (const uint64 number : *pages) {
                    if (!looked_at.insert(number).second ||
                        !read_page_prefix(file, (number - 1) * page_size, page_size, page)) {
                        continue;
                    }
                    const kq::byte_reader view(page);
                    if (page_holds_oversized(out.payload_length, view, number == 1 ? fh::size : 0,
                                             limit)) {
                        out.page = number;
                        out.root = root;
                        return true;
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // No room to look: no damage is proven, and the caller's want of memory stands.
    }
    return false;
}
