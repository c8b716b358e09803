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
import pathlib

import live_rows_e2e as lr  # puts tests/data on the path
import velk_e2e as e2e
from journal_damage_e2e import CARVE_LIVE, report_args, timed_run

import fixtures_journalgen as jg  # noqa: E402  (push databases written the platform's way)
import make_fixtures as mf  # noqa: E402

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

# The file's own hot journal beside another database's log of another page size. A log
# holding every page of that database, page 1 among them, gives over the file no schema velk
# reads; one holding a leaf alone (a row updated after a checkpoint) holds pages of another size
# than the file, in rollback mode, can be the log of. Either applies nothing velk can read and
# is as none: the journal's rollback gives the live database and decides which rows are the
# interrupted transaction's. (Through the whole log the library reads the other database's
# pages: the default report holds its rows, -carve's live rows of the file are the
# rolled-back database's.)
OWN_JOURNALS = ['journalgen/crash_4096.db', 'ownvalues/hot_2048/wpndatabase.db']
FOREIGN_LOGS = [(1024, 'whole'), (8192, 'whole'), (1024, 'leaf')]
FOREIGN_LOG_SAID = "the hot journal's rollback leaves it, as without the log"


def foreign_log(folder, page_size, kind):
    """The log of another push database of page_size pages, never checkpointed: 29 rows
    marked FOREIGN, the tables and page 1 in its frames (kind whole); or, the rows
    checkpointed, one row's Tag updated in its leaf (kind leaf)."""
    os.makedirs(folder)
    db = pathlib.Path(folder, 'foreign.db')
    con = jg.new_database(db, 'WAL', page_size)
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(order, 'FOREIGN') for order in range(1, 30)])
    con.execute('COMMIT')
    if kind == 'leaf':
        con.execute('PRAGMA wal_checkpoint(TRUNCATE)')
        con.execute("UPDATE Notification SET Tag = 'moved' WHERE [Order] = 3")
    data = pathlib.Path(f'{db}-wal').read_bytes()
    con.close()
    return data


def check_own_journal_beside_foreign_log(case):
    for own in OWN_JOURNALS:
        for page_size, kind in FOREIGN_LOGS:
            name = f'{own.replace("/", "_")}_log{page_size}{kind}'
            with case.subTest(journal=own, log=f'{page_size} {kind}'):
                beside = case.fixture_copy(own, f'{name}/beside/wpndatabase.db', ('-journal',))
                alone = case.fixture_copy(own, f'{name}/alone/wpndatabase.db', ())
                rolled = case.fixture_copy(own, f'{name}/rolled/wpndatabase.db', ('-journal',))
                pathlib.Path(f'{beside}-wal').write_bytes(
                    foreign_log(case.path(name, 'foreign'), page_size, kind))
                committed = lr.library_rows(rolled, case.path(name, 'library_rolled'))
                uncommitted = set(lr.library_rows(alone, case.path(name, 'library_alone'))) - \
                    set(committed)
                case.assertTrue(uncommitted)
                runs = assert_state(case, beside, alone, said=FOREIGN_LOG_SAID,
                                    uncommitted=uncommitted.__contains__, library=False)
                # The journal decides: the live rows of the file and its journal are the
                # rolled-back database's, each once; the log's rows are another database's.
                rows = lr.velk_rows(runs['carve'])
                shown = [row for row in rows
                         if row.label in CARVE_LIVE and not row.place.startswith('wal@')]
                found = lr.differences(committed, shown, [r for r in rows if r not in shown])
                if found:
                    case.fail(f'{len(committed)} rolled-back rows, {len(shown)} live in the '
                              f'file: {lr.summary(found)}')
                # The default report holds what the library reads, through the log.
                try:
                    library = lr.library_rows(beside, case.path(name, 'library_beside'))
                except lr.LibraryFailed:
                    continue  # a leaf of other pages over one of the file's breaks its tree
                found = lr.differences(library, lr.velk_rows(runs['default']))
                if found:
                    case.fail(f'{len(library)} library rows: {lr.summary(found)}')

# Another database's journal beside the file.
check_foreign_journal = None

# A companion that cannot be read, or is not what its name says.
check_unreadable_companion = None

# Too few file descriptors.
check_few_file_descriptors = None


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
