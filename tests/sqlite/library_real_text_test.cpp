/*
 * Checks library_real_text against SQLite's own text for a double. A table of named cases fixes
 * the expected strings, covering plain and exponent forms, rounding to fifteen digits, subnormals,
 * infinities and NaN. A randomized test then compares every output with a live in-memory
 * connection that casts the bound double to TEXT, over raw bit patterns and decimal values of
 * several scales.
 */
#include "sqlite/library_real_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <limits>
#include <random>
#include <string>

#include "text/kq_types.h"

namespace library_real_text_test {

namespace {

struct real_case {
    const char* name;
    double value;
    const char* text;  // as SELECT CAST(x AS TEXT) gives it (SQLite 3.40.1)
};

class LibraryRealText : public ::testing::TestWithParam<real_case> {};

TEST_P(LibraryRealText, WritesTheLibrarysText) {
    EXPECT_EQ(library_real_text(GetParam().value), GetParam().text);
}

constexpr double inf = std::numeric_limits<double>::infinity();

const real_case real_cases[] = {
    {"zero", 0.0, "0.0"},
    {"minus_zero", -0.0, "0.0"},
    {"two", 2.0, "2.0"},
    {"minus_one_and_a_half", -1.5, "-1.5"},
    {"one_tenth", 0.1, "0.1"},
    {"one_third", 1.0 / 3, "0.333333333333333"},
    {"pi", 3.14159265358979, "3.14159265358979"},
    {"pi_all_digits", 3.141592653589793, "3.14159265358979"},
    {"fifteen_digits_plain", 123456789012345.0, "123456789012345.0"},
    {"sum_rounds_to_fifteen", 0.1 + 0.2, "0.3"},
    {"ten_to_15_has_exponent", 1e15, "1.0e+15"},
    {"ten_to_16", 1e16, "1.0e+16"},
    {"rounds_up_into_exponent", 999999999999999.9, "1.0e+15"},
    {"ten_to_21", 1e21, "1.0e+21"},
    {"plain_down_to_ten_to_minus_4", 0.000123, "0.000123"},
    {"ten_to_minus_5", 1e-5, "1.0e-05"},
    {"three_digit_exponent", 2.5e-300, "2.5e-300"},
    {"smallest_subnormal", 5e-324, "4.94065645841247e-324"},
    {"subnormal_as_the_library_rounds", 1.5e-310, "1.50000000000002e-310"},
    {"largest", 1.7976931348623157e308, "1.79769313486232e+308"},
    {"infinity", inf, "Inf"},
    {"minus_infinity", -inf, "-Inf"},
    {"nan_reads_as_null", std::numeric_limits<double>::quiet_NaN(), ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, LibraryRealText, ::testing::ValuesIn(real_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The library's own text of a double, through the statement a row's value takes.
class library_cast {
public:
    library_cast() {
        (void)sqlite3_open(":memory:", &m_db);
        (void)sqlite3_prepare_v2(m_db, "SELECT CAST(?1 AS TEXT)", -1, &m_statement, nullptr);
    }
    ~library_cast() {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    library_cast(const library_cast&) = delete;
    library_cast& operator=(const library_cast&) = delete;

    std::string text(double value) {
        // Resetting first lets the one prepared statement be stepped again for each value; a
        // stepped statement would otherwise yield no further row.
        sqlite3_reset(m_statement);
        sqlite3_bind_double(m_statement, 1, value);
        if (sqlite3_step(m_statement) != SQLITE_ROW) {
            // A failed step gives a string no real's text can equal, so the comparison fails
            // visibly.
            return "(no row)";
        }
        const unsigned char* t = sqlite3_column_text(m_statement, 0);
        // A NULL result, as a NaN binds, has null text and reads as empty, matching the NaN case's
        // expected "".
        return t == nullptr ? "" : reinterpret_cast<const char*>(t);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// Any bit pattern a carved real may hold, and decimal values of every scale: the text is the
// library's, digit for digit.
TEST(LibraryRealText, MatchesTheLinkedLibrary) {
    library_cast library;
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 bits(20201211);
    std::uniform_real_distribution<double> decimal(-1e6, 1e6);
    for (int i = 0; i < 20000; ++i) {
        // Reinterpreting 64 random bits reaches every class of double, NaNs, infinities and
        // subnormals included.
        const double raw = std::bit_cast<double>(static_cast<uint64>(bits()));
        // Truncating toward zero keeps two decimals, e.g. -1234.5678 becomes -1234.56.
        const double cents = static_cast<double>(static_cast<int64>(decimal(bits) * 100)) / 100;
        // Scaling by 1e12 and 1e-12 moves the same digits into the exponent forms.
        for (const double value : {raw, cents, cents * 1e12, cents * 1e-12}) {
            // Hexfloat prints the exact bits of a failing value.
            ASSERT_EQ(library_real_text(value), library.text(value)) << std::hexfloat << value;
        }
    }
}

}  // namespace

}  // namespace library_real_text_test
