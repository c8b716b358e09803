/*
 * Checks join_words and join_word_names, whose first argument packs a word count in its low bits
 * and case and separator choices in its high bits, as the expected strings show. join_word_names
 * reads a 0-terminated value list and turns each value into a word through a name callback. The
 * tests fix how count, null words, null names and unreadable lists behave.
 */
#include "text/extras/word_join.h"

#include <gtest/gtest.h>

#include <vector>

namespace word_join_test {

namespace {

// Value 3 yields a null name, so that the separator handling for missing names can be tested; any
// unknown value gives "x".
const char* name_of(int value) {
    switch (value) {
        case 1:
            return "read";
        case 2:
            return "write";
        case 3:
            return nullptr;
        default:
            return "x";
    }
}

TEST(JoinWords, CaseAndSeparatorFlags) {
    EXPECT_EQ(join_words(2 | 0x40000000 | 0x1000000, "ab", "cd"), "Ab.cd");
    EXPECT_EQ(join_words(3 | 0x20000000 | 0x10000000, "ab", "", "cd"), "Ab__Cd");
    EXPECT_EQ(join_words(2 | 0x8000000 | 0x80000000, "ab", "cD"), "AB CD");
    EXPECT_EQ(join_words(2 | 0x800000 | 0x200000, "AB", "Cd"), "ab|cd");
    // With no flag bits the words are simply concatenated.
    EXPECT_EQ(join_words(2, "ab", "cd"), "abcd");
}

TEST(JoinWords, CountDecidesHowManyAreTaken) {
    EXPECT_EQ(join_words(1 | 0x200000, "ab", "cd"), "ab");
    // A count of 0 gives an empty result, even though words were passed.
    EXPECT_EQ(join_words(0x200000, "ab", "cd"), "");
    // More words asked for than given: nothing is read beyond them.
    EXPECT_EQ(join_words(3 | 0x200000, "ab", "cd"), "");
    const char* null_word = nullptr;
    // A null word is joined as an empty text, and its separator is kept.
    EXPECT_EQ(join_words(2 | 0x200000, null_word, "cd"), "|cd");
}

TEST(JoinWordNames, NamesOfTheValues) {
    const int32 values[] = {1, 2, 0};
    // A count of 0 reads every value up to the 0, and a count of 1 takes only the first value.
    EXPECT_EQ(join_word_names(0x20000000 | 0x200000, name_of, values), "Read|Write");
    EXPECT_EQ(join_word_names(1 | 0x2000000, name_of, values), "read");
    const int32 with_null_name[] = {1, 3, 2, 0};
    // The null name for 3 leaves nothing between two separators.
    EXPECT_EQ(join_word_names(0x2000000, name_of, with_null_name), "read//write");
}

TEST(JoinWordNames, RefusesWhatCannotBeRead) {
    // Eleven values before the 0: read up to the eleventh, never further.
    const std::vector<int32> eleven = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(join_word_names(0, name_of, eleven.data()), "");
    const int32 zero_inside[] = {1, 0, 2};
    // A count of 3 that runs into the 0 after one value is refused, and so are a null value list
    // and a null name function.
    EXPECT_EQ(join_word_names(3, name_of, zero_inside), "");
    EXPECT_EQ(join_word_names(2, name_of, nullptr), "");
    EXPECT_EQ(join_word_names(2, nullptr, zero_inside), "");
}

}  // namespace

}  // namespace word_join_test
