#pragma once
// Whether the run ran short of file descriptors.
//
// velk opens a file where it needs it: the database, each companion, the private copy, the
// SQLite library's own files beside that copy, a folder of a walk. Most of those opens may
// fail on sound evidence (no -wal beside the file, a copy the temporary folder has no room
// for), and velk then reads on without that file. An open that fails for want of
// descriptors says nothing of the evidence: read on without the file, a companion would be
// read as none and the library's rows as velk's own, and rows would go missing, change their
// label or come twice with nothing said. Every open that fails so (the process's limit on
// open files, EMFILE, or the system's, ENFILE), on any thread, velk's own and the library's,
// is noted here; what was read from then on is not reported, and the run's end says which
// file could not be opened and why.

#include <string>

namespace uni {

// Notes that opening path failed with error, when error is want of descriptors; any other
// error is not noted. The first noted stays. Any thread; errno is kept.
void note_open_failure(int error, const char* path) noexcept;

// Whether an open failed for want of descriptors since the start (or forget_descriptor_shortage).
[[nodiscard]] bool descriptors_ran_short() noexcept;

// The first open noted: its path and error; an empty path and 0 when none was.
struct descriptor_shortage {
    std::string path;
    int error = 0;
};
[[nodiscard]] descriptor_shortage first_descriptor_shortage();

// Forgets what was noted: before the first input is read, and in tests.
void forget_descriptor_shortage() noexcept;

}  // namespace uni
