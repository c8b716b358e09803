/*
 * Checks the text forms of NTP stamps and short NTP values written to output streams.
 */
#include "time/ntp_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ntp_text_test {

namespace {

// Builds a stamp in stored order from host-order words.
kq::ntp_time stamp(uint32 seconds, uint32 fraction) {
    kq::ntp_time host;
    host.seconds = seconds;
    host.fraction = fraction;
    return kq::ntp_to_host(host);
}

TEST(PrintNtpTime, WritesWordsAndTheMomentWithNineDigits) {
    std::ostringstream out;
    // Decimal and left adjustment are set first to show that the printer chooses hex and leaves it
    // on.
    out << std::dec << std::left;
    kq::print_ntp_time(out, stamp(0xBC17C200, 0x80000000));
    // The fraction 0x80000000 is half a second, printed with nine digits as .500000000.
    EXPECT_EQ(out.str(), "bc17c200.80000000 : [2000-01-01 00:00:00.500000000 UTC]");
    out << 255;
    EXPECT_EQ(out.str().substr(out.str().size() - 2), "ff");  // left in hexadecimal
}

TEST(PrintNtpTime, StampsBefore1970ShowOnlyTheWords) {
    std::ostringstream out;
    // Three seconds after 1900 is before 1970, so operator<< writes only the two hex words.
    out << stamp(3, 0x10);
    EXPECT_EQ(out.str(), "00000003.00000010");
}

TEST(PrintNtpShort, PartsAndSeconds) {
    // The ntp_short fraction counts 1/65536 s, so 32768 is 0.5; the parts print in decimal even
    // after std::hex.
    kq::ntp_short value;
    value.seconds = 3;
    value.fraction = 32768;
    std::ostringstream parts;
    parts << std::hex;
    kq::print_ntp_short_parts(parts, value);
    EXPECT_EQ(parts.str(), "3 : 32768");
    std::ostringstream seconds;
    kq::print_ntp_short_seconds(seconds, value);
    EXPECT_EQ(seconds.str(), "3.5 secs");
    std::ostringstream streamed;
    streamed << value;
    EXPECT_EQ(streamed.str(), "3.5 secs");
}

}  // namespace

}  // namespace ntp_text_test
