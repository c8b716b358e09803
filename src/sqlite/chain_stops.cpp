#include "sqlite/chain_stops.h"

#include <algorithm>
#include <new>
#include <set>
#include <utility>

#include "io/uni_fileio.h"
#include "sqlite/btree_page.h"
#include "sqlite/db_file.h"
#include "sqlite/page_rows.h"
#include "sqlite/sqlite_format.h"
#include "sqlite/table_walk.h"
#include "sqlite/text_encoding.h"
#include "sqlite/text_encoding_proof.h"

namespace dh = sqlite_format::db_header;
namespace fh = sqlite_format::file_header;
namespace fl = sqlite_format::freelist_trunk;
namespace ovf = sqlite_format::overflow_page;

namespace {

// Owner values: a b-tree page, or the chain of the cell at file offset owner - first_cell.
constexpr uint64 tree_page = 1;
constexpr uint64 first_cell = 2;

uint64 cell_owner(uint64 cell_offset) { return cell_offset + first_cell; }

bool read_u32(uni::fileio& file, uint64 at, uint32& value) {
    byte_array bytes;
    return file.read_at(bytes, sizeof(uint32), at) && kq::byte_reader(bytes).be32_at(0, value);
}

// What page 1's file header tells the owner walk.
struct header_facts {
    uint32 first_trunk = 0;
    uint32 usable = 0;  // page size less the reserved bytes
    text_encoding encoding = text_encoding::utf8;
};

bool read_header_facts(header_facts& out, uni::fileio& file, uint32 page_size) {
    byte_array head;
    if (!file.read_at(head, fh::size, 0) || head.size() != fh::size) {
        return false;
    }
    const kq::byte_reader bytes(head);
    uint8 reserved = 0;
    uint32 encoding = 0;
    (void)bytes.be32_at(dh::freelist_trunk, out.first_trunk);  // all 100 bytes are there
    (void)bytes.u8_at(fh::reserved_bytes, reserved);
    (void)bytes.be32_at(fh::text_encoding, encoding);
    out.usable = page_size > reserved ? page_size - reserved : 0;
    // A word that names no encoding leaves it to the schema's rows.
    out.encoding = decide_text_encoding(file, page_size, encoding).encoding;
    return true;
}

// The leaves a trunk lists, where the list fits the page (SQLite file format 1.5: 8 bytes,
// then 4 per leaf).
void mark_trunk_leaves(std::vector<bool>& free, const kq::byte_reader& trunk) {
    uint32 count = 0;
    if (!trunk.be32_at(fl::leaf_count, count) ||
        uint64{count} * fl::leaf_size + fl::leaves > trunk.size()) {
        return;
    }
    for (uint32 i = 0; i < count; ++i) {
        uint32 leaf = 0;
        (void)trunk.be32_at(fl::leaves + fl::leaf_size * i, leaf);  // the list fits the page
        if (leaf < free.size()) {
            free[leaf] = true;  // page 0 is no page: its mark is never asked for
        }
    }
}

// The roots the schema rows on the leaves of page 1's tree name. Their values are decoded
// without a file: a root page number sits before the SQL text, in the cell's local part.
void add_schema_roots(std::vector<uint64>& roots, uni::fileio& file, const tree_pages& schema,
                      uint32 page_size, text_encoding encoding) {
    byte_array page;
    page_descriptor_map rows;
    for (const uint64 leaf : schema.leaves) {
        const uint64 at = (leaf - 1) * page_size;
        if (!read_page_prefix(file, at, page_size, page) ||
            !parse_btree_page(rows, page.data(), static_cast<uint32>(page.size()), at, at,
                              page_size, nullptr, false, false, false, false, encoding, false)) {
            continue;
        }
        for (const auto& [key, entry] : rows) {
            if (entry.kind == row_kind::schema_table || entry.kind == row_kind::schema_index ||
                entry.kind == row_kind::schema_autoindex) {
                roots.push_back(entry.root_page);
            }
        }
    }
}

// The chain of one cell as the owner walk takes it: at most as many pages as its payload
// asks, stopping at any page it may not enter.
struct cell_chain {
    uint64 owner = 0;
    std::vector<uint32> pages;
    bool whole = false;  // as long as the payload asks
};

}  // namespace

chain_stops::chain_stops(uni::fileio& file, uint32 page_size)
    : m_file(file), m_page_size(page_size) {}

void chain_stops::find_free_pages() {
    m_free_read = true;
    header_facts facts;
    if (m_page_size == 0 || !m_file.is_open() || !read_header_facts(facts, m_file, m_page_size)) {
        return;
    }
    m_pages = pages_in_file(m_file.size(), m_page_size);
    try {
        m_free.assign(static_cast<std::size_t>(m_pages + 1), false);
        byte_array page;
        // Each trunk is taken once and lies inside the file: a list that loops ends.
        for (uint32 trunk = facts.first_trunk; trunk != 0 && trunk <= m_pages && !m_free[trunk];) {
            m_free[trunk] = true;
            if (!m_file.read_at(page, m_page_size, (uint64{trunk} - 1) * m_page_size) ||
                page.size() != m_page_size) {
                break;
            }
            const kq::byte_reader view(page);
            mark_trunk_leaves(m_free, view);
            trunk = 0;
            (void)view.be32_at(fl::next_trunk, trunk);  // inside the page
        }
    } catch (const std::bad_alloc&) {
        m_free.clear();  // no page is taken for free: chains read as they did
    }
}

bool chain_stops::is_free(uint32 page) {
    if (!m_free_read) {
        find_free_pages();
    }
    return page < m_free.size() && m_free[page];
}

namespace {

// What the owner walk marks: the owners by page, the freelist's pages, the file's page count.
struct owner_walk {
    uni::fileio& file;
    uint32 page_size = 0;
    uint32 usable = 0;
    std::vector<uint64>& owners;
    const std::vector<bool>& free;
    std::vector<uint64> visits;  // by page: the serial of the last chain that took it
    uint64 serial = 0;
    // Pages all chains may still take together. The chains of a database hold each page
    // once; damaged ones that share pages may take them again, up to the file's page count
    // once more, so that a file whose every cell claims a huge payload on one long path
    // costs no more than two passes over its pages.
    uint64 budget = 0;
};

bool may_enter(const owner_walk& w, uint32 page) {
    return w.budget != 0 && page != 0 && page < w.owners.size() && w.owners[page] != tree_page &&
           !(page < w.free.size() && w.free[page]) && w.visits[page] != w.serial;
}

// Follows a chain from head for as many pages as `wanted` payload bytes fill (the usable
// size less the next-page number each), reading each page's next-page number alone.
cell_chain follow_cell_chain(owner_walk& w, uint64 owner, uint32 head, uint64 wanted) {
    cell_chain c;
    c.owner = owner;
    ++w.serial;
    const uint64 per_page = w.usable - ovf::content;
    const uint64 need = wanted / per_page + (wanted % per_page != 0 ? 1 : 0);
    uint32 page = head;
    while (c.pages.size() < need && may_enter(w, page)) {
        w.visits[page] = w.serial;
        --w.budget;
        c.pages.push_back(page);
        uint32 next = 0;
        if (!read_u32(w.file, (uint64{page} - 1) * w.page_size + ovf::next_page, next)) {
            break;
        }
        page = next;
    }
    c.whole = c.pages.size() == need;
    return c;
}

// The chains of every cell of the tree page `number` that spills onto overflow pages.
void take_page_chains(std::vector<cell_chain>& chains, owner_walk& w, uint64 number) {
    byte_array page;
    const uint64 at = (number - 1) * w.page_size;
    if (!read_page_prefix(w.file, at, w.page_size, page)) {
        return;
    }
    const kq::byte_reader view(page);
    uint8 reserved = 0;
    cell_map cells;
    if (!usable_page(view, w.page_size, reserved) ||
        read_cell_pointers(cells, view, w.page_size, reserved, false) != page_fault::none) {
        return;
    }
    for (const auto& [offset, cell] : cells) {
        if (cell.has_overflow != 0 && cell.overflow_page != 0 &&
            cell.payload_size > cell.local_size) {
            chains.push_back(follow_cell_chain(w, cell_owner(at + offset), cell.overflow_page,
                                               cell.payload_size - cell.local_size));
        }
    }
}

// Gives each page of the chains, step by step from their cells, to the first that takes
// it: a chain that went astray reaches another's pages only after its own. The chains are
// sorted longest first, so those still as long as a step are a prefix of the list.
void claim_by_step(std::vector<uint64>& owners, const std::vector<const cell_chain*>& sorted) {
    const std::size_t steps = sorted.empty() ? 0 : sorted.front()->pages.size();
    for (std::size_t step = 0; step < steps; ++step) {
        for (const cell_chain* c : sorted) {
            if (step >= c->pages.size()) {
                break;
            }
            uint64& owner = owners[c->pages[step]];
            owner = owner == 0 ? c->owner : owner;
        }
    }
}

// A page two chains take is given to one: a chain as long as its payload asks before one
// that is not, and among those, the one that reaches it in fewer steps.
void claim_pages(std::vector<uint64>& owners, const std::vector<cell_chain>& chains) {
    for (const bool whole : {true, false}) {
        std::vector<const cell_chain*> sorted;
        for (const cell_chain& c : chains) {
            if (c.whole == whole) {
                sorted.push_back(&c);
            }
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
            return a->pages.size() > b->pages.size();
        });
        claim_by_step(owners, sorted);
    }
}

}  // namespace

void chain_stops::find_owners() {
    m_owners_read = true;
    if (!m_free_read) {
        find_free_pages();
    }
    header_facts facts;
    if (m_pages == 0 || !read_header_facts(facts, m_file, m_page_size) ||
        facts.usable <= ovf::content) {
        return;
    }
    try {
        m_owners.assign(static_cast<std::size_t>(m_pages + 1), 0);
        tree_pages trees;
        map_tree_pages(trees, m_file, 1, m_page_size);
        std::vector<uint64> roots;
        add_schema_roots(roots, m_file, trees, m_page_size, facts.encoding);
        for (const uint64 root : roots) {
            map_tree_pages(trees, m_file, root, m_page_size);
        }
        for (const std::set<uint64>* pages : {&trees.leaves, &trees.interior}) {
            for (const uint64 number : *pages) {
                m_owners[static_cast<std::size_t>(number)] = tree_page;  // inside the file
            }
        }
        owner_walk w{m_file, m_page_size, facts.usable, m_owners, m_free, {}, 0, 2 * m_pages};
        w.visits.assign(m_owners.size(), 0);
        std::vector<cell_chain> chains;
        for (const std::set<uint64>* pages : {&trees.leaves, &trees.interior}) {
            for (const uint64 number : *pages) {
                take_page_chains(chains, w, number);
            }
        }
        claim_pages(m_owners, chains);
    } catch (const std::bad_alloc&) {
        m_owners.clear();  // no owner known: the chain keeps what it read
    }
}

std::size_t chain_stops::own_prefix(const std::vector<uint32>& pages, uint64 cell_offset) {
    if (!m_owners_read) {
        find_owners();
    }
    const uint64 self = cell_owner(cell_offset);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const uint32 page = pages[i];
        if (page < m_owners.size() && m_owners[page] != 0 && m_owners[page] != self) {
            return i;
        }
    }
    return pages.size();
}
