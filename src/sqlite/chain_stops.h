#pragma once
// The pages an overflow chain (1.7) of one database may not run into: those its freelist
// names (1.5), trunks and leaves, and those that belong to another b-tree page or to the
// chain of another cell. A chain that reaches one has lost its way (a next-page number
// damaged or left from an older version of the page): the bytes it read before stay, and
// nothing after, as the page holds another record's bytes or none.
// Section numbers cite SQLite's "Database File Format", https://www.sqlite.org/fileformat2.html.

#include <cstddef>
#include <vector>

#include "text/kq_types.h"

namespace uni {
class fileio;
}

class chain_stops {
public:
    // For the database open in file, read through file itself: a view with its log applied
    // gives the live database's freelist. Nothing is read before the first question.
    chain_stops(uni::fileio& file, uint32 page_size);

    // Whether the freelist names the page. The freelist is read on the first call, once.
    [[nodiscard]] bool is_free(uint32 page);

    // How many of `pages`, the chain of the cell at file offset cell_offset in the order it
    // was read, are the cell's own: the count before the first page that a b-tree page or
    // another cell's chain holds. On the first call every b-tree the schema names is walked
    // once, with the chains of all its cells; a chain that is as long as its payload asks
    // keeps its pages before one that is not, so the chain that went astray is the one cut.
    [[nodiscard]] std::size_t own_prefix(const std::vector<uint32>& pages, uint64 cell_offset);

private:
    void find_free_pages();
    void find_owners();

    uni::fileio& m_file;
    uint32 m_page_size = 0;
    uint64 m_pages = 0;  // pages in the file
    bool m_free_read = false;
    bool m_owners_read = false;
    std::vector<bool> m_free;      // by page number
    std::vector<uint64> m_owners;  // by page number: 0 none, else chain_owner's value
};
