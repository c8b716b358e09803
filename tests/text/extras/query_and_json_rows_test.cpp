/*
 * Checks the URL query splitter, the key-value interleaver and the JSON row reader, each of which
 * replaces its outputs rather than adding to them. parse_url_query fills keys and values at
 * matching indexes, and interleave_pairs flattens two such lists into one. parse_json_rows builds
 * one json_row per object, holding the keys asked for, their values, and an index from key to
 * position.
 */
#include "text/extras/query_and_json_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace query_and_json_rows_test {

namespace {

using list = std::vector<std::string>;

struct query_case {
    const char* name;
    std::string url;
    bool ok;
    list keys;
    list values;
};

class ParseUrlQuery : public ::testing::TestWithParam<query_case> {};

TEST_P(ParseUrlQuery, KeysAndValuesAtTheSameIndex) {
    const query_case& c = GetParam();
    // The "old" entries must be gone afterwards, whether the parse succeeds or fails.
    list keys{"old"};
    list values{"old"};
    EXPECT_EQ(parse_url_query(keys, values, c.url), c.ok);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(values, c.values);
}

// Everything after the first '?' is split on '&' and also on "%26". Each part is trimmed and then
// cut at its first '=' or "%3D", so "d=x=y" keeps "x=y" as the value. A part with no '=' gets an
// empty value, and a missing or empty query returns false with both lists empty.
const query_case query_cases[] = {
    {"Mixed", "http://h/p?a=1&b=&c&d=x=y%26e=2", true, {"a", "b", "c", "d", "e"},
     {"1", "", "", "x=y", "2"}},
    {"EscapedEqualsSplits", "h?k%3Dv", true, {"k"}, {"v"}},
    {"EmptyPartsKept", "h?a=1&&b", true, {"a", "", "b"}, {"1", "", ""}},
    {"PartsTrimmed", "h? a = 1 & b", true, {"a ", "b"}, {" 1", ""}},
    {"OnlyAmpersand", "h?&", true, {"", ""}, {"", ""}},
    {"QuestionInValue", "h?q=a?b", true, {"q"}, {"a?b"}},
    {"NoQuestion", "http://h/p", false, {}, {}},
    {"NothingAfterQuestion", "http://h/p?", false, {}, {}},
    {"Empty", "", false, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseUrlQuery, ::testing::ValuesIn(query_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(InterleavePairs, EmptyValuesLeftOut) {
    list out{"old"};
    // Keys and values alternate in the output, and a pair with an empty value adds only its key.
    EXPECT_TRUE(interleave_pairs(out, {"a", "b"}, {"1", ""}));
    EXPECT_EQ(out, (list{"a", "1", "b"}));
    // Lists of different lengths return false and leave the output empty.
    EXPECT_FALSE(interleave_pairs(out, {"a", "b"}, {"1"}));
    EXPECT_TRUE(out.empty());
    // An empty key ends the walk and drops what came before it.
    EXPECT_FALSE(interleave_pairs(out, {"a", "", "c"}, {"1", "2", "3"}));
    EXPECT_TRUE(out.empty());
}

TEST(ParseJsonRows, OneRowPerObject) {
    const std::string text = R"([{"id":1,"name":"x"},{"name":"y, z","ID":"2"}])";
    std::vector<json_row> rows;
    // Key lookup ignores case, so "ID" and "id" both find the first object's "id". Values come out
    // in the order the keys were asked for, and a comma inside a string value stays in it.
    ASSERT_TRUE(parse_json_rows(rows, {"ID", "name", "id"}, text));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].m_values, (list{"1", "x", "1"}));
    EXPECT_EQ(rows[1].m_values, (list{"2", "y, z", "2"}));
    EXPECT_EQ(rows[1].m_keys, (list{"ID", "name", "id"}));
    // A key asked for twice keeps its first index.
    const std::map<std::string, int32> index{{"id", 0}, {"name", 1}};
    // "ID" and "id" share the entry "id" at 0, which is why the index holds two entries for three
    // keys.
    EXPECT_EQ(rows[0].m_key_index, index);
    EXPECT_EQ(rows[1].m_key_index, index);
}

TEST(ParseJsonRows, UnreadableObjectGivesAnEmptyRow) {
    std::vector<json_row> rows;
    // No keys: every object's values fail to read, yet each still has its row.
    ASSERT_TRUE(parse_json_rows(rows, {}, R"([{"a":1},{"b":2}])"));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_TRUE(rows[0].m_values.empty());
    EXPECT_TRUE(rows[0].m_keys.empty());
    EXPECT_TRUE(rows[1].m_key_index.empty());
    // Text with no object returns false and also empties the rows left from the earlier call.
    EXPECT_FALSE(parse_json_rows(rows, {"a"}, "[no objects]"));
    EXPECT_TRUE(rows.empty());
}

TEST(JsonRow, ClearEmptiesEveryMember) {
    json_row row;
    EXPECT_TRUE(row.m_keys.empty() && row.m_values.empty() && row.m_key_index.empty());
    row.m_keys = {"a"};
    row.m_values = {"1"};
    row.m_key_index["a"] = 0;
    row.clear();
    EXPECT_TRUE(row.m_keys.empty() && row.m_values.empty() && row.m_key_index.empty());
}

}  // namespace

}  // namespace query_and_json_rows_test
