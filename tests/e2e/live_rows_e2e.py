#!/usr/bin/env python3
"""The live rows, read against the SQLite library: for every push database among the
fixtures, the real database and databases written the platform's way from seeds, the rows
the library reads from Notification (on a copy: it rolls a hot journal back and applies a
log) are the rows velk reports as live, in every mode.

- -carve: the rows labelled "carve main", "wal file valid page", "carve main from wal data"
  or "journal file valid page" are the library's rows, each once, with its Order, Id,
  HandlerId, Type, payload, Tag and Group; no other row has a live label. Beside a hot
  journal the live tables are those of the rolled-back database: a row whose cell lies in a
  page image the journal saved is read there ("journal file valid page", its DB the
  -journal and its record offset one inside the journal file); a row the interrupted
  transaction wrote is never live.
- -incl_slack: the rows labelled "sqlite lib" are the library's rows, each once.
- no option: the report holds the library's rows and nothing else.

    python3 tests/e2e/live_rows_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
    python3 tests/e2e/live_rows_e2e.py ... --seeds 200       (seeds 1 to 200)
    python3 tests/e2e/live_rows_e2e.py ... --seed 17         (seed 17 alone)
    python3 tests/e2e/live_rows_e2e.py ... --seeds 50 --runs CRASH,PERSIST

A seeded database is written in one of five runs: WAL (a log beside, as the platform
writes), DELETE, TRUNCATE or PERSIST (rollback mode, copied while a transaction is open, its
journal hot) and CRASH (DELETE mode, copied after a commit that wrote the database and lost
its journal's deletion). --seeds and --seed read every run of each seed; --runs keeps those
named. A run without --seeds or --seed reads one seed for each page size in WAL mode and
one seed in each rollback run, which keeps the module within a minute.
"""

import collections
import concurrent.futures
import csv
import os
import pathlib
import re
import shutil
import sqlite3
import sys
import tempfile

import velk_e2e as e2e

csv.field_size_limit(sys.maxsize)  # a payload runs to megabytes

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'data'))
import fixtures_superjournal as sj  # noqa: E402  (reads a journal's super-journal record)
import generate_platform  # noqa: E402

LIB = 'sqlite lib'
JOURNAL_PAGE = 'journal file valid page'
LIVE_UNDER_CARVE = {'carve main', 'wal file valid page', 'carve main from wal data',
                    JOURNAL_PAGE}
RUNS = ['WAL'] + list(generate_platform.ROLLBACK_RUNS)
SEPARATOR = ','


def first_seed_of_each_page_size():
    """The seeds a run reads by default: for each page size, the first seed that writes it."""
    seeds = {}
    seed = 1
    while len(seeds) < len(generate_platform.PAGE_SIZES):
        seeds.setdefault(generate_platform.Writer(None, seed).page_size, seed)
        seed += 1
    return sorted(seeds.values())


SEEDS = first_seed_of_each_page_size()
# The seeds a run reads in rollback mode by default: one each, of four page sizes.
JOURNAL_SEEDS = {'DELETE': [7], 'TRUNCATE': [14], 'PERSIST': [1], 'CRASH': [9]}


def seeded_runs():
    """(run, seed) pairs the seeded test reads."""
    if JOURNAL_SEEDS is None:
        return [(run, seed) for seed in SEEDS for run in RUNS]
    return [('WAL', seed) for seed in SEEDS] + \
        [(run, seed) for run, seeds in JOURNAL_SEEDS.items() for seed in seeds]


def generate(folder, seed, run, versions=None, shapes=generate_platform.SHAPES):
    """The seeded database of a run (WAL or a name of generate_platform.ROLLBACK_RUNS)."""
    journal, crash = generate_platform.ROLLBACK_RUNS.get(run, (None, False))
    return generate_platform.generate(folder, seed, versions=versions, journal=journal,
                                      crash=crash, shapes=shapes)

# Push databases among the fixtures whose Notification rows the library cannot read, so
# that nothing stands to compare with; each is so on purpose, and the library's failure is
# checked below.
LEFT_OUT = {
    'chains/free_leaf.db': "Order 300's overflow chain runs into a freelist leaf",
    'chains/free_leaf_wal.db': "Order 300's overflow chain runs into a page the log frees",
    'chains/free_trunk.db': "Order 300's overflow chain runs into the freelist trunk",
    'chains/other_cell.db': "Order 300's overflow chain runs into Order 299's",
    'chains/other_table.db': "Order 300's overflow chain runs into a handler's blob's",
    'companions/journal_only/stated_zero.db': 'its hot journal states 0 pages and sums no '
                                              'record: the rollback empties the file',
    'companions/foreign_encoding/journal/wpndatabase.db': "another database's hot journal "
                                                          'writes its 1024-byte pages over '
                                                          'the 4096-byte file',
    'damaged/cell_pointer_past_end.db': 'a cell pointer of the Notification leaf lies past '
                                        'the page',
    'damaged/truncated.db': 'cut inside the Notification leaf, 21 pages claimed',
    'dbproc/root_past_end.db': "Notification's root page lies past the file",
    'dbproc/root_zero.db': "Notification's root page is 0",
    'dbproc/no_known_columns.db': 'Notification has none of the known columns, no Order',
    'liveimage/cycle.db': "the log's Notification tree links back to itself",
    'overflow/chain_past_end.db': "a payload's overflow chain leads past the file",
    'overflow/chain_short.db': "a payload's overflow chain ends before the payload does",
    'roots/interior_root_zeroed.db': "the type byte of Notification's interior root is zeroed",
    'roots/leaf_root_zeroed.db': "the type byte of Notification's leaf root is zeroed",
    'rollback/lost_chain/wpndatabase.db': 'the commit truncated away overflow pages the '
                                          'rollback needs and no image holds',
}

# Fixtures whose one long payload has an overflow chain that loops. The library reads the
# looped pages again as far as the stored length asks; velk stops at the first page seen
# again and marks the payload cut (tests/e2e/overflow_e2e.py), so under -carve that row is
# the library's row with its payload cut.
LOOPED_CHAINS = {'overflow/chain_loop.db', 'overflow/chain_self.db'}

# Fixtures whose every notification was deleted: no live row is right for them.
EMPTIED = {'edge/emptied.db', 'edge/emptied64k.db'}

# The Notification table as the library's CREATE text names it, in any case and quoting.
NOTIFICATION_TABLE = re.compile(rb'CREATE TABLE\s*[\[`"]?Notification[\]`"]?\s*\(', re.I)


# ---- What velk shows of a stored value -----------------------------------------------------

def escaped_controls(data):
    """The bytes with the terminal controls escaped as velk writes every value: C0 but tab, LF
    and CR, and DEL as \\xNN; a byte 0x80-0x9F of no well-formed UTF-8 sequence as \\xNN; the
    C1 characters U+0080-U+009F as \\u00NN; every other byte as it is."""
    out = bytearray()
    at = 0
    while at < len(data):
        b = data[at]
        if b < 0x80:
            out += b'\\x%02x' % b if (b < 0x20 and b not in (9, 10, 13)) or b == 0x7F else \
                bytes([b])
            at += 1
            continue
        length = 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else \
            4 if 0xF0 <= b <= 0xF4 else 0
        try:
            character = data[at:at + length].decode('utf-8') if length else None
        except UnicodeDecodeError:
            character = None
        if character is None:
            out += b'\\x%02x' % b if b <= 0x9F else bytes([b])
            at += 1
        elif 0x80 <= ord(character) <= 0x9F:
            out += b'\\u%04x' % ord(character)
            at += length
        else:
            out += data[at:at + length]
            at += length
    return bytes(out)


def marked_line_breaks(data):
    marks = [(b'\r\n', b'[CRLF]'), (b'\n\r', b'[LFCR]'), (b'\n', b'[LF]'), (b'\r', b'[CR]')]
    out = bytearray()
    at = 0
    while at < len(data):
        for pair, mark in marks:
            if data.startswith(pair, at):
                out += mark
                at += len(pair)
                break
        else:
            out.append(data[at])
            at += 1
    return bytes(out)


def cell(data):
    """A text as the report's cell shows it under -csv with SEPARATOR: controls escaped, line
    breaks as markers, the separator blanked."""
    shown = marked_line_breaks(escaped_controls(data))
    return shown.replace(SEPARATOR.encode(), b' ' * len(SEPARATOR)).decode(
        'utf-8', 'surrogateescape')


def without_breaks(data):
    """Bytes as velk shows a payload's: without line breaks and tabs, and without the blanks
    that indent a line after a break."""
    out = bytearray()
    after_break = False
    for b in data:
        if b in (10, 13):
            after_break = True
        elif b == 9:
            continue
        elif b == 32 and after_break:
            continue
        else:
            after_break = False
            out.append(b)
    return bytes(out)


def payload_text(value):
    """A payload as velk reads it: blob or text, up to its first zero byte, without_breaks."""
    if value is None:
        return b''
    return without_breaks(value.split(b'\0', 1)[0])


def number_text(value, text):
    """An integer column as velk shows it: NULL empty, an integer in decimal, a REAL as the
    library's text of it (an INTEGER column keeps 21.5 as a real: it shows as 21.5), a text
    or a blob by the leading digits of its text."""
    if value is None:
        return ''
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return text.decode()
    found = re.match(rb'\s*([-+]?[0-9]+)', text or b'')
    return str(int(found.group(1))) if found else '0'


# ---- The library's rows ----------------------------------------------------------------------

class LibraryFailed(Exception):
    pass


def companions_of(db):
    return [suffix for suffix in ('-wal', '-journal') if os.path.exists(db + suffix)]


def library_rows(db, scratch):
    """The Notification rows the library reads from a copy of db and its companions, as velk
    shows their values. A journal's super-journal is renamed to one that is not there: the
    library would delete the named file."""
    os.makedirs(scratch)
    copy = os.path.join(scratch, 'x.db')
    shutil.copyfile(db, copy)
    for suffix in companions_of(db):
        with open(db + suffix, 'rb') as f:
            data = f.read()
        if suffix == '-journal' and sj.super_journal_name(data):
            with open(db, 'rb') as f:
                page_size = int.from_bytes(f.read(18)[16:18], 'big')
            data = sj.with_super_journal(sj.without_super_journal(data),
                                         os.path.join(scratch, 'absent', 'super'),
                                         65536 if page_size == 1 else page_size)
        with open(copy + suffix, 'wb') as f:
            f.write(data)
    con = sqlite3.connect(copy)
    con.text_factory = bytes
    try:
        rows = con.execute(
            'SELECT [Order], Id, CAST(Id AS TEXT), HandlerId, CAST(HandlerId AS TEXT), Type, '
            'Payload, Tag, [Group] FROM Notification').fetchall()
    except sqlite3.Error as error:
        raise LibraryFailed(str(error)) from error
    finally:
        con.close()
    return [(str(order), number_text(nid, nid_text), number_text(handler, handler_text),
             cell(kind or b''), cell(payload_text(payload)), cell((tag or b'').split(b'\0')[0]),
             cell((group or b'').split(b'\0')[0]))
            for order, nid, nid_text, handler, handler_text, kind, payload, tag, group in rows]


def is_push_database(path):
    with open(path, 'rb') as f:
        data = f.read()
    return data.startswith(b'SQLite format 3\0') and NOTIFICATION_TABLE.search(data) is not None


def fixture_databases():
    """Every push database below the data folder, relative to it, sorted."""
    found = []
    for folder, _, names in os.walk(e2e.DATA):
        for name in names:
            path = os.path.join(folder, name)
            if name.endswith('.db') and is_push_database(path):
                found.append(os.path.relpath(path, e2e.DATA))
    return sorted(found)


# ---- velk's rows and the comparison ----------------------------------------------------------

CAPTIONS = ['Order', 'Id', 'HandlerId', 'Type', 'Payload', 'Tag', 'Group']
Row = collections.namedtuple('Row', 'label key place')


def velk_rows(result):
    """Each report row: its label, its key in the library's form and where it lies (the
    file's companion suffix, or "db", and the record offset)."""
    table = list(csv.reader(result.report(), delimiter=SEPARATOR))
    if not table:
        return []  # no row, no header
    header, *rows = table
    at = {caption.strip(): i for i, caption in enumerate(header)}
    found = []
    for row in rows:
        misc = row[at['Misc data']]
        label = re.search(r'"src":"([^"]*)"', misc)
        offset = re.search(r'"record offset":"(0x[0-9a-f]+)"', misc)
        suffix = re.search(r'(-wal|-journal)$', row[at['DB']])
        place = (suffix.group(1)[1:] if suffix else 'db') + '@' + (offset.group(1) if offset
                                                                  else '?')
        found.append(Row(label.group(1) if label else '?', tuple(row[at[c]] for c in CAPTIONS),
                         place))
    return found


def order_of(key):
    return key[0] or '(no Order)'


def is_cut(key, library):
    """The library's row with its payload shorter, or marked as read only in part (what lay
    after the payload, Tag and Group, is lost with it)."""
    shown, whole = key[4], library[4]
    return key[0] in (library[0], '') and key[1:4] == library[1:4] and shown != whole and (
        whole.startswith(shown) or '[overflow page]' in shown or
        '[corrupted data detected]' in shown or 'overflow page not parsed' in shown)


def differences(expected, rows, others=()):
    """What sets the live rows apart from the library's, by kind: rows missing, doubled (a
    library row more than once), cut or changed (a library row, known by its Order or, when
    the Order is not shown, its Id, with other values) and extra (a row the library does not
    read); empty when they agree. A missing row is shown with the labels the other rows of
    the report give it."""
    elsewhere = collections.defaultdict(set)
    for row in others:
        elsewhere[row.key].add(row.label)
    want = collections.Counter(expected)
    have = collections.Counter(row.key for row in rows)
    places = collections.defaultdict(list)
    for row in rows:
        places[row.key].append(f'{row.label} {row.place}')
    by_order = {key[0]: key for key in expected}
    by_id = {key[1]: key for key in expected}
    cut, changed, extra, replaced = [], [], [], set()
    for key in (have - want):
        if key in want:
            continue  # doubled, below
        theirs = by_order.get(key[0]) if key[0] else by_id.get(key[1])
        where = ', '.join(places[key])
        if theirs is None or theirs in have:
            extra.append(f'{order_of(key)} Id {key[1]} ({where})')
            continue
        replaced.add(theirs)
        if is_cut(key, theirs):
            cut.append(f'{order_of(theirs)} ({where})')
        else:
            diff = ','.join(c for c, a, b in zip(CAPTIONS, key, theirs) if a != b)
            changed.append(f'{order_of(theirs)} {diff} ({where})')
    found = {
        'missing': [order_of(key) + (f' (as {", ".join(sorted(elsewhere[key]))})'
                                     if elsewhere[key] else '')
                    for key in (want - have) if key not in replaced],
        'doubled': [f'{order_of(key)} x{have[key]} ({", ".join(places[key])})'
                    for key in want if have[key] > want[key]],
        'cut': cut, 'changed': changed, 'extra': extra}
    return {kind: sorted(items) for kind, items in found.items() if items}


def summary(found):
    """Counts and the first rows of each kind."""
    return '; '.join(f'{kind} {len(items)}: {", ".join(items[:8])}'
                     f'{" ..." if len(items) > 8 else ""}' for kind, items in found.items())


class LiveRows(e2e.Case):
    def run_velk(self, db, mode):
        return self.velk(['-db', db, '-csv', '-all_fields', '-quiet'] + mode)

    def check_database(self, db, name, looped_chain=False):
        """The three comparisons for db, each under its own subtest. looped_chain: velk stops
        a looping overflow chain under -carve where the library repeats its pages."""
        try:
            expected = library_rows(db, self.path('library', name))
        except LibraryFailed as error:
            self.fail(f'{name}: the library cannot read Notification ({error}); list it in '
                      'LEFT_OUT with the reason if that is meant')
        self.assertTrue(expected or name in EMPTIED, f'{name}: the library reads no row')
        modes = [('carve', ['-carve'], lambda label: label in LIVE_UNDER_CARVE),
                 ('incl_slack', ['-incl_slack'], lambda label: label == LIB),
                 ('default', [], lambda label: True)]
        with concurrent.futures.ThreadPoolExecutor(len(modes)) as pool:
            results = list(pool.map(lambda mode: self.run_velk(db, mode[1]), modes))
        for (mode_name, _, counted), result in zip(modes, results):
            with self.subTest(db=name, mode=mode_name):
                self.assertEqual(result.status, 0, result.err)
                rows = velk_rows(result)
                live_rows = [row for row in rows if counted(row.label)]
                found = differences(expected, live_rows,
                                    [row for row in rows if not counted(row.label)])
                if mode_name == 'carve' and looped_chain:
                    found.pop('cut', None)
                elsewhere = [f'{order_of(row.key)} ({row.place})' for row in live_rows
                             if row.label == JOURNAL_PAGE and not row.place.startswith('journal@')]
                if elsewhere:
                    found['journal label off the journal'] = sorted(elsewhere)
                if mode_name == 'default':
                    labels = collections.Counter(row.label for row in rows if row.label != LIB)
                    if labels:
                        found['not sqlite lib'] = [f'{n} {label}' for label, n in labels.items()]
                if found:
                    self.fail(f'{name} {mode_name}: {len(expected)} library rows, '
                              f'{len(live_rows)} live: {summary(found)}')


class FixtureDatabases(LiveRows):
    def test_every_fixture_reads_as_the_library_reads_it(self):
        databases = fixture_databases()
        self.assertGreater(len(databases), 50)
        for relative in databases:
            if relative in LEFT_OUT:
                continue
            with self.subTest(db=relative):
                db = self.fixture_copy(relative)
                self.check_database(db, relative, relative in LOOPED_CHAINS)

    def test_fixtures_left_out_are_those_the_library_cannot_read(self):
        databases = fixture_databases()
        for relative, why in LEFT_OUT.items():
            with self.subTest(relative):
                self.assertIn(relative, databases, why)
                db = self.fixture_copy(relative)
                with self.assertRaises(LibraryFailed, msg=why):
                    library_rows(db, self.path('library', relative))


class RealDatabase(LiveRows):
    def test_real_database(self):
        db = self.real_copy()
        source = os.path.join(e2e.REAL, 'wpndatabase.db')
        for suffix in companions_of(source):
            e2e.copy_writable(source + suffix, db + suffix)
        self.check_database(db, 'real')


class PlatformDatabases(LiveRows):
    def test_seeds(self):
        for run, seed in seeded_runs():
            with self.subTest(run=run, seed=seed):
                db = generate(self.path(run, str(seed)), seed, run)
                # The platform's shape: padded, a log or a hot journal beside.
                generate_platform.check(db)
                self.check_database(str(db), f'{run} seed {seed}')

    def test_journal_not_hot(self):
        """A writer killed inside a transaction, its journal then not hot (its magic zeroed, or
        a sector size the library refuses): the library reads the file as it stands, and a
        leaf the transaction wrote that no tree of the file reaches holds no live row."""
        db = str(generate(self.path('not_hot', 'written'), NOT_HOT_SEED, 'PERSIST'))
        for name, offset, written in NOT_HOT_DAMAGES:
            with self.subTest(journal=name):
                target = self.path('not_hot', name, 'wpndatabase.db')
                os.makedirs(os.path.dirname(target))
                for suffix in ('', '-journal'):
                    shutil.copyfile(db + suffix, target + suffix)
                with open(target + '-journal', 'r+b') as f:
                    f.seek(offset)
                    f.write(written)
                self.check_database(target, f'PERSIST seed {NOT_HOT_SEED}, {name}')


# A PERSIST seed whose interrupted transaction wrote leaves no tree of the file reaches, and
# the journal damages that keep the library from playing it back.
NOT_HOT_SEED = 1
NOT_HOT_DAMAGES = [('magic_zeroed', 0, bytes(8)), ('sector_size_3', 20, (3).to_bytes(4, 'big'))]


def take_seeds():
    """--seeds N (seeds 1 to N) or --seed S (S alone), each read in every run, and --runs
    A,B (those runs alone), taken off the command line."""
    global SEEDS, JOURNAL_SEEDS, RUNS
    args = sys.argv[1:]
    for option, pick in (('--seeds', lambda n: range(1, n + 1)),
                         ('--seed', lambda n: range(n, n + 1))):
        if option in args:
            at = args.index(option)
            SEEDS = pick(int(args[at + 1]))
            JOURNAL_SEEDS = None
            del args[at:at + 2]
    if '--runs' in args:
        at = args.index('--runs')
        RUNS = args[at + 1].split(',')
        unknown = set(RUNS) - {'WAL', *generate_platform.ROLLBACK_RUNS}
        if unknown:
            sys.exit(f'no run named {", ".join(sorted(unknown))}')
        if JOURNAL_SEEDS is not None:
            SEEDS = SEEDS if 'WAL' in RUNS else []
            JOURNAL_SEEDS = {run: JOURNAL_SEEDS[run] for run in RUNS if run != 'WAL'}
        del args[at:at + 2]
    sys.argv[1:] = args


if __name__ == '__main__':
    take_seeds()
    e2e.run_module_suite()
