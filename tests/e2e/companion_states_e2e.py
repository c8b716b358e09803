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


def lost_beside(alone, beside):
    """The rows the file alone gives that the run beside its companion does not, but for a row
    the file alone gives cut short (its pages read at a damaged page size, say) where the run
    beside gives it whole at the same place: that is the same record, read right."""
    at = collections.defaultdict(list)
    for row in lr.velk_rows(beside):
        at[row.place].append(row.key)
    lost = keys(alone) - keys(beside)
    return {row.key for row in lr.velk_rows(alone) if row.key in lost and
            not any(lr.is_cut(row.key, whole) for whole in at[row.place])}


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
                lost = lost_beside(base, result)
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


# Damaged table pages and header fields the library fails on. The base: 34 handlers of 1,024-
# byte pages, each with one channel and one notification, 14 notifications deleted (20 live),
# so that every table's root is an interior page over several leaves. In it:
# - a NotificationHandler or WNSPushChannel root whose cell count is 0xFFFF, its leaves whole:
#   the library fails on the table ("database disk image is malformed"); every notification
#   came with its handler (Source of Notification, times, HandlerType, PrimaryId) or channel
#   (Uri, times) cells blank, in the default report and under -incl_slack, and -carve, which
#   could not walk the root, gave the cells of the handlers the carve alone found;
# - a NotificationHandler root zeroed whole: neither the library nor velk's own walk reads the
#   table, which is said as a missing one is; -incl_slack and -carve write the notifications
#   after the carve, which finds the handlers' leaves (-incl_slack joined the carve's rows
#   alone);
# - a WNSPushChannel leaf in the middle of the table whose cell count is 0xFFFF: the library
#   gives the rows of the leaves before it and fails; its rows stay, and velk's own walk adds
#   those of the leaves after it (the damaged leaf's own channels are read by neither);
# - a cell of the schema table (the index notificationById's row, the Metadata table's row) or
#   of the Notification table whose payload length is 2^63-1, a 9-byte varint: the library
#   takes it for memory to allocate, and every run ended "out of memory; the report is not
#   complete", status 255, the default report without a row.
# In every mode each input's rows are the undamaged base's, the library's live where it reads
# them, the handler and channel cells filled wherever velk's own walk reads the table; a line
# on stderr names the table (or the damage) also under -quiet, and no run speaks of memory.
DAMAGE_PAGE = 1024
DAMAGE_ROWS = 34
DAMAGE_DELETED = list(range(2, 30, 2))
BIG_LENGTH = bytes([0xBF] + [0xFF] * 8)  # the 9-byte varint of 2^63 - 1
HANDLER_CELLS = ('Source of Notification', 'Handler CreatedTime', 'Handler ModifiedTime',
                 'HandlerType', 'Handler PrimaryId')
CHANNEL_CELLS = ('Channel CreatedTime', 'Channel ExpiryTime', 'Channel Uri')


def damage_base(path):
    """The base database (above), written as the platform writes it."""
    handlers = [(n, f'{h[1]}.{n:02d}', *h[2:]) for n, h in
                zip(range(1, DAMAGE_ROWS + 1), mf.HANDLERS * 3)]
    channels = [(f'{n:02d}{c[0][2:]}', n, f'{c[2]}&n={n:02d}', c[3] + n * mf.MINUTE)
                for n, c in zip(range(1, DAMAGE_ROWS + 1), mf.CHANNELS * 12)]
    arrival = mf.filetime(2023, 6, 1, 7, 30, 0, 4_040_404)
    notifications = [mf.notification(n, 5000 + n, n, 'toast',
                                     mf.toast('Chat', f'VELK-TABLES-{n:05d} reply {n}'),
                                     arrival + n * mf.MINUTE, 3 * mf.DAY, group='Messages')
                     for n in range(1, DAMAGE_ROWS + 1)]
    con = mf.create_database(path, 'DELETE', DAMAGE_PAGE)
    con.execute('BEGIN')
    mf.insert_handlers(con, handlers)
    mf.insert_channels(con, channels)
    mf.insert_notifications(con, notifications)
    mf.insert_metadata(con, 100)
    con.execute('COMMIT')
    con.execute('BEGIN')
    jg.delete(con, DAMAGE_DELETED)
    con.execute('COMMIT')
    con.close()


def varint_at(data, at):
    value = 0
    for n in range(8):
        value = (value << 7) | (data[at + n] & 0x7F)
        if data[at + n] < 0x80:
            return value, at + n + 1
    return (value << 8) | data[at + 8], at + 9


def cell_offsets(data, page):
    """The file offsets of the cells a page's pointers name."""
    base = (page - 1) * DAMAGE_PAGE
    head = base + (100 if page == 1 else 0)
    pointers = head + (8 if data[head] in (10, 13) else 12)
    count = int.from_bytes(data[head + 3:head + 5], 'big')
    return [base + int.from_bytes(data[pointers + 2 * i:pointers + 2 * i + 2], 'big')
            for i in range(count)]


def leaves(data, root):
    """A table b-tree's leaves, left to right."""
    head = (root - 1) * DAMAGE_PAGE + (100 if root == 1 else 0)
    if data[head] == 13:
        return [root]
    children = [int.from_bytes(data[at:at + 4], 'big') for at in cell_offsets(data, root)]
    children.append(int.from_bytes(data[head + 8:head + 12], 'big'))
    return [leaf for child in children for leaf in leaves(data, child)]


def schema_cell(data, name):
    """The file offset of the schema row of name."""
    for leaf in leaves(data, 1):
        for at in cell_offsets(data, leaf):
            _, at_rowid = varint_at(data, at)
            _, record = varint_at(data, at_rowid)
            size, types_at = varint_at(data, record)
            kinds = []
            while types_at < record + size:
                kind, types_at = varint_at(data, types_at)
                kinds.append(kind)
            first = (kinds[0] - 13) // 2
            stored = data[record + size + first:record + size + first + (kinds[1] - 13) // 2]
            if stored == name.encode():
                return at
    raise AssertionError(f'no schema row of {name}')


def damaged_tables(data, roots):
    """{state: (the database's bytes, what default runs say, what -incl_slack runs say, status
    of the default run)}."""
    def edited(at, new):
        out = bytearray(data)
        out[at:at + len(new)] = new
        return bytes(out)

    def root_count(table):
        return edited((roots[table] - 1) * DAMAGE_PAGE + 3, b'\xff\xff')

    def filled(table, given, walked, added):
        return (f'the library failed on the {table} table after {given} rows: velk\'s own walk '
                f'read {walked} rows of it and adds the {added} the library did not give')

    channel_leaves = leaves(data, roots['WNSPushChannel'])
    middle = len(channel_leaves) // 2
    before = sum(len(cell_offsets(data, leaf)) for leaf in channel_leaves[:middle])
    lost = len(cell_offsets(data, channel_leaves[middle]))
    schema = 'the SQLite library could not read it: a cell on page {} of the schema table gives '\
             'a payload length of 9223372036854775807 bytes, more than the {} bytes of the '\
             'database: velk\'s own walk read the live rows in its place (20 Notification, 34 '\
             'NotificationHandler, 34 WNSPushChannel rows)'
    states = {
        'handler_root': (root_count('NotificationHandler'),
                         filled('NotificationHandler', 0, 34, 34), None, 0),
        'channel_root': (root_count('WNSPushChannel'), filled('WNSPushChannel', 0, 34, 34),
                         None, 0),
        'handler_root_zeroed': (
            edited((roots['NotificationHandler'] - 1) * DAMAGE_PAGE, bytes(DAMAGE_PAGE)),
            'the NotificationHandler table cannot be read: the library failed on it, and '
            'velk\'s own walk reads none of it: the notifications are reported without their '
            'handler', None, 0),
        'channel_leaf': (edited((channel_leaves[middle] - 1) * DAMAGE_PAGE + 3, b'\xff\xff'),
                         filled('WNSPushChannel', before, 34 - lost, 34 - lost - before), None,
                         0),
    }
    for state, name in (('schema_index_row', 'notificationById'),
                        ('schema_table_row', 'Metadata')):
        at = schema_cell(data, name)
        said = schema.format(at // DAMAGE_PAGE + 1, len(data))
        states[state] = (edited(at, BIG_LENGTH), said, said, 0)
    first_leaf = leaves(data, roots['Notification'])[0]
    cell = sorted(cell_offsets(data, first_leaf))[0]
    states['notification_row'] = (
        edited(cell, BIG_LENGTH),
        f'a cell on page {first_leaf} of the Notification table gives a payload length of '
        f'9223372036854775807 bytes, more than the {len(data)} bytes of the database',
        'the library failed on the Notification table after ', 255)
    return states


def joined_cells(result):
    """{(Order, Id): the handler and channel cells of each report row of that key}."""
    import csv  # pylint: disable=import-outside-toplevel
    table = list(csv.reader(result.report(), delimiter=lr.SEPARATOR))
    if not table:
        return {}
    header = [caption.strip() for caption in table[0]]
    out = collections.defaultdict(list)
    for row in table[1:]:
        cells = dict(zip(header, (value.strip() for value in row)))
        out[cells['Order'], cells['Id']].append(
            tuple(cells[c] for c in HANDLER_CELLS + CHANNEL_CELLS))
    return out


def assert_joined(case, base, result, state, lost, unread):
    """Every row's handler and channel cells are the base's for its key, except, where a
    channel leaf is damaged, the cells of at most its `lost` channels, left blank, and the
    handler cells where the handler table is unread."""
    expected = joined_cells(base)
    rows = [(key, row) for key, cells in joined_cells(result).items() for row in cells]
    wrong = [(key, row) for key, row in rows if row not in expected[key]]
    handlers = len(HANDLER_CELLS)
    no_handler = [key for key, row in wrong if not any(row[:handlers])]
    no_channel = {row[:handlers] for key, row in wrong if any(row[:handlers]) and
                  not any(row[handlers:]) and
                  row[:handlers] in [r[:handlers] for r in expected[key]]}
    allowed = lost if state == 'channel_leaf' else 0
    others = len(wrong) - len(no_handler) - sum(
        1 for _, row in wrong if row[:handlers] in no_channel and not any(row[handlers:]))
    if (no_handler and not unread) or others or len(no_channel) > allowed:
        case.fail(f'{len(rows)} rows: {len(no_handler)} with the handler cells blank, the '
                  f'channel cells blank for {len(no_channel)} handlers ({allowed} allowed), '
                  f'{others} with other cells')


def check_damaged_tables(case):
    base = case.path('tables', 'base', 'wpndatabase.db')
    os.makedirs(os.path.dirname(base))
    damage_base(base)
    with open(base, 'rb') as f:
        data = f.read()
    import sqlite3  # pylint: disable=import-outside-toplevel
    con = sqlite3.connect(f'file:{base}?immutable=1', uri=True)
    roots = dict(con.execute("SELECT name, rootpage FROM sqlite_master WHERE type = 'table'"))
    con.close()
    for table in ('NotificationHandler', 'WNSPushChannel', 'Notification'):
        case.assertEqual(data[(roots[table] - 1) * DAMAGE_PAGE], 5, f'{table}: an interior root')
    library = lr.library_rows(base, case.path('tables', 'library'))
    case.assertEqual(len(library), DAMAGE_ROWS - len(DAMAGE_DELETED))
    states = damaged_tables(data, roots)
    channel_leaves = leaves(data, roots['WNSPushChannel'])
    lost = len(cell_offsets(data, channel_leaves[len(channel_leaves) // 2]))
    dbs = {}
    for state, (damaged, _, _, _) in states.items():
        dbs[state] = case.path('tables', state, 'wpndatabase.db')
        os.makedirs(os.path.dirname(dbs[state]))
        with open(dbs[state], 'wb') as f:
            f.write(damaged)
    runs = run_modes([base] + list(dbs.values()))
    for state, (_, said, said_slack, status) in states.items():
        for mode, (_, live) in MODES.items():
            with case.subTest(state=state, mode=mode):
                result, sound = runs[dbs[state], mode], runs[base, mode]
                case.assertIsNotNone(result, f'still running after {TIMEOUT} s: killed')
                case.assertEqual(result.status, status if mode == 'default' else 0, result.err)
                case.assertNotIn('memory', result.err)
                rows = lr.velk_rows(result)
                if state == 'notification_row':
                    # The library's rows before the damaged cell, or every row but its own.
                    case.assertLessEqual(set(keys(result)), set(keys(sound)), mode)
                else:
                    case.assertEqual(collections.Counter(keys_of(result)),
                                     collections.Counter(keys_of(sound)), mode)
                    assert_joined(case, sound, result, state, lost,
                                  state == 'handler_root_zeroed' and mode == 'default')
                    # The library's rows stay live where it reads them; where it reads
                    # nothing, velk's own walk gives them live.
                    shown = [row for row in rows if row.label in (live | CARVE_LIVE)]
                    found = lr.differences(library, shown, [r for r in rows if r not in shown])
                    case.assertFalse(found, lr.summary(found))
                    if mode == 'default' and not state.startswith('schema'):
                        case.assertEqual({row.label for row in rows}, {lr.LIB})
                line = {'default': said, 'incl_slack': said_slack or said}.get(mode)
                if line is not None:
                    case.assertIn(f'prob reading {dbs[state]}: {line}', result.err)
    # The same inputs in one -pipe list beside the base: each read, each said once by name.
    listed = ''.join(db + '\n' for db in [base] + list(dbs.values())).encode()
    for mode, (options, _) in MODES.items():
        with case.subTest(batch='pipe', mode=mode):
            result = e2e.run(report_args('-', options)[2:] + ['-pipe'], case.tmp, listed)
            case.assertEqual(result.status, 0, result.err)
            case.assertNotIn('memory', result.err)
            for state, (_, said, said_slack, _) in states.items():
                line = {'default': said, 'incl_slack': said_slack or said}.get(mode)
                if line is not None:
                    case.assertEqual(result.err.count(f'prob reading {dbs[state]}: {line}'), 1,
                                     result.err)
            single = collections.Counter(key for db in [base] + list(dbs.values())
                                         for key in keys_of(runs[db, mode]))
            case.assertEqual(collections.Counter(keys_of(result)), single)
def pipe_run(case, folder, dbs):
    """One -pipe run (-quiet) over dbs, copied into folder: (the Run, the copies)."""
    copies = []
    for n, db in enumerate(dbs):
        copy = case.path(folder, str(n), os.path.basename(db))
        os.makedirs(os.path.dirname(copy))
        for suffix in ('', '-wal', '-journal'):
            if os.path.exists(db + suffix):
                shutil.copyfile(db + suffix, copy + suffix)
        copies.append(copy)
    listed = ''.join(copy + '\n' for copy in copies).encode()
    return e2e.run(report_args('-', ['-pipe'])[2:], case.tmp, listed), copies


# A page-size field damaged in a database in WAL mode whose log commits page 1: the field of
# the main file set to 0 (no page size), 1024 (page 1's cells run past a page of that size) or
# 8192 (the pages the header counts run past the file's end at it) over pages of 4096. The
# library reads page 1, and the page size with it, from the log, and reads every row. velk
# reads every page at the log's page size and says the field is damaged, in every mode and
# under -pipe: each mode gives the rows, labels and places it gives for the file whose field
# is whole (a default report that ended 255 with no row, -incl_slack and -carve that gave none
# of the library's rows live, or read the file's own pages at 8192 bytes).
LOG_PAGE_SIZE = 'companions/log_page_size'
PSFIELD_LIVE = {'never.db': 21, 'once.db': 19}  # the rows the library reads
PSFIELD_VALUES = {0: 'which is no page size',
                  1024: "at which page 1's cells run past the page's end",
                  8192: 'at which the file holds fewer pages than the {} its header counts'}


def psfield_said(db, value):
    with open(db, 'rb') as f:
        counted = int.from_bytes(f.read(32)[28:32], 'big')
    return (f"prob reading {db}: the header's page-size field is damaged (it holds {value}, "
            f'{PSFIELD_VALUES[value].format(counted)}): its pages are read at 4096 bytes, the '
            f'page size of the -wal whose frames hold its page 1, as the SQLite library reads '
            f'them\n')


def labelled(result):
    return collections.Counter(lr.velk_rows(result))


def check_page_size_field_beside_log(case):
    damaged = []
    for name, live in PSFIELD_LIVE.items():
        stem = name.removesuffix('.db')
        whole = case.fixture_copy(f'{LOG_PAGE_SIZE}/{name}', f'psfield/{stem}_whole/{name}')
        sound = run_modes([whole])
        for value in PSFIELD_VALUES:
            with case.subTest(fixture=name, field=value):
                beside = case.fixture_copy(f'{LOG_PAGE_SIZE}/{name}',
                                           f'psfield/psfield_{stem}_{value}/{name}')
                alone = case.fixture_copy(f'{LOG_PAGE_SIZE}/{name}',
                                          f'psfield/psfield_{stem}_{value}_alone/{name}', ())
                for path in (beside, alone):
                    with open(path, 'r+b') as f:
                        f.seek(16)
                        f.write(value.to_bytes(2, 'big'))
                damaged.append(beside)
                case.assertEqual(len(lr.library_rows(beside, case.path(
                    'psfield', f'{stem}_{value}_library'))), live)
                runs = assert_state(case, beside, alone)
                said = psfield_said(beside, value)
                for mode, result in runs.items():
                    with case.subTest(mode=mode):
                        case.assertEqual(result.status, 0, result.err)
                        # Paths differ by the folder alone: rows are compared by label,
                        # values and place in their file.
                        case.assertEqual(labelled(result), labelled(sound[whole, mode]))
                        case.assertEqual(result.err, said)
    with case.subTest(batch='pipe'):
        result, copies = pipe_run(case, 'psfield_pipe', damaged)
        case.assertEqual(result.status, 0, result.err)
        for copy, db in zip(copies, damaged):
            with open(db, 'rb') as f:
                value = int.from_bytes(f.read(18)[16:18], 'big')
            case.assertEqual(result.err.count(psfield_said(copy, value)), 1, result.err)
        shown = [row for row in lr.velk_rows(result) if row.label == lr.LIB]
        case.assertEqual(len(shown), len(PSFIELD_VALUES) * sum(PSFIELD_LIVE.values()))


def assert_said_in_every_mode(case, runs, said):
    for mode, result in runs.items():
        case.assertEqual(result.err.count(said), 1, f'{mode}: {result.err}')


# A log kept from the database's WAL period beside its file, since switched to rollback mode
# and written on: the log's page 1 (read/write versions 2) has a lower change counter than
# the file's rollback-mode header (versions 1). The library applies the log all the same and
# reads the WAL period's rows: those are the live rows, and the file's newer rows are none of
# them. Every mode gives the file's rows all the same (none live where the log's database
# does not hold them) and says what the log changes, also under -pipe (before: nothing said).
STALE_LOG = 'companions/stale_log'
STALE_LOG_NAMES = ['grown.db', 'rewritten.db']


def stale_log_said(db):
    with open(db, 'rb') as f:
        counter = int.from_bytes(f.read(28)[24:28], 'big')
    with open(db + '-wal', 'rb') as f:
        logged = int.from_bytes(f.read(32 + 24 + 28)[-4:], 'big')
    return (f'prob reading {db}-wal: its page 1 (read/write versions 2, change counter '
            f"{logged}) predates the file's rollback-mode header (read/write versions 1, change "
            f"counter {counter}): a log left from the database's WAL period, which the SQLite "
            f'library applies all the same: ')


def check_log_predating_rollback_file(case):
    beside_all = []
    for name in STALE_LOG_NAMES:
        stem = name.removesuffix('.db')
        with case.subTest(fixture=name):
            beside = case.fixture_copy(f'{STALE_LOG}/{name}', f'stale/stale_{stem}_beside/{name}')
            alone = case.fixture_copy(f'{STALE_LOG}/{name}', f'stale/stale_{stem}_alone/{name}', ())
            beside_all.append(beside)
            said = stale_log_said(beside)
            runs = assert_state(case, beside, alone, said=said)
            assert_said_in_every_mode(case, runs, said)
            logged = set(lr.library_rows(beside, case.path('stale', f'{stem}_library')))
            newer = set(lr.library_rows(alone, case.path('stale', f'{stem}_library_alone'))) - logged
            case.assertTrue(newer)
            for mode in RECOVERING:
                rows = lr.velk_rows(runs[mode])
                live = MODES[mode][1]
                given = {row.key for row in rows}
                case.assertEqual(newer - given, set(), mode)
                shown = sorted(lr.order_of(row.key) for row in rows
                               if row.key in newer and row.label in live)
                case.assertEqual(shown, [], f'{mode}: the file\'s newer rows live')
    with case.subTest(batch='pipe'):
        result, copies = pipe_run(case, 'stale_pipe', beside_all)
        case.assertEqual(result.status, 0, result.err)
        for copy in copies:
            case.assertEqual(result.err.count(stale_log_said(copy)), 1, result.err)


STATES = [
    ('UTF-16 log never checkpointed', check_utf16_log_never_checkpointed),
    ('text-encoding field no valid value', check_encoding_field_invalid),
    ('records only a journal holds', check_records_only_a_journal_holds),
    ("own hot journal beside another database's log", check_own_journal_beside_foreign_log),
    ("another database's journal", check_foreign_journal),
    ("another database's journal or log in another text encoding", check_foreign_encoding),
    ('companion that cannot be read', check_unreadable_companion),
    ('too few file descriptors', check_few_file_descriptors),
    ('damaged table root, leaf or payload length', check_damaged_tables),
    ('page-size field damaged beside the log that commits page 1',
     check_page_size_field_beside_log),
    ("log kept from the WAL period beside a file in rollback mode",
     check_log_predating_rollback_file),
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
