/*
 * Groups decoded records by numeric id and, inside a group, by the text of a record key. Each
 * record_set keeps per-parser record lists, a rowid index and counts of record sizes. Parser
 * numbers 1 to parser_count index the per-parser arrays through slot; other numbers skip them.
 * build_signature_strings splits each suffix key byte into a run (high nibble) and a class (low
 * nibble), and merges consecutive keys into patterns written as hex text.
 */
#include "sqlite/record_groups.h"

#include <sstream>

namespace {

constexpr unsigned group_run_shift = 4;
constexpr uint8 group_class_mask = 0x0f;
// Pattern positions are written with these letters in turn between them.
constexpr std::array<char, 4> group_separators = {'a', 'f', 'b', 'e'};
constexpr uint8 separator_offset = 7;

bool valid_parser(int parser) { return parser >= 1 && parser <= parser_count; }
std::size_t slot(int parser) { return static_cast<std::size_t>(parser - 1); }

bool keyed(int kind) { return kind == key_kind::full_key || kind == key_kind::prefix_key; }

// The full key less the prefix key; empty when the record has no class key.
byte_array suffix_key(const sqlite_metadata& record, byte_array& prefix, byte_array& full) {
    (void)record_keys(prefix, full, record);  // an empty prefix still yields the class part
    if (prefix.size() >= full.size()) {
        return {};
    }
    return byte_array(full.begin() + static_cast<std::ptrdiff_t>(prefix.size()), full.end());
}

struct pattern_position {
    uint8 run = 0;
    std::set<uint8> classes;
};
using group_pattern = std::vector<pattern_position>;

uint8 run_of(uint8 code) { return static_cast<uint8>(code >> group_run_shift); }
uint8 class_of(uint8 code) { return static_cast<uint8>(code & group_class_mask); }

group_pattern start_pattern(const byte_array& key) {
    group_pattern p;
    for (const uint8 code : key) {
        p.push_back({run_of(code), {class_of(code)}});
    }
    return p;
}

// All runs are checked before any class is added, so a mismatch leaves the pattern untouched.
bool merge_same_length(group_pattern& p, const byte_array& key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (run_of(key[i]) != p[i].run) {
            return false;
        }
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        p[i].classes.insert(class_of(key[i]));
    }
    return true;
}

// A longer key fits when each position takes one key byte of its run and a known class, or
// two bytes whose runs add up to it, both of known classes.
bool fits_longer(const group_pattern& p, const byte_array& key) {
    // The walk reports a fit as soon as either the pattern or the key runs out. A position of run
    // 3 with classes {1} takes key bytes 0x21 0x11, since runs 2 and 1 add up to 3 and both bytes
    // have class 1.
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size() && k < key.size(); ++i) {
        const pattern_position& at = p[i];
        if (run_of(key[k]) == at.run && at.classes.count(class_of(key[k])) != 0) {
            ++k;
            continue;
        }
        if (k + 1 < key.size() && run_of(key[k]) + run_of(key[k + 1]) == at.run &&
            at.classes.count(class_of(key[k])) != 0 &&
            at.classes.count(class_of(key[k + 1])) != 0) {
            k += 2;
            continue;
        }
        return false;
    }
    return true;
}

// Only a same-length key changes the pattern; a longer one that fits joins it unchanged, and a
// shorter one never merges.
bool merges(group_pattern& p, const byte_array& key) {
    if (key.size() == p.size()) {
        return merge_same_length(p, key);
    }
    return key.size() > p.size() && fits_longer(p, key);
}

// Each position is written as its run in hex, then its classes in ascending order. letter advances
// once per position, the last one included, and carries over between patterns. Run 2 with classes
// {1,3} followed by run 1 with {0}, starting from letter 0, gives "213a10" and leaves letter at 2.
std::string pattern_text(const group_pattern& p, std::size_t& letter) {
    std::ostringstream text;
    text << std::hex;
    for (std::size_t i = 0; i < p.size(); ++i) {
        text << static_cast<unsigned>(p[i].run);
        for (const uint8 c : p[i].classes) {
            text << static_cast<unsigned>(c);
        }
        const char separator = group_separators[letter % group_separators.size()];
        ++letter;
        if (i + 1 < p.size()) {
            text << separator;
        }
    }
    return text.str();
}

}  // namespace

void record_set::clear() {
    for (auto& list : records) {
        list.clear();
    }
    for (auto& index : rowid_index) {
        index.clear();
    }
    prefix_key.clear();
    full_key.clear();
    suffix_keys.clear();
    record_sizes.clear();
}

// The first record's prefix and full keys become the set's own; add never changes them.
void record_set::build(const sqlite_metadata& record, int parser, int kind) {
    clear();
    if (valid_parser(parser)) {
        records[slot(parser)].push_back(record);
        rowid_index[slot(parser)][record.m_rowid].push_back(0);
    }
    record_sizes[record.m_record_bytes.size()] = 1;
    if (keyed(kind)) {
        byte_array suffix = suffix_key(record, prefix_key, full_key);
        if (!suffix.empty()) {
            suffix_keys.insert(std::move(suffix));
        }
    }
}

void record_set::add(const sqlite_metadata& record, int parser, int kind) {
    if (valid_parser(parser)) {
        auto& list = records[slot(parser)];
        rowid_index[slot(parser)][record.m_rowid].push_back(static_cast<int>(list.size()));
        list.push_back(record);
    }
    if (keyed(kind)) {
        byte_array prefix;
        byte_array full;
        byte_array suffix = suffix_key(record, prefix, full);
        if (!suffix.empty()) {
            suffix_keys.insert(std::move(suffix));
        }
    }
    ++record_sizes[record.m_record_bytes.size()];
}

record_group::record_group(int32 first, int32 second, std::string group_name)
    : first_id(first), second_id(second), name(std::move(group_name)) {}

void record_group::clear() {
    first_id = 0;
    second_id = 0;
    name.clear();
    for (auto& r : rowids) {
        r.clear();
    }
    counts.fill(0);
    sets.clear();
}

// A group not yet in groups is created with second id 0 and no name. The record key text picks the
// set inside the group. own is built even when an existing set takes the record through add.
bool add_record_to_groups(record_group_map& groups, const sqlite_metadata& record, int id,
                          int parser, int kind) {
    if (id == 0 || ((parser == 2 || parser == 3) && record.m_column_mask == 0) ||
        ((kind == key_kind::raw_bytes || kind == key_kind::full_key) &&
         record.m_record_bytes.empty())) {
        return false;
    }
    record_set own;
    own.build(record, parser, kind);
    std::string key;
    (void)record_key_text(key, record, kind);
    auto found = groups.find(id);
    if (found == groups.end()) {
        found = groups.emplace(id, record_group(id, 0, {})).first;
    }
    record_group& group = found->second;
    if (valid_parser(parser)) {
        ++group.counts[slot(parser)];
        group.rowids[slot(parser)].insert(record.m_rowid);
    }
    const auto same = group.sets.find(key);
    if (same == group.sets.end()) {
        group.sets.emplace(key, std::move(own));
    } else {
        same->second.add(record, parser, kind);
    }
    return true;
}

bool make_groups(record_group_map& out,
                 const std::map<int, std::pair<int32, std::string>>& names) {
    out.clear();
    for (const auto& [id, entry] : names) {
        out.emplace(id, record_group(id, entry.first, entry.second));
    }
    return !out.empty();
}

// A single suffix key is kept as it stands. Several are merged in the set's order: each key that
// does not merge closes the current pattern as a string and starts the next one. The first letter
// comes from the first key's last byte plus separator_offset, modulo 4.
bool build_signature_strings(const record_set& set, class_key_set& keys,
                             std::vector<std::string>& strings) {
    keys.clear();
    strings.clear();
    if (set.suffix_keys.size() == 1) {
        keys.insert(*set.suffix_keys.begin());
    }
    if (set.suffix_keys.size() > 1) {
        const byte_array& first = *set.suffix_keys.begin();
        std::size_t letter =
            (static_cast<std::size_t>(first.back()) + separator_offset) % group_separators.size();
        group_pattern current;
        for (const byte_array& key : set.suffix_keys) {
            if (current.empty() || !merges(current, key)) {
                if (!current.empty()) {
                    strings.push_back(pattern_text(current, letter));
                }
                current = start_pattern(key);
            }
        }
        strings.push_back(pattern_text(current, letter));
    }
    return !keys.empty() || !strings.empty();
}
