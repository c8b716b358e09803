// What lies at a companion's name decides whether the database is read with it; what it
// cannot be read with is said in words an examiner can act on.

#include "app/companion_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "io/io_test_support.h"

namespace companion_state_test {

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    return std::string(VELK_TEST_DATA_DIR) + "/" + name;
}

std::string sample_log() { return velk_test::read_file(fixture("sample/wpndatabase.db-wal")); }

// Bytes no SQLite file begins with and no log's frames follow.
std::string noise() {
    // Each byte is (i * 131 + 7) % 251 + 1, so the bytes range from 1 to 251 and none is zero. For
    // example, i = 0 gives 8 and i = 1 gives 139. That keeps noise apart from the
    // ZeroedJournalHeader case's 28 leading zeros.
    std::string bytes(3000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131 + 7) % 251 + 1);
    }
    return bytes;
}

// These eight bytes are put before noise so a file begins with what the expected messages call a
// rollback journal's header. Both Journal and JournalAsLog build their bytes this way.
const std::string journal_magic = "\xD9\xD5\x05\xF9\x20\xA1\x63\xD7";

// One row of the table. An empty access or kind string means the check under test must report no
// problem for that case.
struct state_case {
    const char* name;
    const char* suffix;
    std::function<void(const std::string& path)> make;  // nothing made: nothing there
    std::string access;                                 // companion_access_problem
    std::string kind;                                   // companion_kind_problem
};

void write(const std::string& path, const std::string& bytes) {
    velk_test::write_file(path, bytes);
}

// Each expected kind message is a prefix, then the specific reason, then a tail. Changing a prefix
// or tail here changes every case that uses it.
const std::string not_log = "not a write-ahead log: ";
const std::string log_tail = "; no page of it is applied to the live rows";
const std::string not_journal = "not a rollback journal: ";
const std::string journal_tail = "; nothing of it is played back";

// The suffix decides which companion kind is checked. A dangling link expects no access problem,
// like "Nothing", while Device links to /dev/null and expects the character-device problem, so the
// access check is expected to follow links. Empty, zeroed and damaged-magic logs pass both checks.
const state_case state_cases[] = {
    {"Nothing", "-wal", [](const std::string&) {}, "", ""},
    {"DanglingLink", "-journal", [](const std::string& p) { (void)::symlink("gone", p.c_str()); },
     "", ""},
    {"Fifo", "-wal", [](const std::string& p) { (void)::mkfifo(p.c_str(), 0600); },
     "a FIFO, not a regular file", ""},
    {"Folder", "-journal", [](const std::string& p) { fs::create_directory(p); },
     "a folder, not a regular file", ""},
    {"Device", "-wal", [](const std::string& p) { (void)::symlink("/dev/null", p.c_str()); },
     "a character device, not a regular file", ""},
    {"EmptyLog", "-wal", [](const std::string& p) { write(p, ""); }, "", ""},
    {"EmptyJournal", "-journal", [](const std::string& p) { write(p, ""); }, "", ""},
    {"Log", "-wal", [](const std::string& p) { write(p, sample_log()); }, "", ""},
    // A damaged magic: the frames still show a log, whose own messages say what is damaged.
    {"LogOfDamagedMagic", "-wal",
     [](const std::string& p) { write(p, "\x37\x7F\x06\x99" + sample_log().substr(4)); }, "", ""},
    {"LogOfZeros", "-wal", [](const std::string& p) { write(p, std::string(4096, '\0')); }, "", ""},
    {"NoiseAsLog", "-wal", [](const std::string& p) { write(p, noise()); }, "",
     not_log + "neither its header nor its frames are a log's" + log_tail},
    {"JournalAsLog", "-wal", [](const std::string& p) { write(p, journal_magic + noise()); }, "",
     not_log + "it begins with a rollback journal's header" + log_tail},
    {"DatabaseAsLog", "-wal",
     [](const std::string& p) { fs::copy_file(fixture("sample/wpndatabase.db"), p); }, "",
     not_log + "it begins with an SQLite database's header" + log_tail},
    {"Journal", "-journal", [](const std::string& p) { write(p, journal_magic + noise()); }, "",
     ""},
    // PERSIST zeroes a committed journal's header; a segment not yet synced has none either.
    {"ZeroedJournalHeader", "-journal",
     [](const std::string& p) { write(p, std::string(28, '\0') + noise()); }, "", ""},
    {"NoiseAsJournal", "-journal", [](const std::string& p) { write(p, noise()); }, "",
     not_journal + "it begins with neither a journal's header nor a zeroed one" + journal_tail},
    {"LogAsJournal", "-journal", [](const std::string& p) { write(p, sample_log()); }, "",
     not_journal + "it begins with a write-ahead log's header" + journal_tail},
};

class CompanionState : public ::testing::TestWithParam<state_case> {};

// Each run gets a fresh temp_dir, so make always acts on a name that does not exist yet, and
// nothing is left over from an earlier case.
TEST_P(CompanionState, SaysWhatLiesThere) {
    const state_case& c = GetParam();
    const velk_test::temp_dir dir;
    const std::string path = dir.file(std::string("x.db") + c.suffix);
    // Both checks run on the same path after make, so a case that made nothing tests the
    // absent-file answer of both.
    c.make(path);
    EXPECT_EQ(companion_access_problem(path), c.access);
    EXPECT_EQ(companion_kind_problem(path, c.suffix, 4096), c.kind);
}

// Naming each instance after its case's name makes a failure show which file state went wrong, for
// example Cases/CompanionState.SaysWhatLiesThere/Fifo.
INSTANTIATE_TEST_SUITE_P(Cases, CompanionState, ::testing::ValuesIn(state_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

}  // namespace companion_state_test
