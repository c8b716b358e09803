// A cell whose payload length no file can hold is found in the tree that reaches it, and in
// no other; a sound file holds none, whatever its size.

#include "sqlite/oversized_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/uni_fileio.h"
#include "sqlite/db_test_support.h"
#include "sqlite/page_builder.h"

namespace oversized_payload_test {

namespace {

class OversizedPayload : public db_test::many_table_test {
protected:
    // The first leaf of the root's first child, and the offset (in the file) of its first
    // cell.
    uint32 first_leaf(std::size_t& cell) const {
        uint32 page = m_root;
        for (;;) {
            const std::size_t base = std::size_t{page - 1} * 1024;
            if (m_db[base] == 13) {
                cell = base + ((std::size_t{m_db[base + 8]} << 8) | m_db[base + 9]);
                return page;
            }
            const std::size_t at = base + db_test::child_pointer_of(m_db, 1024, page, 0);
            page = (uint32{m_db[at]} << 24) | (uint32{m_db[at + 1]} << 16) |
                   (uint32{m_db[at + 2]} << 8) | m_db[at + 3];
        }
    }
    bool find(const byte_array& db, const std::vector<uint64>& roots, oversized_payload& found) {
        uni::fileio file(db, false, false);
        return find_oversized_payload(found, file, 1024, roots);
    }
};

TEST_F(OversizedPayload, FoundInTheTreeThatReachesItAlone) {
    oversized_payload found;
    EXPECT_FALSE(find(m_db, {1, m_root}, found));
    std::size_t cell = 0;
    const uint32 leaf = first_leaf(cell);
    struct length_case {
        const char* name;
        uint64 length;
        bool oversized;
    };
    const length_case cases[] = {
        {"largest", 0x7FFFFFFFFFFFFFFFULL, true},
        {"one_past_the_file", m_db.size() + 1, true},
        {"the_file_itself", m_db.size(), false},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.name);
        byte_array db = m_db;
        const byte_array length = test_pages::varint(c.length);
        std::copy(length.begin(), length.end(), db.begin() + static_cast<std::ptrdiff_t>(cell));
        ASSERT_EQ(find(db, {1, m_root}, found), c.oversized);
        if (c.oversized) {
            EXPECT_EQ(found.page, leaf);
            EXPECT_EQ(found.root, m_root);
            EXPECT_EQ(found.payload_length, c.length);
        }
        // The schema's tree does not reach the leaf.
        EXPECT_FALSE(find(db, {1}, found));
    }
}

// Links that loop and a cell count past the page end the look with no cell named twice.
TEST_F(OversizedPayload, DamagedTreesEnd) {
    byte_array db = m_db;
    db_test::patch(db, 1024, m_root, 8, m_root, 4);
    db_test::patch(db, 1024, m_root, 3, 0xFFFF, 2);
    oversized_payload found;
    EXPECT_FALSE(find(db, {m_root, m_root, 0, 0xFFFFFFFF}, found));
    EXPECT_FALSE(find(byte_array(), {1}, found));
}

}  // namespace

}  // namespace oversized_payload_test
