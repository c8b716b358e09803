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
import re
import resource
import shutil
import subprocess

import live_rows_e2e as lr  # puts tests/data on the path
import velk_e2e as e2e
from journal_damage_e2e import CARVE_LIVE, report_args, timed_run

import fixtures_companions as fc  # noqa: E402  (the versions the foreign_encoding set wrote)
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
JOURNAL_ONLY = 'companions/journal_only'
# Fixture -> (the versions only its journal holds, as markers, the text the default run says).
JOURNAL_ONLY_CASES = {
    'other_size.db': (['VELK-JGEN-KEPT-00003', 'VELK-JGEN-KEPT-00007', 'VELK-JGEN-KEPT-00011'],
                      None),
    'stated_zero.db': ([f'VELK-JGEN-VERSION-1-{o:05d}' for o in range(1, 7)],
                       "and carve the journal's page images"),
}


def check_records_only_a_journal_holds(case):
    """The journal's records are carved at the page size they verify at, whatever its header
    gives (a zeroed one, or one given back its magic with no nonce and a stated size of 0):
    every version only the journal holds is found beside the file under -incl_slack and
    -carve, as "carve journal", and so is every row -parse_chunk finds in the journal alone."""
    for name, (only_in_journal, said) in JOURNAL_ONLY_CASES.items():
        with case.subTest(fixture=name):
            # One folder per fixture: the library's scratch copy is named after it.
            stem = name.removesuffix('.db')
            beside = case.fixture_copy(f'{JOURNAL_ONLY}/{name}', f'{stem}/{name}')
            alone = case.fixture_copy(f'{JOURNAL_ONLY}/{name}', f'{stem}_alone/{name}',
                                      companions=())
            runs = assert_state(case, beside, alone, said=said)
            chunk = timed_run(report_args(beside + '-journal', ['-parse_chunk']),
                              os.path.dirname(beside), TIMEOUT)
            case.assertIsNotNone(chunk)
            case.assertEqual(chunk.status, 0, chunk.err)
            for mode in RECOVERING:
                rows = lr.velk_rows(runs[mode])
                for marker in only_in_journal:
                    labels = {row.label for row in rows if marker in row.key[4]}
                    case.assertEqual(labels, {'carve journal'}, f'{mode}: {marker}')
                missing = keys(chunk) - {row.key for row in rows}
                case.assertFalse(missing, f'{mode}: {len(missing)} rows -parse_chunk finds in the '
                                          f'journal lost beside the file: '
                                          f'{sorted(lr.order_of(k) for k in missing)[:8]}')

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

# Another database's journal beside the file: a crash-delete history (seed 1) beside the hot
# journal of another history (seed 4), whose interrupted transaction added a column to its
# table and whose rollback leaves a malformed view of the file (21 rows of the file alone were
# in neither -incl_slack nor -carve: their leaves no rolled-back tree reaches, their overflow
# pages under the journal's images, their payloads shown cut), and the real sample beside the
# auto-vacuum fixture's hot journal (all 113 rows came from the journal, the sample's 6
# nowhere). The file's own trees are read whole: the journal decides their rows' labels, and
# every row they give is given, as the file alone gives it.
FOREIGN_SAID = 'it may be the journal of another database'
FOREIGN_HISTORIES = (1, 4)  # the file's, the journal's
FOREIGN_JOURNAL = 'rollback/autovacuum/wpndatabase.db-journal'
FOREIGN_TRANSACTION = 'main db page to be overwritten from journal'


def foreign_pair(case, name, db, journal):
    """Copies of db in name-beside, with journal beside it, and in name-alone."""
    beside, alone = (case.path(f'{name}-{place}', 'wpndatabase.db')
                     for place in ('beside', 'alone'))
    for copy in (beside, alone):
        os.makedirs(os.path.dirname(copy))
        e2e.copy_writable(db, copy)
    e2e.copy_writable(journal, beside + '-journal')
    return beside, alone


def check_foreign_journal(case):
    made = [lr.generate(case.path('histories', str(seed)), seed, 'CRASH')
            for seed in FOREIGN_HISTORIES]
    history = foreign_pair(case, 'history', made[0], str(made[1]) + '-journal')
    real = foreign_pair(case, 'real', case.real_copy('sample/wpndatabase.db'),
                        os.path.join(e2e.DATA, FOREIGN_JOURNAL))
    for name, (beside, alone) in (('history', history), ('real', real)):
        with case.subTest(pair=name):
            runs = assert_state(case, beside, alone, said=FOREIGN_SAID)
            if name != 'real':
                continue
            # The sample's rows lie on leaves the rolled-back database reads as another tree's:
            # none of its rows, so they take the interrupted transaction's label.
            for mode in RECOVERING:
                own = [row for row in lr.velk_rows(runs[mode]) if row.place.startswith('db@')]
                case.assertEqual(len(own), e2e.REAL_ROWS, mode)
                case.assertEqual({row.label for row in own}, {FOREIGN_TRANSACTION}, mode)


# Another database's journal or log in another text encoding than the file's (the pairs of
# tests/data/companions/foreign_encoding): a UTF-8 file beside a UTF-16be journal of 1024-byte
# pages, a UTF-16le file beside a UTF-16be log of its own page size, never checkpointed, and a
# UTF-8 file in WAL mode beside a UTF-16le log of 1024-byte pages. The file is read as it
# stands, in its own encoding (every row of the file alone is given beside the companion, and
# the same); the companion's records in the encoding its own page 1 names: every version it
# holds (the payload markers in its bytes) is found whole under -incl_slack and -carve, and
# under -parse_chunk of the companion alone, and no row of its database holds a value that is
# not its version's (a value no bytes prove is empty). Its rows join none of the file's
# handlers. Before, they were read in the file's encoding: none of the journal's 16 versions
# and none of the logs' 30 was found whole under -carve.
FOREIGN_ENCODING = 'companions/foreign_encoding'
FOREIGN_ENCODING_SAID = {'journal': '(a journal of another database',
                         'log': 'its page 1 names the text encoding UTF-16be and the file\'s '
                                'header UTF-16le (a log of another database)',
                         'log_size': '(a log of another database)'}
FOREIGN_ENCODING_MARKER = re.compile(r'VELK-JGEN-(OTHER|NEW)-(\d{5})')


def foreign_versions_whole(case, rows, held, what):
    """Every version held (Order, kind) among rows, whole; a row of the other database holds
    no value that is not its version's."""
    found = set()
    for row in rows:
        marker = FOREIGN_ENCODING_MARKER.search(row.key[4])
        if marker is None:
            continue
        kind, order = marker.group(1), int(marker.group(2))
        want = fc.foreign_encoding_row(order, kind)
        want = (str(order), str(want[1]), str(want[2]), want[4], want[6], want[7])
        got = row.key[:4] + row.key[5:]
        for caption, value, wanted in zip(lr.CAPTIONS[:4] + lr.CAPTIONS[5:], got, want):
            case.assertIn(value, ('', wanted), f'{what}: {kind} {order} {caption} ({row.label})')
        if got == want:
            found.add((order, kind))
    case.assertEqual(sorted(found), sorted(held), what)


def check_foreign_encoding(case):
    for name, said in FOREIGN_ENCODING_SAID.items():
        with case.subTest(pair=name):
            relative = f'{FOREIGN_ENCODING}/{name}/wpndatabase.db'
            beside = case.fixture_copy(relative, f'foreign_encoding/{name}/wpndatabase.db')
            alone = case.fixture_copy(relative, f'foreign_encoding/{name}_alone/wpndatabase.db',
                                      companions=())
            companion = next(beside + suffix for suffix in ('-wal', '-journal')
                             if os.path.exists(beside + suffix))
            with open(companion, 'rb') as f:
                held = {(int(order), kind.decode()) for kind, order in
                        re.findall(rb'VELK-JGEN-(OTHER|NEW)-(\d{5})', f.read())}
            case.assertTrue(held)
            runs = assert_state(case, beside, alone, said=said)
            for mode in RECOVERING:
                case.assertEqual(runs[mode].status, 0, runs[mode].err)
                case.assertIn(said, runs[mode].err, mode)
                foreign_versions_whole(case, lr.velk_rows(runs[mode]), held, f'{name} {mode}')
            chunk = timed_run(report_args(companion, ['-parse_chunk']), os.path.dirname(beside),
                              TIMEOUT)
            case.assertIsNotNone(chunk)
            case.assertEqual(chunk.status, 0, chunk.err)
            foreign_versions_whole(case, lr.velk_rows(chunk), held, f'{name} -parse_chunk')


# A companion that cannot be read, or is not what its name says.
def unreadable_companion_states(folder):
    """The sample's main file beside one companion each (with_log: and beside its own sound
    log too), built in folder: {name: (database, with_log, the line every mode says of it,
    whether the companion is a file that can be read)}."""
    import random  # pylint: disable=import-outside-toplevel
    import shutil  # pylint: disable=import-outside-toplevel
    sample = os.path.join(e2e.DATA, 'sample', 'wpndatabase.db')
    noise = random.Random(6).randbytes(5000)

    def write(data):
        def make(path):
            with open(path, 'wb') as f:
                f.write(data)
        return make

    access = 'prob accessing file {}: {}, not a regular file; the database is read without it'
    not_log = ('prob reading {}: not a write-ahead log: {}; no page of it is applied to the '
               'live rows')
    not_journal = 'prob reading {}: not a rollback journal: {}; nothing of it is played back'
    states = {
        'wal_fifo': ('-wal', os.mkfifo, access, 'a FIFO'),
        'wal_device': ('-wal', lambda path: os.symlink(os.devnull, path), access,
                       'a character device'),
        'wal_folder': ('-wal', os.mkdir, access, 'a folder'),
        'journal_fifo': ('-journal', os.mkfifo, access, 'a FIFO'),
        'journal_folder': ('-journal', os.mkdir, access, 'a folder'),
        'journal_fifo_beside_log': ('-journal', os.mkfifo, access, 'a FIFO'),
        'wal_random': ('-wal', write(noise), not_log,
                       "neither its header nor its frames are a log's"),
        'wal_database': ('-wal', lambda path: shutil.copyfile(sample, path), not_log,
                         "it begins with an SQLite database's header"),
        'journal_random': ('-journal', write(noise), not_journal,
                           "it begins with neither a journal's header nor a zeroed one"),
        'journal_log': ('-journal', lambda path: shutil.copyfile(sample + '-wal', path),
                        not_journal, "it begins with a write-ahead log's header"),
    }
    built = {}
    for name, (suffix, make, line, what) in states.items():
        db = os.path.join(folder, name, 'wpndatabase.db')
        os.makedirs(os.path.dirname(db))
        with_log = name.endswith('_beside_log')
        for companion in ('', '-wal') if with_log else ('',):
            shutil.copyfile(sample + companion, db + companion)
        make(db + suffix)
        built[name] = (db, with_log, line.format(db + suffix, what), line != access)
    return built


def check_unreadable_companion(case):
    """Each companion state reads the file's rows as the file gives them without it (alone,
    or beside its sound log), every row with the label it takes there and the library's rows
    live, status 0; the state is said once in every mode, in -pipe and -enumdir runs too."""
    bases = {}
    for with_log in (False, True):
        db = case.fixture_copy('sample/wpndatabase.db', f'base/{with_log}/wpndatabase.db',
                               ('-wal',) if with_log else ())
        bases[with_log] = (db, lr.library_rows(db, case.path('library', str(with_log))))
    base_runs = run_modes([db for db, _ in bases.values()])
    for name, (db, with_log, said, readable) in unreadable_companion_states(
            case.path('states')).items():
        base, library = bases[with_log]
        with case.subTest(companion=name):
            # A FIFO or folder is no file the library's copy could take.
            runs = assert_state(case, db, base, said=said, library=readable)
            for mode, result in runs.items():
                with case.subTest(companion=name, mode=mode):
                    case.assertEqual(result.status, 0, result.err)
                    case.assertEqual(result.err.count(said), 1, result.err)
                    case.assertEqual(collections.Counter(
                        (row.label, row.key) for row in lr.velk_rows(result)),
                        collections.Counter((row.label, row.key)
                                            for row in lr.velk_rows(base_runs[base, mode])))
            shown = [row for row in lr.velk_rows(runs['default']) if row.label == lr.LIB]
            found = lr.differences(library, shown)
            if found:
                case.fail(f'{name}: {len(library)} library rows without the companion, '
                          f'{len(shown)} live: {lr.summary(found)}')
    states = unreadable_companion_states(case.path('batch'))
    listed = ''.join(db + '\n' for db, _, _, _ in states.values()).encode()
    for how, args, stdin in (('pipe', ['-pipe'], listed),
                             ('enumdir', ['-enumdir', case.path('batch'), '-num_subdirs', '1'],
                              b'')):
        with case.subTest(batch=how):
            result = e2e.run(args + ['-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                                     '-quiet'], case.tmp, stdin)
            case.assertEqual(result.status, 0, result.err)
            for _, _, said, _ in states.values():
                case.assertEqual(result.err.count(said), 1, result.err)
            shown = [row for row in lr.velk_rows(result) if row.label == lr.LIB]
            case.assertEqual(len(shown), sum(len(bases[with_log][1])
                                             for _, with_log, _, _ in states.values()))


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
    ("another database's journal or log in another text encoding", check_foreign_encoding),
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
