/*
 * Builds the command-line help text and writes it to standard error. A version line made from the
 * program name and the build's version text comes first, then the fixed list of usage lines in
 * array order. report_missing_input writes a single line naming the three ways input can be given.
 * Neither function reads the command line or any state besides the constant name.
 */
#include "app/velk_usage.h"

#include <string>

#include "text/console_output.h"

const std::string velk_program_name = "velk";

// "v" VELK_VERSION_TEXT joins at compile time, so the macro must expand to a string literal; the
// result has the shape "velk - v<version> -".
std::string velk_version_line() { return velk_program_name + " - " + "v" VELK_VERSION_TEXT + " -"; }

namespace {

// The body of the usage text, one item per line as the examiner sees it. Only the options
// an examiner usually needs are listed; the common options accepted beside them, "-verify"
// and "-incl_settings" are left out on purpose.
constexpr const char* usage_lines[] = {
    "Usage\n",
    " \n",
    "  velk -db <wpndatabase.db> [options]\n",
    "  find /home -name *wpndatabase.db -type f | velk -pipe [options]\n",
    "  ls /home/<folder>/*wpndatabase.db | velk -pipe [options] > ./results\n",
    "  velk -enumdir <folder> -num_subdirs <#> [options]\n",
    " \n",
    " Basic options\n",
    "  -csv                            = output in CSV format\n",
    "  -csvl2t                         = log2timeline output\n",
    "  -bodyfile                       = sleuthkit output\n",
    "\n",
    " Additional options\n",
    "  -all_fields                     = show all fields for -csv output\n",
    "  -username <name>                = for -csvl2t output\n",
    "  -hostname <name>                = for -csvl2t output\n",
    "  -csv_separator \"|\"              = use a pipe char for csv separator\n",
    "  -dateformat mm/dd/yyyy          = \"yyyy-mm-dd\" is the default\n",
    "  -timeformat hh:mm:ss            = \"hh:mm:ss\" is the default\n",
    "  -no_whitespace                  = remove whitespace between csv delimiter\n",
    "  -pipe                           = pipe db's into tool for processing\n",
    "  -quiet                          = no progress shown\n",
    "\n",
    " Experimental options\n",
    "  -incl_slack                     = analyze slack space\n",
    "  -carve                          = bypass SQLite lib during parse\n",
    "  -parse_chunk                    = requires at least 1 db page\n",
    "\n",
    " Usage Examples\n",
    "  velk -db <db file>               = use only SQLite lib for parse\n",
    "  velk -db <db file> -incl_slack   = use SQLite and Vestrel libs for parse\n",
    "  velk -db <db file> -carve        = use only Vestrel libs for parse\n",
    "  velk -db <db page> -parse_chunk  = use only Vestrel libs for parse\n",
    "\n",
};

}  // namespace

void usage(const std::string& program_path) {
    (void)program_path;  // the text names the command "velk" whatever path started it
    // A rule of dashes and a blank line set the help apart from whatever was printed before it.
    std::string text =
        "-----------------------------------------------------------------------------\n\n";
    text += velk_version_line() + "\n\n";
    // Each entry carries its own newline, so plain concatenation keeps one item per line, and "
    // \n" entries give the blank separator lines.
    for (const char* line : usage_lines) {
        text += line;
    }
    // The whole text is built first and then written with a single call, not line by line.
    write_to_stderr(text);
}

// The message lists every input source the usage text offers: -db, -pipe and -enumdir.
void report_missing_input() { write_to_stderr("missing -db <file> (or -pipe or -enumdir)\n"); }
