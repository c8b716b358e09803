/*
 * Checks the cmd_params progress callback forms and the diagnostic list writers. record_call
 * stands in as the callback: it copies every argument into the global g_seen and reads back
 * through the passed addresses, so each test can check both what was sent and what it pointed to.
 * The fixture resets g_seen and switches the callback on before each test. The last test opens a
 * diagnostic file and compares exactly what each writer appended.
 */
#include "text/extras/progress_callbacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/cmd_params.h"
#include "io/io_test_support.h"

namespace progress_callbacks_test {

namespace {

// What the callback saw on its last call.
struct recorded_call {
    int calls = 0;
    uint32 user = 0;
    // The four raw callback arguments, in the order they were passed.
    std::uintptr_t args[4] = {};
    bool code_given = false;
    uint32 code = 0;
    std::string text;
    std::string second;
    int32 numbers[2] = {};
};

// Shared between record_call and the tests; SetUp clears it so each test's call count starts at
// zero.
recorded_call g_seen;

// Returns 23 so the tests can see that each call_progress form hands the callback's result back
// unchanged.
int32 record_call(uint32 user, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c,
                  std::uintptr_t d, uint32* code) {
    ++g_seen.calls;
    g_seen.user = user;
    g_seen.args[0] = a;
    g_seen.args[1] = b;
    g_seen.args[2] = c;
    g_seen.args[3] = d;
    g_seen.code_given = code != nullptr;
    g_seen.code = code != nullptr ? *code : 0;
    // Read through the addresses while the caller's objects are alive.
    g_seen.text = *reinterpret_cast<const std::string*>(a);
    // Only the pair forms pass a null code pointer. There, b and c are the addresses of a string
    // and of two int32 values, while the code forms put a plain number in b, which must not be
    // dereferenced.
    if (code == nullptr) {
        g_seen.second = *reinterpret_cast<const std::string*>(b);
        const auto* pair = reinterpret_cast<const int32*>(c);
        g_seen.numbers[0] = pair[0];
        g_seen.numbers[1] = pair[1];
    }
    return 23;
}

class ProgressCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = {};
        m_params.m_progress_on = true;
        m_params.m_progress_fn = record_call;
        // A distinct user value, checked to reach the callback as its first argument.
        m_params.m_progress_user = 0x5150;
    }
    cmd_params m_params{0, false};
};

TEST_F(ProgressCallbacks, CodeFormsPassTextNumberAndCode) {
    const std::string text = "t";
    // code1 passes the number in b, zeros in c and d, and a code of 1; code2 does the same with a
    // code of 2.
    EXPECT_EQ(m_params.call_progress_code1(text, 7), 23);
    EXPECT_EQ(g_seen.user, 0x5150U);
    EXPECT_EQ(g_seen.args[0], reinterpret_cast<std::uintptr_t>(&text));
    EXPECT_EQ(g_seen.args[1], 7U);
    EXPECT_EQ(g_seen.args[2], 0U);
    EXPECT_EQ(g_seen.args[3], 0U);
    ASSERT_TRUE(g_seen.code_given);
    EXPECT_EQ(g_seen.code, 1U);
    EXPECT_EQ(m_params.call_progress_code2(text, -1), 23);
    EXPECT_EQ(g_seen.code, 2U);
    // A negative number travels as an unsigned integer; casting back through intptr_t and int32
    // recovers -1.
    EXPECT_EQ(static_cast<int32>(static_cast<std::intptr_t>(g_seen.args[1])), -1);
    EXPECT_EQ(g_seen.calls, 2);
}

TEST_F(ProgressCallbacks, PairFormsPassAddressesAndFileRecord) {
    const std::string text = "t";
    const std::string second = "u";
    EXPECT_EQ(m_params.call_progress_pair(text, second, 3, 4), 23);
    EXPECT_EQ(g_seen.args[0], reinterpret_cast<std::uintptr_t>(&text));
    EXPECT_EQ(g_seen.args[1], reinterpret_cast<std::uintptr_t>(&second));
    EXPECT_EQ(g_seen.numbers[0], 3);
    EXPECT_EQ(g_seen.numbers[1], 4);
    EXPECT_EQ(g_seen.args[3], 0U);  // the record describes no file
    EXPECT_FALSE(g_seen.code_given);

    // A nonzero size makes the file record count as describing a file, so d carries its address;
    // further down, a zero size with a nonzero inode counts too.
    m_params.m_file_entry.m_size = 9;
    // The wide second text reaches the callback as UTF-8, so é becomes the two bytes C3 A9.
    EXPECT_EQ(m_params.call_progress_pair_w(text, L"w\u00e9", -5, 6), 23);
    EXPECT_EQ(g_seen.text, "t");
    EXPECT_EQ(g_seen.second, "w\xc3\xa9");
    EXPECT_EQ(g_seen.numbers[0], -5);
    EXPECT_EQ(g_seen.numbers[1], 6);
    EXPECT_EQ(g_seen.args[3], reinterpret_cast<std::uintptr_t>(&m_params.m_file_entry));
    m_params.m_file_entry.m_size = 0;
    m_params.m_file_entry.m_inode = 12;
    EXPECT_EQ(m_params.call_progress_pair(text, second, 0, 0), 23);
    EXPECT_EQ(g_seen.args[3], reinterpret_cast<std::uintptr_t>(&m_params.m_file_entry));
}

TEST_F(ProgressCallbacks, NoCallWhenOffUnsetOrTextEmpty) {
    // Each form returns -1 without calling the callback. This is checked for empty text, for
    // progress switched off and for no callback set.
    const auto all_refuse = [this](const std::string& text) {
        EXPECT_EQ(m_params.call_progress_pair(text, "u", 1, 2), -1);
        EXPECT_EQ(m_params.call_progress_pair_w(text, L"u", 1, 2), -1);
        EXPECT_EQ(m_params.call_progress_code1(text, 1), -1);
        EXPECT_EQ(m_params.call_progress_code2(text, 1), -1);
    };
    all_refuse("");
    m_params.m_progress_on = false;
    all_refuse("t");
    m_params.m_progress_on = true;
    m_params.m_progress_fn = nullptr;
    all_refuse("t");
    EXPECT_EQ(g_seen.calls, 0);
}

TEST(DiagnosticLists, ItemsFromLists) {
    const velk_test::temp_dir dir;
    cmd_params params(0, false);
    // Nothing before the file is open.
    params.diag_list({"a", "b"});
    params.diag_printf_list({"a"}, "n=%d", 1);
    params.diag_line_replaced("x", "x", "y");
    diag_list_quoted(&params, {"a"});
    ASSERT_TRUE(params.open_diag_file(dir.file("diag.txt")));
    // Keeps whatever opening the file wrote, so the final check covers only the lines added after
    // it.
    const std::string opened = velk_test::read_file(dir.file("diag.txt"));
    // Each written line starts with "->". diag_list joins items with "; " and keeps empty ones.
    // diag_printf_list writes the formatted text, a colon and the items joined by ";".
    // diag_line_replaced replaces every match but leaves the text as it is when the search is
    // empty or absent.
    params.diag_list({"a", "", "b"});
    params.diag_printf_list({"a", "b"}, "n=%d", 3);
    params.diag_line_replaced("a-b-c", "-", "+");
    params.diag_line_replaced("abc", "", "+");
    params.diag_line_replaced("abc", "x", "+");
    // Items holding a blank are quoted, and items are joined by single blanks; an empty list or
    // null params writes no line.
    diag_list_quoted(&params, {"prog", "-db", "my file"});
    diag_list_quoted(&params, {});
    diag_list_quoted(nullptr, {"x"});
    (void)params.close_diag_file();
    EXPECT_EQ(velk_test::read_file(dir.file("diag.txt")), opened +
                                                              "->a; ; b\n"
                                                              "->n=3: a;b\n"
                                                              "->a+b+c\n"
                                                              "->abc\n"
                                                              "->abc\n"
                                                              "->prog -db \"my file\"\n");
}

}  // namespace

}  // namespace progress_callbacks_test
