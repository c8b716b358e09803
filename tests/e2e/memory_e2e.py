#!/usr/bin/env python3
"""Acceptance cases: a run that memory cannot hold says so.

    python3 tests/e2e/memory_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Under an address-space limit (ulimit -v) a run either gives the report an unlimited run
gives, byte for byte, at status 0, or ends with "prob running velk: out of memory; the report
is not complete" at status 255: never a shorter report at 0, never an abort, and never a
private copy or its folder left behind. The limits that fit a run move with the machine
(its libraries, its cores), so each mode's smallest fitting limit is searched for, and the
band of limits around it is run, where every way of running short (an allocation on any
thread, a thread's own storage, a library call) is met somewhere; the bands run again with
the machine kept busy, where the threads meet the limit in other orders.
"""

import collections
import contextlib
import os
import pathlib
import resource
import subprocess
import sys

import velk_e2e as e2e

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / 'bench'))
import bench  # noqa: E402  (the bench's database writer)

OUT_OF_MEMORY = 'prob running velk: out of memory; the report is not complete'
# What the system's loader says, and the status it ends with, where the limit leaves no room
# to load velk at all: velk never ran.
LOADER_MESSAGE = 'error while loading shared libraries'
LOADER_FAILED = 127
BENCH_MB = 4
KIB = 1024
# The search for the smallest limit that fits: between these (KiB), to this step.
SEARCH_LOW_KIB = 8 * KIB
SEARCH_HIGH_KIB = 512 * KIB
SEARCH_STEP_KIB = 256
# The band run around it (KiB from it): 3 MiB either way, as a run's threads may start or
# not within that span, and closest just below it, where the run's last allocations (a
# thread's stack, a library call, a report buffer) are the ones that fail.
BAND_OFFSETS_KIB = [-3072, -1536, -768, -256, 0, 512, 1536, 3072]

# Busy processes beside the second run of the bands, as a loaded machine has them: one for
# each core, so that every core is shared and the threads of a run are held back in turn.
BUSY_PROCESSES = len(os.sched_getaffinity(0))

MODES = [('default', []), ('incl_slack', ['-incl_slack']), ('carve', ['-carve']),
         ('parse_chunk', ['-parse_chunk']), ('csv_pipe', ['-csv', '-pipe'])]


@contextlib.contextmanager
def busy_processes(count):
    """count processes that keep a core busy each, for as long as the block runs."""
    spinners = [subprocess.Popen([sys.executable, '-c', 'while True: pass'])
                for _ in range(count)]
    try:
        yield
    finally:
        for spinner in spinners:
            spinner.kill()
        for spinner in spinners:
            spinner.wait()


def sanitizer_build():
    with open(e2e.VELK, 'rb') as f:
        return b'__asan_init' in f.read()


def without_run_time(text):
    """The report without the banner's line of the run's date and time."""
    return [line for line in text.split('\n') if not line.startswith('Run time: ')]


class ShortMemory(e2e.Case):
    def run_limited(self, args, stdin, limit_kib):
        """velk under an address-space limit of limit_kib (None: unlimited), TMPDIR a folder
        of its own that must be empty after."""
        tmpdir = self.path('T')
        os.makedirs(tmpdir, exist_ok=True)

        def limit():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if limit_kib is not None:
                resource.setrlimit(resource.RLIMIT_AS, (limit_kib * KIB, limit_kib * KIB))

        done = subprocess.run([os.path.abspath(e2e.VELK)] + args, cwd=self.tmp, input=stdin,
                              capture_output=True, env=dict(os.environ, TMPDIR=tmpdir),
                              preexec_fn=limit, timeout=300, check=False)
        return (done.returncode, done.stdout.decode('utf-8', 'surrogateescape'),
                done.stderr.decode('utf-8', 'surrogateescape'), os.listdir(tmpdir))

    def check_run(self, name, args, stdin, limit_kib, expected):
        """One limited run: whole at 0 or said at 255. 'whole', 'said', or 'unstarted' where
        the system could not even load velk under the limit."""
        status, out, err, left = self.run_limited(args, stdin, limit_kib)
        where = f'{name} under {limit_kib} KiB: status {status}, stderr {err[-400:]!r}'
        self.assertEqual(left, [], f'{where}: a private copy outlived the run')
        if status == LOADER_FAILED and LOADER_MESSAGE in err and not out:
            return 'unstarted'
        if status == 0:
            self.assertEqual(without_run_time(out), expected, f'{where}: a shorter report')
            return 'whole'
        self.assertEqual(status, 255, where)
        self.assertEqual(err.rstrip('\n').split('\n')[-1], OUT_OF_MEMORY, where)
        return 'said'

    def test_every_limit_gives_the_whole_report_or_says_it_is_not(self):
        if sanitizer_build():
            self.skipTest('a sanitizer build cannot run under an address-space limit')
        folder = pathlib.Path(self.path('bench'))
        folder.mkdir(parents=True)
        db, _ = bench.build(folder, BENCH_MB)
        db = os.path.relpath(db, self.tmp)
        bands = []
        for name, options in MODES:
            with self.subTest(name):
                piped = '-pipe' in options
                args = ['-quiet'] + options + ([] if piped else ['-db', db])
                stdin = (db + '\n').encode() if piped else b''
                status, out, err, left = self.run_limited(args, stdin, None)
                self.assertEqual((status, left), (0, []), err)
                expected = without_run_time(out)
                # The smallest limit that fits, halving the span between one that does not
                # and one that does; every run on the way is held to the same rule.
                low, high = SEARCH_LOW_KIB, SEARCH_HIGH_KIB
                self.assertNotEqual(self.check_run(name, args, stdin, low, expected), 'whole')
                self.assertEqual(self.check_run(name, args, stdin, high, expected), 'whole')
                while high - low > SEARCH_STEP_KIB:
                    middle = (low + high) // 2
                    if self.check_run(name, args, stdin, middle, expected) == 'whole':
                        high = middle
                    else:
                        low = middle
                bands.append((name, args, stdin, high, expected))
                self.check_band(name, args, stdin, high, expected)
        # The same bands again with the machine busy: threads meet the limit in other orders,
        # and the private copy must go on every one of them all the same.
        with busy_processes(BUSY_PROCESSES):
            for name, args, stdin, high, expected in bands:
                with self.subTest(name, busy=BUSY_PROCESSES):
                    self.check_band(name, args, stdin, high, expected)

    def check_band(self, name, args, stdin, high, expected):
        ends = collections.Counter(self.check_run(name, args, stdin, high + offset, expected)
                                   for offset in BAND_OFFSETS_KIB)
        # The band reaches both ways: runs that fit and runs velk ended itself.
        self.assertGreater(ends['whole'], 0, (name, ends))
        self.assertGreater(ends['said'], 0, (name, ends))


if __name__ == '__main__':
    e2e.run_module_suite()
