#pragma once
// Whether memory ran short anywhere in the run.
//
// Much of velk keeps what it had when an allocation fails (a map of the pages read so far,
// the rows handed on before), so that a damaged file still gives what it can. Where the
// failure is want of memory rather than damage, what is kept is not the whole report, and
// the run must not end as if it were: every failed allocation on every thread, and every
// library call that fails for memory, is noted here, and the run's end reads the note.

namespace kq {

// Makes every failed allocation through operator new, on any thread, note itself before
// std::bad_alloc is thrown, and, under an address-space limit, keeps every thread's
// allocations in one arena. Called once, before any other thread starts.
void watch_memory() noexcept;

// Notes that memory ran short: a library call that failed for memory.
void note_memory_short() noexcept;

// Whether anything was noted since the start (or the last forget_memory_short).
[[nodiscard]] bool memory_ran_short() noexcept;

// Forgets what was noted (for tests).
void forget_memory_short() noexcept;

}  // namespace kq
