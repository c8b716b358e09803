/*
 * Checks progress_meter output and the free status and title writers by capturing stdout and
 * stderr. console_meter builds a meter from flags, width, total and step, and updates_on_stderr
 * feeds it amounts while capturing stderr. The flags pick the channels: console with to_stderr or
 * to_stdout for the line, title for the terminal title, and diagnostics for the diag file. update
 * prints only when updates is also set. The meter's width cuts the whole console line, prefix
 * included, before the closing carriage return.
 */
#include "text/extras/progress_meter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cmdline/cmd_params.h"
#include "io/io_test_support.h"
#include "text/extras/std_stream_capture.h"

namespace progress_meter_test {

namespace {

namespace pf = progress_flags;

// Terminal sequences that clear the current line and that start a window title; title output ends
// with a bell.
const std::string erase = "\x1b[2K";
const std::string title_start = "\x1b]0;";

// The remaining fields keep whatever default construction of progress_meter gives them.
progress_meter console_meter(uint32 flags, int32 width, uint64 total, uint32 step) {
    progress_meter meter;
    meter.m_flags = flags;
    meter.m_width = width;
    meter.m_total = total;
    meter.m_step = step;
    return meter;
}

// The capture starts before the first update, so every byte written during the loop is returned.
std::string updates_on_stderr(progress_meter& meter, const std::vector<uint64>& amounts) {
    std_stream_capture err(STDERR_FILENO);
    EXPECT_TRUE(err.ready());
    for (uint64 amount : amounts) {
        meter.update(amount);
    }
    return err.take();
}

TEST(ProgressMeterUpdate, ShowsStepsOnceAndLatchesAtComplete) {
    progress_meter meter = console_meter(pf::console | pf::updates | pf::to_stderr, 80, 100, 10);
    // With step 10 and total 100, the amounts 5 and 15 print nothing, 10 and 20 print their
    // percentage, and the first 100 prints once. The repeated 100 and every later amount print
    // nothing.
    const std::string line = erase + "\rPercent done: ";
    EXPECT_EQ(updates_on_stderr(meter, {5, 10, 15, 20, 100, 100}),
              line + "10%\r" + line + "20%\r" + line + "100%\r");
    EXPECT_EQ(meter.m_last_percent, 100U);
    EXPECT_EQ(updates_on_stderr(meter, {10, 50}), "");  // complete stays complete

    // Without updates, or without console, nothing is printed.
    progress_meter disabled = console_meter(pf::console | pf::to_stderr, 80, 100, 10);
    EXPECT_EQ(updates_on_stderr(disabled, {10, 100}), "");
    progress_meter no_channel = console_meter(pf::updates | pf::to_stderr, 80, 100, 10);
    EXPECT_EQ(updates_on_stderr(no_channel, {10, 100}), "");
}

// Amounts near 2^64: current * 100 would wrap in 64 bits and show a wrong figure.
TEST(ProgressMeterUpdate, HugeAmountsAndEmptyTotal) {
    progress_meter meter =
        console_meter(pf::console | pf::updates | pf::to_stderr, 80, 4000000000000000000ULL, 1);
    EXPECT_EQ(updates_on_stderr(meter, {1000000000000000000ULL}), erase + "\rPercent done: 25%\r");
    // A zero total counts as complete and shows 100%.
    progress_meter empty = console_meter(pf::console | pf::updates | pf::to_stderr, 80, 0, 10);
    EXPECT_EQ(updates_on_stderr(empty, {0}), erase + "\rPercent done: 100%\r");
    // Width 2 keeps only the first two bytes of the erase sequence before the closing carriage
    // return.
    progress_meter narrow = console_meter(pf::console | pf::updates | pf::to_stderr, 2, 100, 1);
    EXPECT_EQ(updates_on_stderr(narrow, {50}), "\x1b[\r");
}

TEST(ProgressMeterUpdate, TitleAndDiagnosticsDropTheEraseSequence) {
    const velk_test::temp_dir dir;
    cmd_params params(0, false);
    ASSERT_TRUE(params.open_diag_file(dir.file("diag.txt")));
    const std::string opened = velk_test::read_file(dir.file("diag.txt"));
    progress_meter meter = console_meter(
        pf::title | pf::console | pf::diagnostics | pf::updates | pf::to_stderr, 80, 100, 10);
    // The diagnostics flag writes through this cmd_params, whose diag file must already be open.
    meter.m_params = &params;
    std_stream_capture out(STDOUT_FILENO);
    const std::string err = updates_on_stderr(meter, {10});
    // The title and diagnostic copies leave out the erase sequence, and the diagnostic line gets
    // "->" in front and a newline after.
    EXPECT_EQ(out.take(), title_start + "\rPercent done: 10%\r\a");
    EXPECT_EQ(err, erase + "\rPercent done: 10%\r");
    (void)params.close_diag_file();
    EXPECT_EQ(velk_test::read_file(dir.file("diag.txt")), opened + "->\rPercent done: 10%\r\n");
}

// One print case: flags and width go in, and the exact stderr and stdout bytes come out.
struct print_case {
    const char* name;
    uint32 flags;
    int32 width;
    std::string err;
    std::string out;
};

// A printed console line is the erase sequence, a carriage return, four blanks and another
// carriage return, which is ten characters, then the text and a closing carriage return. Stderr
// wins when both stream flags are set. A title alone gets the bare text, while a title beside a
// console line gets that line without its erase sequence. A negative width keeps only the closing
// carriage return.
const print_case print_cases[] = {
    {"Wide", pf::console | pf::to_stderr, 20, "\x1b[2K\r    \rn=5\r", ""},
    {"CutInPrefix", pf::console | pf::to_stderr, 3, "\x1b[2\r", ""},
    {"NegativeWidth", pf::console | pf::to_stderr, -7, "\r", ""},
    {"StdoutWhenStderrClear", pf::console | pf::to_stdout, 20, "", "\x1b[2K\r    \rn=5\r"},
    {"StderrWins", pf::console | pf::to_stderr | pf::to_stdout, 20, "\x1b[2K\r    \rn=5\r", ""},
    {"TitleOnlyHasNoPrefix", pf::title, 20, "", "\x1b]0;n=5\a"},
    {"TitleOfConsoleLine", pf::title | pf::console | pf::to_stderr, 20, "\x1b[2K\r    \rn=5\r",
     "\x1b]0;\r    \rn=5\r\a"},
    {"NoChannel", pf::to_stderr | pf::updates, 20, "", ""},
};

class ProgressMeterPrint : public ::testing::TestWithParam<print_case> {};

TEST_P(ProgressMeterPrint, WritesTheLineByFlagsAndWidth) {
    const print_case& c = GetParam();
    progress_meter meter = console_meter(c.flags, c.width, 0, 0);
    std_stream_capture out(STDOUT_FILENO);
    std_stream_capture err(STDERR_FILENO);
    meter.print_format("n=%d", 5);
    EXPECT_EQ(err.take(), c.err);
    EXPECT_EQ(out.take(), c.out);

    // The stream and text forms show the same line.
    std_stream_capture out2(STDOUT_FILENO);
    std_stream_capture err2(STDERR_FILENO);
    std::ostringstream text;
    text << "n=5";
    meter.print_stream(text);
    meter.print_text("n=5");
    // print_stream and print_text each write the same line as print_format, so each stream holds
    // the case's bytes twice.
    EXPECT_EQ(err2.take(), c.err + c.err);
    EXPECT_EQ(out2.take(), c.out + c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressMeterPrint, ::testing::ValuesIn(print_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(ProgressMeterPrint, NullFormatAndMessageCutToWidth) {
    progress_meter meter = console_meter(pf::console | pf::to_stderr, 12, 0, 0);
    std_stream_capture err(STDERR_FILENO);
    // A null format writes nothing, so only the print_text line reaches stderr.
    meter.print_format(nullptr);
    meter.print_text("abcdefgh");  // 10 prefix characters leave room for two
    EXPECT_EQ(err.take(), erase + "\r    \rab\r");

    // The largest int32 width cuts nothing.
    progress_meter wide = console_meter(pf::console | pf::to_stderr, 0x7FFFFFFF, 0, 0);
    std_stream_capture err2(STDERR_FILENO);
    wide.print_format("%s", "whole");
    EXPECT_EQ(err2.take(), erase + "\r    \rwhole\r");
}

TEST(StatusLines, ExactBytesOnStderr) {
    std_stream_capture err(STDERR_FILENO);
    // Differing values print as lower-case hex after " --> ". Equal values print the erase
    // sequence, a carriage return and 45 blanks, with no closing carriage return.
    hex_progress_line(0x10, 0x20);
    hex_progress_line(5, 5);
    hex_progress_line(0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFFULL);
    // status_line_limited takes at most the given number of characters, drops a newline among
    // them, and returns the count taken. For example, "ab\ncd" shows "abcd" and returns 5, while
    // empty text writes nothing and returns 0.
    EXPECT_EQ(status_line_limited(5, "ab\ncdef"), 5);
    EXPECT_EQ(status_line_limited(50, "xyz"), 3);
    EXPECT_EQ(status_line_limited(5, ""), 0);
    // status_line_final ends with a newline instead of a carriage return and writes its line even
    // for empty text.
    status_line_final("done");
    status_line_final("");
    const std::string line = erase + "\r    \r";
    EXPECT_EQ(err.take(), erase + "\r --> 0x10 of 0x20\r" + erase + "\r" + std::string(45, ' ') +
                              erase + "\r --> 0xfffffffffffffffe of 0xffffffffffffffff\r" + line +
                              "abcd\r" + line + "xyz\r" + line + "done\n" + line + "\n");
}

TEST(TerminalTitle, PercentAndPrefix) {
    std_stream_capture out(STDOUT_FILENO);
    // Each percent title is "percent complete: " followed by the whole percentage. 5 of 10 gives
    // 50, and a zero total or equal values give 100.
    set_title_percent(5, 10);
    set_title_percent(1, 0);  // no total: complete, not a division by zero
    set_title_percent(1000000000000000000ULL, 4000000000000000000ULL);
    set_title_percent(0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL);
    // set_title_prefix writes at most the given number of characters and returns how many it
    // wrote; a negative count writes an empty title and returns 0.
    EXPECT_EQ(set_title_prefix(3, "abcdef"), 3);
    EXPECT_EQ(set_title_prefix(10, "ab"), 2);
    EXPECT_EQ(set_title_prefix(-1, "ab"), 0);
    std::ostringstream text;
    text << "stream";
    EXPECT_EQ(set_title_prefix_stream(4, text), 4);
    const std::string t = title_start + "percent complete: ";
    EXPECT_EQ(out.take(), t + "50\a" + t + "100\a" + t + "25\a" + t + "100\a" + title_start +
                              "abc\a" + title_start + "ab\a" + title_start + "\a" + title_start +
                              "stre\a");
}

TEST(StatusLines, PrintStatusStdoutFormatsTheStreamText) {
    std::ostringstream format;
    format << "n=%d\n";
    std_stream_capture out(STDOUT_FILENO);
    // The stream's text serves as the printf format for 42.
    print_status_stdout(format, 42);
    // Not a terminal: print_status writes the plain text on a line of its own.
    EXPECT_EQ(out.take(), "n=42\n");
}

}  // namespace

}  // namespace progress_meter_test
