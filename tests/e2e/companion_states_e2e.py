#!/usr/bin/env python3
"""The damage table widened: companions and header fields in states an examiner meets on
evidence, each laid beside (or written into) a database whose rows the file alone gives.

For every state, velk's default report, -incl_slack and -carve of the database:

- end (a run still going after TIMEOUT seconds is killed and fails) with status 0 or 255;
- under -incl_slack and -carve, give every row the same mode gives for the database file with
  no companion beside it (a companion decides a row's label, never whether a row of the
  file appears), and -carve gives every row -incl_slack gives;
- give no version the state's journal labels uncommitted as a live row;
- say the state on stderr (also under -quiet) where the state names what is said;
- where the SQLite library reads the Notification table from a copy, give the library's rows
  as the default report's rows and as -carve's live rows, each once.

STATES is the table: a name and the check that builds the state (or copies its fixture, from
tests/data/companions, written by tests/data/fixtures_companions.py) and asserts what an
examiner must see, mostly through assert_state. A check takes the running test case (a
velk_e2e.Case) as its argument.

    python3 tests/e2e/companion_states_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import collections
import concurrent.futures
import os
import resource
import subprocess

import live_rows_e2e as lr  # puts tests/data on the path
import velk_e2e as e2e
from journal_damage_e2e import CARVE_LIVE, report_args, timed_run

TIMEOUT = 60
MODES = {'default': ([], {lr.LIB}), 'incl_slack': (['-incl_slack'], {lr.LIB}),
         'carve': (['-carve'], CARVE_LIVE)}
RECOVERING = ('incl_slack', 'carve')


def run_modes(dbs, extra=()):
    """Every mode of every database side by side: {(db, mode): Run or None (killed)}."""
    jobs = {(db, mode): report_args(db, options + list(extra))
            for db in dbs for mode, (options, _) in MODES.items()}
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        done = {key: pool.submit(timed_run, args, os.path.dirname(key[0]), TIMEOUT)
                for key, args in jobs.items()}
        return {key: future.result() for key, future in done.items()}


def keys(result):
    return {row.key for row in lr.velk_rows(result)}


def assert_state(case, beside, alone, said=None, uncommitted=None, library=True, extra=()):
    """The checks every state holds (the module's docstring), for the database beside its
    companions (beside) and a copy of the same file with none (alone). said: a text the
    default run's stderr holds; uncommitted: a predicate on a row's key (lr.CAPTIONS) true for
    a version no mode may give live; library: compare with the library's rows where it reads
    the copy. Returns {mode: Run} of the database beside its companions."""
    runs = run_modes([beside, alone], extra)
    expected = None
    if library:
        try:
            expected = lr.library_rows(beside, case.path('library', os.path.basename(
                os.path.dirname(beside)) or 'db'))
        except lr.LibraryFailed:
            expected = None
    for mode, (_, live) in MODES.items():
        with case.subTest(mode=mode):
            result = runs[beside, mode]
            case.assertIsNotNone(result, f'still running after {TIMEOUT} s: killed')
            case.assertIn(result.status, (0, 255), result.err)
            if mode in RECOVERING:
                base = runs[alone, mode]
                case.assertIsNotNone(base)
                lost = keys(base) - keys(result)
                if lost:
                    case.fail(f'{len(lost)} rows of the file alone lost beside the companion: '
                              f'{sorted(lr.order_of(k) for k in lost)[:8]}')
            if mode == 'carve' and runs[beside, 'incl_slack'] is not None:
                lacking = keys(runs[beside, 'incl_slack']) - keys(result)
                if lacking:
                    case.fail(f'{len(lacking)} rows -incl_slack gives and -carve does not: '
                              f'{sorted(lr.order_of(k) for k in lacking)[:8]}')
            if uncommitted is not None:
                shown = sorted(lr.order_of(row.key) for row in lr.velk_rows(result)
                               if row.label in live and uncommitted(row.key))
                if shown:
                    case.fail(f'{len(shown)} uncommitted versions live: {shown[:8]}')
            if mode == 'default' and said is not None:
                case.assertIn(said, result.err)
            if expected is not None and mode in ('default', 'carve'):
                rows = lr.velk_rows(result)
                shown = [row for row in rows if row.label in live]
                found = lr.differences(expected, shown, [r for r in rows if r not in shown])
                if found:
                    case.fail(f'{len(expected)} library rows, {len(shown)} live: '
                              f'{lr.summary(found)}')
    return {mode: runs[beside, mode] for mode in MODES}


# A UTF-16 database in WAL mode whose main file was never checkpointed.
check_utf16_log_never_checkpointed = None

# A text-encoding field that is no valid value.
check_encoding_field_invalid = None

# Records that only a journal holds: a persisted journal of another page size, a journal of
# stated size 0.
check_records_only_a_journal_holds = None

# The file's own hot journal beside another database's log of another page size.
check_own_journal_beside_foreign_log = None

# Another database's journal beside the file.
check_foreign_journal = None

# A companion that cannot be read, or is not what its name says.
check_unreadable_companion = None

# Too few file descriptors.
# Each run under a limit on open files from the fewest at which velk starts at all up to
# more than it needs, on the sample (beside its -wal) and a hot journal's database, in every
# mode: it gives the rows the run without a limit gives, each once under the same label, and
# says nothing of descriptors; or it ends 255 saying which file it could not open and why,
# and gives a part of those rows only: no row relabelled, doubled or made up.
FD_LIMITS = (*range(4, 11), 16)
FD_DATABASES = {'wal': 'sample/wpndatabase.db', 'journal': 'hotjournal/wpndatabase.db'}
FD_REASON = 'Too many open files'


def fd_limited_run(args, cwd, limit, stdin=b''):
    """velk's run under a limit on open files (None: none), or None when killed."""
    def lower():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    try:
        done = subprocess.run([os.path.abspath(e2e.VELK)] + args, cwd=cwd, input=stdin,
                              capture_output=True, timeout=TIMEOUT, check=False,
                              preexec_fn=lower)
    except subprocess.TimeoutExpired:
        return None
    return e2e.Run(done.returncode, done.stdout.decode('utf-8', 'surrogateescape'),
                   done.stderr.decode('utf-8', 'surrogateescape'))


def fd_runs(case):
    """{name: (args, stdin)}: each mode of a single database, and the input loops."""
    dbs = {kind: case.fixture_copy(relative, f'fds/{kind}/wpndatabase.db')
           for kind, relative in FD_DATABASES.items()}
    runs = {}
    for kind, db in dbs.items():
        for mode in ('default', 'incl_slack', 'carve', 'parse_chunk'):
            options = [] if mode == 'default' else ['-' + mode]
            runs[f'{kind} {mode}'] = (report_args(db, options), b'')
    listed = ''.join(db + '\n' for db in dbs.values()).encode()
    for mode in ('incl_slack', 'carve'):
        runs[f'pipe {mode}'] = (report_args('-', ['-' + mode])[2:] + ['-pipe'], listed)
        runs[f'enumdir {mode}'] = (report_args('-', ['-' + mode])[2:] + [
            '-enumdir', case.path('fds'), '-num_subdirs', '1'], b'')
    return runs


def check_few_file_descriptors(case):
    with open(e2e.VELK, 'rb') as f:
        if b'__asan_init' in f.read():
            # The sanitizers' own checks take descriptors too (UBSan's test of a vtable opens
            # a pipe), so a limit on open files would test the sanitizer.
            case.skipTest('a sanitized build is not run under a limit on open files')
    runs = fd_runs(case)
    jobs = [(name, limit) for name in runs for limit in [None, *FD_LIMITS]]
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        done = {job: pool.submit(fd_limited_run, runs[job[0]][0], case.tmp, job[1],
                                 runs[job[0]][1]) for job in jobs}
        results = {job: future.result() for job, future in done.items()}
    for name in runs:
        full = results[name, None]
        case.assertEqual(full.status, 0, f'{name}: {full.err}')
        whole = collections.Counter(lr.velk_rows(full))
        statuses = set()
        for limit in FD_LIMITS:
            with case.subTest(run=name, limit=limit):
                result = results[name, limit]
                case.assertIsNotNone(result, f'still running after {TIMEOUT} s: killed')
                statuses.add(result.status)
                rows = collections.Counter(lr.velk_rows(result))
                if result.status == 0:
                    case.assertNotIn(FD_REASON, result.err)
                    changed = (whole - rows) + (rows - whole)
                    case.assertFalse(changed, f'rows changed, status 0: {result.err}')
                    continue
                case.assertEqual(result.status, 255, result.err)
                case.assertIn(FD_REASON, result.err)
                beyond = sorted(f'{row.label} {row.place}' for row in rows - whole)
                case.assertEqual(beyond, [], f'rows no unlimited run gives: {result.err}')
        with case.subTest(run=name):
            # The range holds limits too low and one high enough.
            case.assertEqual(results[name, FD_LIMITS[-1]].status, 0)
            case.assertIn(255, statuses)


STATES = [
    ('UTF-16 log never checkpointed', check_utf16_log_never_checkpointed),
    ('text-encoding field no valid value', check_encoding_field_invalid),
    ('records only a journal holds', check_records_only_a_journal_holds),
    ("own hot journal beside another database's log", check_own_journal_beside_foreign_log),
    ("another database's journal", check_foreign_journal),
    ('companion that cannot be read', check_unreadable_companion),
    ('too few file descriptors', check_few_file_descriptors),
]


class CompanionStates(e2e.Case):
    def test_states(self):
        for name, check in STATES:
            with self.subTest(state=name):
                if check is None:
                    continue
                check(self)


if __name__ == '__main__':
    e2e.run_module_suite()
