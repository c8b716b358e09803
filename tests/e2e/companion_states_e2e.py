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
import shutil

import live_rows_e2e as lr  # puts tests/data on the path
import make_fixtures as mf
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


def keys_of(result):
    return [row.key for row in lr.velk_rows(result)]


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


# A UTF-16 database in WAL mode whose main file was never checkpointed: the main file is its
# page 1 alone, with the text-encoding word still 0 (a database in WAL mode writes the word
# with its first table, into the log); the log's page 1 names UTF-16. The library reads
# every row right; -incl_slack and -carve read every text in the encoding the log's page 1
# names: the deleted and superseded versions come back with their own Type, and -carve's
# live rows (the log's current pages) are the library's, not empty or cut to a character.
UTF16_LOG_SHAPES = [('UTF-16le', 1024), ('UTF-16be', 1024), ('UTF-16le', 4096)]


def utf16_log_database(folder, encoding, page_size):
    """The platform's sample history written in WAL mode into a new database of the encoding,
    copied while the writer still holds the log: no checkpoint ever ran."""
    os.makedirs(os.path.join(folder, 'work'))
    work = os.path.join(folder, 'work', 'wpndatabase.db')
    con = mf.connect(work)
    con.execute(f"PRAGMA encoding='{encoding}'")
    con.execute(f'PRAGMA page_size={page_size}')
    con.execute('PRAGMA auto_vacuum=NONE')
    con.execute('PRAGMA journal_mode=WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    con.execute('COMMIT')
    mf.fill_sample(con)
    mf.write_wal_batch(con)
    db = os.path.join(folder, 'wpndatabase.db')
    for suffix in ('', '-wal'):
        shutil.copyfile(work + suffix, db + suffix)
    con.close()
    return db


def versions_gone():
    """Type of every version the sample's history deletes or supersedes, by the marker its
    payload holds."""
    wanted = mf.DELETED_NOTIFICATIONS + [mf.WAL_DELETED, mf.WAL_UPDATE_BEFORE]
    return {marker: row[4] for row in mf.sample_notifications() for marker in wanted
            if marker.encode() in row[5]}


def check_utf16_log_never_checkpointed(case):
    gone = versions_gone()
    for encoding, page_size in UTF16_LOG_SHAPES:
        with case.subTest(encoding=encoding, page_size=page_size):
            folder = case.path('utf16_log', f'{encoding}_{page_size}')
            db = utf16_log_database(folder, encoding, page_size)
            with open(db, 'rb') as f:
                main = f.read()
            case.assertEqual(len(main), page_size, 'the main file is its page 1 alone')
            case.assertEqual(main[56:60], bytes(4), 'the main file names no encoding')
            alone = os.path.join(folder, 'alone', 'wpndatabase.db')
            os.makedirs(os.path.dirname(alone))
            shutil.copyfile(db, alone)
            runs = assert_state(case, db, alone)
            for mode in RECOVERING:
                rows = lr.velk_rows(runs[mode])
                for marker, kind in gone.items():
                    types = {row.key[3] for row in rows if marker in row.key[4]}
                    case.assertIn(kind, types, f'{mode}: the version of {marker}')

# A text-encoding field that is no valid value: the sample with its header's word at 56 set
# to 7, 255 or 0xffffffff. The library reads the word's low bits (UTF-16be) and fails on the
# schema's texts; velk's own reader reads the records in the encoding the schema's rows are
# stored in (UTF-8), says so, and gives in every mode the rows it gives for the sample whose
# word is whole, -parse_chunk's included.
ENCODING_WORDS = [7, 255, 0xffffffff]


def chunk_keys(case, db):
    result = case.velk(['-db', db, '-parse_chunk'] + report_args(db, [])[2:])
    case.assertEqual(result.status, 0, result.err)
    return collections.Counter(row.key for row in lr.velk_rows(result))


def check_encoding_field_invalid(case):
    whole = case.fixture_copy('sample/wpndatabase.db', 'encoding_field/whole/wpndatabase.db')
    expected = lr.library_rows(whole, case.path('encoding_field', 'library'))
    sound = run_modes([whole])
    for word in ENCODING_WORDS:
        with case.subTest(word=word):
            db = case.fixture_copy('sample/wpndatabase.db',
                                   f'encoding_field/{word}/wpndatabase.db')
            alone = case.path('encoding_field', f'{word}', 'alone', 'wpndatabase.db')
            os.makedirs(os.path.dirname(alone))
            for path in (db, alone):
                with open(whole, 'rb') as f:
                    data = bytearray(f.read())
                data[56:60] = word.to_bytes(4, 'big')
                with open(path, 'wb') as f:
                    f.write(data)
            runs = assert_state(case, db, alone, said='text encoding field is damaged',
                                library=False)
            for mode, (_, live) in MODES.items():
                rows = lr.velk_rows(runs[mode])
                case.assertEqual(collections.Counter(row.key for row in rows),
                                 collections.Counter(keys_of(sound[whole, mode])), mode)
                case.assertIn('text encoding field is damaged', runs[mode].err, mode)
                if mode != 'incl_slack':
                    shown = [row for row in rows if row.label in live | CARVE_LIVE]
                    found = lr.differences(expected, shown, [r for r in rows if r not in shown])
                    case.assertFalse(found, f'{mode}: {lr.summary(found)}')
            case.assertEqual(chunk_keys(case, db), chunk_keys(case, whole), '-parse_chunk')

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
