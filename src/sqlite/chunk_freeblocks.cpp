#include "sqlite/chunk_freeblocks.h"

#include <algorithm>
#include <limits>

#include "sqlite/db_file.h"
#include "sqlite/page_slack.h"
#include "sqlite/page_phase.h"
#include "sqlite/sqlite_format.h"

namespace bt = sqlite_format::btree_page;
namespace fb = sqlite_format::freeblock;

namespace {

// A chunk that is one freeblock region: its own header gives its length.
bool is_one_freeblock(const kq::byte_reader& chunk) {
    uint16 size = 0;
    return chunk.be16_at(fb::size, size) && size >= fb::header_size && size == chunk.size();
}

// The type byte of a chunk that is a whole b-tree page, or 0.
uint8 btree_page_type(const kq::byte_reader& chunk) {
    uint8 type = 0;
    if (chunk.size() > std::numeric_limits<uint32>::max() ||
        !is_valid_page_size(static_cast<uint32>(chunk.size())) || !chunk.u8_at(bt::type, type)) {
        return 0;
    }
    const bool btree = type == bt::leaf_table || type == bt::leaf_index ||
                       type == bt::interior_table || type == bt::interior_index;
    return btree ? type : 0;
}

// The freeblocks of a table leaf's chain, each handed to take(start, end). A freeblock lies
// past the page header; each link must point further on (SQLite file format 1.6 keeps the
// chain in ascending order), so a chain that loops or points back ends there, after at most
// one step per byte of the page.
template <typename Take>
void each_chained(const kq::byte_reader& page, Take take, std::size_t header_size) {
    uint16 first = 0;
    (void)page.be16_at(bt::first_freeblock, first);  // the page holds its header
    std::size_t at = first;
    while (at >= header_size && page.has(at, fb::header_size)) {
        uint16 next = 0;
        uint16 size = 0;
        (void)page.be16_at(at + fb::next, next);  // the header lies in the page
        (void)page.be16_at(at + fb::size, size);
        if (size < fb::header_size || !page.has(at, size)) {
            break;
        }
        take(at, at + size);
        if (next <= at) {
            break;
        }
        at = next;
    }
}

void take_chain(const kq::byte_reader& page, slack_range_fn take, void* context,
                std::size_t header_size) {
    each_chained(
        page,
        [take, context](std::size_t start, std::size_t end) {
            take(context, {start, end, true});
        },
        header_size);
}

// The gap between a table page's cell pointer array and its cell content area.
void take_gap(const kq::byte_reader& page, slack_range_fn take, void* context,
              std::size_t header_size) {
    uint16 cells = 0;
    uint16 content = 0;
    (void)page.be16_at(bt::cell_count, cells);  // the page holds its header
    (void)page.be16_at(bt::content_start, content);
    const std::size_t from = header_size + std::size_t{cells} * bt::cell_pointer_size;
    // A content start of 0 stands for 65536, which only a page of that size holds.
    const std::size_t to = content == 0 ? sqlite_format::db_header::max_page_size : content;
    if (from < to && to <= page.size()) {
        take(context, {from, to, false});
    }
}

}  // namespace

void each_chunk_slack_range(const kq::byte_reader& chunk, slack_range_fn take, void* context) {
    // A page is looked at first: the bytes of its header may read as a freeblock's size.
    const uint8 type = btree_page_type(chunk);
    if (type == bt::leaf_table) {
        take_chain(chunk, take, context, bt::leaf_header_size);
        take_gap(chunk, take, context, bt::leaf_header_size);
        return;
    }
    // A table leaf that became an interior page (a split) keeps the old leaf's bytes, cells
    // it had freed among them, in its gap and freeblocks: a page saved alone (a journal's
    // image, a frame cut out) is searched there as a leaf is.
    if (type == bt::interior_table) {
        take_chain(chunk, take, context, bt::interior_header_size);
        take_gap(chunk, take, context, bt::interior_header_size);
        return;
    }
    if (type != 0) {
        return;
    }
    if (is_one_freeblock(chunk)) {
        take(context, {0, chunk.size(), true});
        return;
    }
    if (!chunk.empty()) {
        take(context, {0, chunk.size(), false});
    }
}

void chunk_slack_ranges(std::vector<slack_range>& out, const kq::byte_reader& chunk) {
    out.clear();
    each_chunk_slack_range(
        chunk,
        [](void* context, const slack_range& range) {
            static_cast<std::vector<slack_range>*>(context)->push_back(range);
        },
        &out);
}

namespace {

// The marks of the page whose first `page.size()` bytes (of page_size) lie at base in the
// chunk: its cells, freeblocks and content start, when its header and pointers read as a
// page's. Raw bytes that merely begin with a type byte would cut the records in them at
// points that mean nothing.
void add_page_marks(std::vector<std::size_t>& out, const kq::byte_reader& page, uint32 page_size,
                    std::size_t base) {
    uint8 type = 0;
    if (!page.u8_at(bt::type, type) || !looks_like_page_start(page, 0, page_size)) {
        return;
    }
    const std::size_t header =
        (type & bt::leaf_flag) != 0 ? bt::leaf_header_size : bt::interior_header_size;
    uint16 cells = 0;
    (void)page.be16_at(bt::cell_count, cells);  // the page holds its header
    const std::size_t pointers_end = header + std::size_t{cells} * bt::cell_pointer_size;
    const auto add = [&](std::size_t at) {
        if (at >= pointers_end && at < page_size) {
            out.push_back(base + at);
        }
    };
    for (std::size_t i = 0; i < cells; ++i) {
        uint16 cell = 0;
        if (page.be16_at(header + i * bt::cell_pointer_size, cell)) {
            add(cell);
        }
    }
    each_chained(
        page, [&add](std::size_t start, std::size_t) { add(start); }, bt::leaf_header_size);
    uint16 content = 0;
    (void)page.be16_at(bt::content_start, content);
    add(content);
    // The cells an interior table page held below its content start end the old leaf
    // content lying before them.
    if (type == bt::interior_table && content != 0 && content <= page.size()) {
        add(interior_residue_start(page, content, pointers_end));
    }
}

}  // namespace

void chunk_cell_marks(std::vector<std::size_t>& out, const kq::byte_reader& chunk) {
    out.clear();
    if (btree_page_type(chunk) != 0) {
        add_page_marks(out, chunk, static_cast<uint32>(chunk.size()), 0);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void run_cell_marks(std::vector<std::size_t>& out, const kq::byte_reader& chunk,
                    uint32 page_size, std::size_t first_page) {
    out.clear();
    if (page_size == 0) {
        return;
    }
    for (std::size_t at = first_page; at < chunk.size(); at += page_size) {
        out.push_back(at);
        kq::byte_reader page;
        if (chunk.sub(at, std::min<std::size_t>(page_size, chunk.size() - at), page)) {
            add_page_marks(out, page, page_size, at);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
