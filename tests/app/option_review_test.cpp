// What parsing says about options the run does not act on, and the value options left
// without a value.

#include "app/option_review.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/velk_options.h"

namespace option_review_test {

namespace {

using texts = std::vector<std::string>;

// One parameterised case: the words after the program name, the notes expected in m_option_notes,
// and the exact text parsing should print to standard error.
struct review_case {
    // Becomes the generated test name through the lambda in INSTANTIATE_TEST_SUITE_P, so each name
    // must be unique and made only of letters and digits.
    const char* name;
    texts args;  // after the program name
    // Compared as a whole vector, so the notes must come in the order parse records them; they are
    // checked only when the case is accepted.
    texts notes;
    // The test expects parse to refuse exactly when this text is not empty, so a case with a
    // message here is also a case where parse returns false.
    const char* err;  // standard error of parsing; "" for an accepted run
};

// Starts with a space so that it follows the option name directly, as in "option not used: -carve
// (-parse_chunk reads page chunks)".
const char* const chunk_reason = " (-parse_chunk reads page chunks)";

// Options are reported in lower case whatever case was typed: "-XML" gives a note about -xml, and
// the second "-SQLITE y" gives no second note. A word counts as a missing value only when it names
// an option, so "-report.txt" is taken as a value. "-1" is taken as the value of -num_subdirs and
// then refused as a bad value. The first value of a repeated -db is kept, and a repeat with the
// same value gives no note.
const review_case review_cases[] = {
    {"NothingToSay", {"-db", "f", "-csv", "-quiet"}, {}, ""},
    {"UnimplementedTakenOutWithTheirValues",
     {"-db", "f", "-sqlite", "x.sqlite", "-XML", "-gzip", "-SQLITE", "y", "-csv"},
     {"option ignored by velk: -sqlite", "option ignored by velk: -xml",
      "option ignored by velk: -gzip"},
     ""},
    // A value is never an option name, whichever parser would look for either first.
    {"OptionNameAsValueOfACommonOption",
     {"-db", "f", "-out", "-incl_slack"},
     {},
     "missing value for -out\n"},
    {"OptionNameAsValueOfAnUnimplementedOption",
     {"-db", "f", "-sqlite", "-quiet"},
     {},
     "missing value for -sqlite\n"},
    {"OptionNameInAnyCase", {"-OUT", "-CSV", "-db", "f"}, {}, "missing value for -out\n"},
    {"ValueOptionAsValue",
     {"-csvl2t", "-username", "-db", "f"},
     {},
     "missing value for -username\n"},
    {"OptionNameAsDb", {"-db", "-carve"}, {}, "missing value for -db\n"},
    {"WalkFolderNamedAsAnOption", {"-enumdir", "-pipe"}, {}, "missing value for -enumdir\n"},
    {"ValueStartingWithADash", {"-db", "f", "-username", "-report.txt", "-csvl2t"}, {}, ""},
    {"NegativeNumberStaysABadValue",
     {"-enumdir", "d", "-num_subdirs", "-1"},
     {},
     "bad value for -num_subdirs: -1\n"},
    {"RepeatedAppliedOptionsSaidNothing",
     {"-csv", "-db", "f", "-CSV", "-all_fields", "-all_fields", "-db", "f", "-quiet", "-quiet"},
     {},
     ""},
    {"RepeatedValueOptionWithAnotherValue",
     {"-db", "a.db", "-db", "b.db"},
     {"option not used: -db b.db (the first -db is used)"},
     ""},
    {"CarveOptionsBesideParseChunk",
     {"-parse_chunk", "-carve", "-incl_slack", "-incl_settings", "-db", "f"},
     {std::string("option not used: -carve") + chunk_reason,
      std::string("option not used: -incl_slack") + chunk_reason,
      std::string("option not used: -incl_settings") + chunk_reason},
     ""},
    {"DbBesidePipe",
     {"-pipe", "-db", "f"},
     {"option not used: -db f (-pipe names the inputs)"},
     ""},
    {"DbBesideEnumdir",
     {"-enumdir", "d", "-db", "f"},
     {"option not used: -db f (-enumdir names the inputs)"},
     ""},
    {"WalkBesidePipe",
     {"-pipe", "-enumdir", "d", "-num_subdirs", "2"},
     {"option not used: -enumdir d (-pipe names the inputs)",
      "option not used: -num_subdirs 2 (no -enumdir walk)"},
     ""},
    {"LevelsWithoutDiagnostics",
     {"-db", "f", "-l2", "-l3"},
     {"option not used: -l2 (no -diags file)", "option not used: -l3 (no -diags file)"},
     ""},
    {"SecondLevelBesideTheFirst",
     {"-db", "f", "-diags", "d.txt", "-l3", "-l2"},
     {"option not used: -l3 (-l2 given)"},
     ""},
    {"ShortVerboseBesideVerbose",
     {"-db", "f", "-verbose", "-v"},
     {"option not used: -v (-verbose given)",
      "option not used: -verbose (progress is shown unless -quiet)"},
     ""},
    {"PairedDateAndTimeAlways",
     {"-db", "f", "-pair_datetime"},
     {"option not used: -pair_datetime (date and time always share one cell)"},
     ""},
    {"LayoutOptionsBesideMultiline",
     {"-db", "f", "-multiline", "-csv_separator", ";", "-no_whitespace",
      "-enable_quoted_csv_fields", "-dateformat", "dd.mm.yyyy"},
     {"option not used: -csv_separator ; (-multiline writes one value a line)",
      "option not used: -no_whitespace (-multiline writes one value a line)",
      "option not used: -enable_quoted_csv_fields (-multiline writes one value a line)"},
     ""},
    {"LayoutAndTimeOptionsBesideBodyfile",
     {"-db", "f", "-bodyfile", "-timeformat", "hh:mm:ss", "-enable_quoted_csv_fields"},
     {"option not used: -timeformat hh:mm:ss (-bodyfile writes times as Unix seconds)",
      "option not used: -enable_quoted_csv_fields (-bodyfile writes fixed fields between "
      "bars)"},
     ""},
    {"NoWhitespaceBesideCsvgen",
     {"-db", "f", "-csvgen", "-no_whitespace"},
     {"option not used: -no_whitespace (-csvgen writes no padding)"},
     ""},
    {"LayoutOptionsActedOnInCsv",
     {"-db", "f", "-csv", "-csv_separator", ";", "-no_whitespace", "-dateformat", "dd.mm.yyyy"},
     {},
     ""},
    {"OutfileBesideOut",
     {"-db", "f", "-outfile", "b.txt", "-out", "a.txt"},
     {"option not used: -outfile b.txt (-out given)"},
     ""},
    {"AppendStillWritesAnew",
     {"-db", "f", "-out", "r.txt", "-append"},
     {"option not used: -append (the results file is always written anew)"},
     ""},
    {"FormsThatLost",
     {"-db", "f", "-csv", "-bodyfile", "-csvl2t", "-csvgen"},
     {"option not used: -csv (-bodyfile given)", "option not used: -csvl2t (-bodyfile given)",
      "option not used: -csvgen (-bodyfile given)"},
     ""},
    // Beside "-csvl2t" it is acted on: the timeline's lines lose their padding.
    {"CsvgenBesideTimeline", {"-db", "f", "-csvl2t", "-csvgen"}, {}, ""},
    {"FixedColumnForms",
     {"-db", "f", "-csvl2t", "-all_fields", "-incl_settings"},
     {"option not used: -all_fields (-csvl2t and -bodyfile write fixed columns)",
      "option not used: -incl_settings (-csvl2t and -bodyfile write fixed columns)"},
     ""},
    // Only -csvl2t's record offsets and -all_fields' WNFEventName are written in a base;
    // "-base16" is applied after "-base10" whatever their order.
    {"BasesWithoutANumberColumn",
     {"-db", "f", "-base10", "-base16"},
     {"option not used: -base10 (only -csvl2t and -all_fields write numbers in a base)",
      "option not used: -base16 (only -csvl2t and -all_fields write numbers in a base)"},
     ""},
    {"BasesBesideAllFields",
     {"-db", "f", "-base16", "-base10", "-all_fields"},
     {"option not used: -base10 (-base16 wins)"},
     ""},
    {"DecimalInTimeline", {"-db", "f", "-csvl2t", "-base10"}, {}, ""},
    {"TimelineNamesWithoutTimeline",
     {"-db", "f", "-hostname", "h"},
     {"option not used: -hostname h (only -csvl2t writes it)"},
     ""},
    {"FiltersOfASingleDatabase",
     {"-db", "f", "-filter", "*.db"},
     {"option not used: -filter *.db (it chooses among -pipe and -enumdir inputs)"},
     ""},
    {"VerifyWithoutCarving",
     {"-db", "f", "-verify"},
     {"option not used: -verify (nothing is carved without -incl_slack, -carve or "
      "-parse_chunk)"},
     ""},
    {"UnknownArguments",
     {"-db", "f", "-bogus", "x", "-bogus"},
     {"unknown option ignored: -bogus", "unknown option ignored: x"},
     ""},
    // A value option standing last has no value, wherever the parsers would look for it.
    {"OutWithoutValue", {"-db", "f", "-out"}, {}, "missing value for -out\n"},
    {"OutWithoutValueAndNoInput", {"-csv", "-out"}, {}, "missing value for -out\n"},
    {"RepeatWithoutValue", {"-db", "f", "-out", "a", "-out"}, {}, "missing value for -out\n"},
    {"UnimplementedWithoutValue", {"-db", "f", "-sqlite"}, {}, "missing value for -sqlite\n"},
    {"DbWithoutValueBesidePipe", {"-pipe", "-db"}, {}, "missing value for -db\n"},
    {"EmptyDb", {"-db", ""}, {}, "missing value for -db\n"},
    {"NoInput", {"-csv"}, {}, "missing -db <file> (or -pipe or -enumdir)\n"},
};

// Holds no state of its own; every case builds its own args and options inside the test body.
class VelkOptionReview : public ::testing::TestWithParam<review_case> {};

TEST_P(VelkOptionReview, SaysWhatTheRunDoesNotActOn) {
    const review_case& c = GetParam();
    // parse takes the whole command line, so the program name goes first and the case's words
    // follow it.
    texts args{"velk"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A new velk_options for each case, so no flag or note from one case can carry over into the
    // next.
    velk_options options;
    ::testing::internal::CaptureStderr();
    // Standard error is captured from just before parse, so everything parse prints is compared as
    // one string, newlines included.
    const bool accepted = options.parse(args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    // For example, "missing value for -out\n" starts with '-', not '\0', so that case expects
    // accepted to be false.
    EXPECT_EQ(accepted, *c.err == '\0');
    // A refused parse is judged only on its message; every refused case in the table lists no
    // notes.
    if (accepted) {
        EXPECT_EQ(options.m_option_notes, c.notes);
    }
}

// The name generator gives instances such as
// "Cases/VelkOptionReview.SaysWhatTheRunDoesNotActOn/EmptyDb".
INSTANTIATE_TEST_SUITE_P(Cases, VelkOptionReview, ::testing::ValuesIn(review_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// An option velk does not implement leaves the report as without it: "-xml" would have won
// over "-csv" and emptied the separator.
TEST(VelkOptionReview, UnimplementedOptionHasNoEffect) {
    // args is passed as an lvalue because parse takes out the words it handles, including
    // unimplemented options and their values such as "r.sqlite" and "o".
    texts args{"velk", "-db", "f", "-csv", "-xml", "-sqlite", "r.sqlite", "-outdir", "o"};
    velk_options options;
    ASSERT_TRUE(options.parse(args));
    EXPECT_TRUE(options.m_csv);
    EXPECT_FALSE(options.m_xml);
    // The separator stays the comma that -csv gives, because "-xml" was not applied.
    EXPECT_EQ(options.m_separator, ",");
    EXPECT_FALSE(options.m_sqlite);
    EXPECT_TRUE(options.m_out_dir.empty());
    // Every word after "velk" was consumed, so only the program name remains in the vector.
    EXPECT_EQ(args, texts{"velk"});
}

}  // namespace

}  // namespace option_review_test
