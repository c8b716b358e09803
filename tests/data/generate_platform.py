#!/usr/bin/env python3
"""Push databases written the way the platform writes them, from a seed.

    python3 tests/data/generate_platform.py SEED OUT_FOLDER

generate(out_folder, seed) writes out_folder/wpndatabase.db with its -wal beside it and
returns the database's path; given a list as versions, it appends to it every version of a
notification row the run wrote (a Version: each insert and each update of a row is one). The
push schema is make_fixtures.SCHEMA, in WAL mode with secure delete off and no automatic
checkpoint. A seed decides everything else: the page size
(1024 to 65536), the Orders (from 1, or near 2^40) and Ids (spread over 2^33), and a run of
transactions that insert notifications of every Type with short and long payloads (long
ones run onto overflow pages), delete and update them, add columns to Notification and
checkpoint the log now and then. Now and then an Id, HandlerId or DataVersion is stored as
a REAL, a payload as TEXT or NULL, a raw payload holds control and zero bytes. After each
checkpoint the main file is padded to a multiple of 1 MiB, as the platform grows it, so the
header's page count stays below the file's pages. The last transactions stay in the log: the
files are copied while the writer still holds the log open.

Every version of a notification row begins its payload (blob or TEXT) with a text of its
own, #v000123#, unique in the database: an update of any column writes the payload again
under a new text, its body kept, so whatever bytes of a version survive in the files name
the version's values. A NULL or empty payload carries none. The seed also picks the
platform's other habits: rows replaced on their Id (a new Order takes the Id, the old row
goes), heavy churn (many deletes and updates), wide Tags and Groups, long payloads spilling
onto overflow pages more often, a VACUUM now and then (once at most), and a copy taken while
a write transaction is open (its frames spilled into the log, uncommitted). Habits of record
shapes come from a random stream of their own, so a seed with none of them writes what it
wrote before they were added: columns added early in the run, each after a few rows, then
about half of the rows still stored with fewer columns than the table has deleted (deleted
records of each layout); updates that cut a payload by 1 to 12 bytes, whose new cell SQLite
writes over the end of the old one, the old cell's start left before it; and bursts of many
small rows, most of them deleted a few transactions later, so that pages split and merge,
interior pages are freed and come back as leaves, and freeblock headers and stale cells
stay in the pages' gaps.

generate(out_folder, seed, journal=MODE), MODE 'DELETE', 'TRUNCATE' or 'PERSIST', runs the
same operations on a database in that rollback mode: no checkpoints (the file is padded to
its next 1 MiB now and then instead), a sweep at the end that leaves free pages, and a last
transaction open while the files are copied, its pages in the main file once the journal
saved their old content, so the -journal beside is hot. crash=True (DELETE mode) commits
that transaction but keeps its journal, as a crash between the commit's writes to the
database and the journal's deletion leaves it. That transaction's versions are uncommitted;
the library rolls the copy back to the committed rows (checked on each generation).

A rollback run's seed picks shapes of that end from a stream of its own again, so a WAL
seed, and a rollback seed that takes none, writes what it wrote before they were added. The
interrupted transaction adds the next column first, while one is left, and fills it in 20 to
30 rows (txn_column; in a crash the database file's schema then declares the column, the
page the journal saved does not). It inserts three to six payloads of two to six pages each
(txn_spill). A committed delete of a quarter to half of the rows frees many pages just
before it, and it takes them back with a cache of tens of pages, stopping once a page it
took holds one of its cells in the database file; the freelist trunk, journaled with a sync
still owed, mostly stays unwritten there (reused_free). With the same cache it grows the
database until a page past the page count holds one of its cells, while page 1, which SQLite
keeps referenced through the transaction, still gives the old count (grown_unwritten). In
PERSIST mode 20 to 60 commits, some large, come before the end, so that the journal holds
older records past the end of newer ones; in half of those runs no transaction is open at
the copy: the last commit zeroed the journal's header and nothing is uncommitted
(persist_many).

    python3 tests/data/generate_platform.py SEED OUT_FOLDER DELETE|TRUNCATE|PERSIST|CRASH

Seeds from 1001 on (PLANTED_FROM) plant a family of record shapes each, after the run's
main transactions, so that most of it is still in the files at the copy: seed 1001 + i
takes old_layout, inner_head and wide_page in turn (i % 3), each in two variants in turn
(i // 3 % 2); a stream of their own draws them, and every seed below 1001 writes what it
wrote before they were added. On these seeds the run never vacuums, and each version's head
(the bytes from its cell's start to its payload's first byte) is read back as it is
written (Version.head).

- old_layout (1001, 1004, ...; 1024-byte pages, then 4096): the run adds no column of its
  own; 8 to 12 rows, about half with a payload of 2,000 to 8,300 bytes that runs onto
  overflow pages, the others short, each followed by a short row that stays; two or three
  columns added at once; the planted rows deleted, most under a freeblock header.
- inner_head (1002, 1005, ...; UTF-8, then UTF-16le): three to six times, on a leaf SQLite
  has just laid out, a long row (a wide Tag and Group, a payload on its page) is deleted and
  two short rows take the end of its freeblock, of which the first is deleted too: a
  freeblock header and that row's cell lie inside the long record's Tag, Group or payload.
- wide_page (1003, 1006, ...): 64 KiB pages and Orders from 16384 (3-byte rowids); three to
  six batches of rows with payloads of 16 to 32 KiB (3-byte lengths, on their page) between
  short ones, every third row of each batch deleted under a freeblock header.

The same seed gives the same operations and the same main file with the same SQLite; the
-wal differs from run to run in its salts and checksums, which SQLite draws at random. Used
by tests/e2e/live_rows_e2e.py and tests/e2e/truth_e2e.py; nothing it writes is committed.
"""

import collections
import dataclasses
import os
import pathlib
import random
import re
import shutil
import sqlite3
import sys
import tempfile

import make_fixtures as mf

PAGE_SIZES = [1024, 2048, 4096, 8192, 16384, 32768, 65536]
GROWTH_STEP = 1 << 20  # the platform grows its database files in steps of 1 MiB
TYPES = ['toast', 'tile', 'badge', 'raw', 'Raw', 'notification', 'tileflyout', 'cloud']
# Columns an update of the platform may add, in the order they are added.
ADDED_COLUMNS = ['[Priority] INTEGER DEFAULT 0', '[Note] TEXT', '[Extra] BLOB',
                 '[Flags] INT64 DEFAULT \'0\'']
# The habits of record shapes a seed may take (see the module's text).
SHAPES = frozenset({'early_columns', 'shrinking', 'bursts', 'txn_column', 'txn_spill',
                    'reused_free', 'grown_unwritten', 'persist_many', 'old_layout',
                    'inner_head', 'wide_page'})
# Seeds from PLANTED_FROM on each plant one family of record shapes (see the module's text),
# in turn: seed PLANTED_FROM + i takes PLANTED[i % 3]. The seeds below write what they wrote
# before the families were added.
PLANTED_FROM = 1001
PLANTED = ['old_layout', 'inner_head', 'wide_page']
CHECKPOINTS = ['PASSIVE', 'FULL', 'RESTART', 'TRUNCATE']
HANDLER_IDS = [h[0] for h in mf.HANDLERS]
WORDS = ['meeting', 'invoice', 'update', 'Grüße', 'München', '東京', 'ready', 'call', 'build',
         'review', 'café', 'naïve', 'déjà', 'Ωmega', 'report', 'alert', 'install', 'photo']
BASE_TIME = mf.filetime(2023, 5, 2, 8, 0, 0)
MARK = '#v%06d#'  # the text that names a version, at the start of its payload
MARK_LENGTH = len(MARK % 0)
INSERT_COLUMNS = ['[Order]', 'Id', 'HandlerId', 'ActivityId', 'Type', 'Payload', 'Tag',
                  '[Group]', 'ExpiryTime', 'ArrivalTime', 'DataVersion', 'PayloadType', 'BootId',
                  'ExpiresOnReboot']


@dataclasses.dataclass
class Version:
    """One version of a notification row as written: its payload begins with text (None for
    a NULL or empty payload, which names no version). live: the row holds it in the committed
    database at the end; uncommitted: written by the transaction left open at the copy."""
    text: str
    order: int
    id: object
    handler_id: object
    type: str
    payload: object
    tag: object
    group: object
    expiry: int
    arrival: int
    live: bool = False
    uncommitted: bool = False
    head: int = None  # on a planted seed: the bytes from its cell's start to its payload's


def planted_family(seed):
    """The family of record shapes a seed plants, and its variant (0 or 1); None below
    PLANTED_FROM."""
    if seed is None or seed < PLANTED_FROM:
        return None, 0
    return PLANTED[(seed - PLANTED_FROM) % 3], (seed - PLANTED_FROM) // 3 % 2


def varint_size(value):
    size = 1
    while value >= 1 << 7 * size and size < 9:
        size += 1
    return size


def record_layout(values, encoding):
    """For a record of values (its columns, Order first, which the record holds as NULL: the
    rowid): the bytes from its cell's start to its Payload's first byte, and its cell's size
    (as stored whole, overflow or not)."""
    sizes, header = [], 0
    for at, value in enumerate(values):
        if at == 0 or value is None:
            serial, size = 0, 0
        elif isinstance(value, float):
            serial, size = 7, 8
        elif value in (0, 1):
            serial, size = 8 + value, 0  # the schema format of a new database stores them so
        elif isinstance(value, int):
            serial, size = next((serial, n) for serial, n in enumerate((1, 2, 3, 4, 6, 8), 1)
                                if -(1 << 8 * n - 1) <= value < 1 << 8 * n - 1)
        else:
            data = value if isinstance(value, bytes) else value.encode(encoding)
            serial, size = 2 * len(data) + (12 if isinstance(value, bytes) else 13), len(data)
        sizes.append(size)
        header += varint_size(serial)
    header += varint_size(header + 1)  # a header of 127 bytes or fewer takes 1 byte here
    prefix = varint_size(header + sum(sizes)) + varint_size(values[0])
    return prefix + header + sum(sizes[:5]), prefix + header + sum(sizes)


class HeadedConnection:
    """The writer's connection on a planted seed: each statement followed by a read of the
    record heads of the versions it wrote (Writer.read_heads)."""

    def __init__(self, con, writer):
        self.con, self.writer = con, writer

    def execute(self, *args):
        cursor = self.con.execute(*args)
        self.writer.read_heads()
        return cursor

    def executemany(self, *args):
        cursor = self.con.executemany(*args)
        self.writer.read_heads()
        return cursor

    def __getattr__(self, name):
        return getattr(self.con, name)


JOURNAL_MODES = ['DELETE', 'TRUNCATE', 'PERSIST']
# The rollback runs by name: (journal mode, crash); CRASH is a DELETE-mode commit that lost
# its journal's deletion.
ROLLBACK_RUNS = {'DELETE': ('DELETE', False), 'TRUNCATE': ('TRUNCATE', False),
                 'PERSIST': ('PERSIST', False), 'CRASH': ('DELETE', True)}
SYNCHRONOUS = ['OFF', 'NORMAL', 'FULL']


def pad_to_growth_step(path):
    """Zeros up to the next multiple of 1 MiB, as the platform's chunked growth leaves them;
    truncate by name, so no descriptor of ours closes and drops the writer's locks."""
    size = os.path.getsize(path)
    if size % GROWTH_STEP:
        os.truncate(path, (size // GROWTH_STEP + 1) * GROWTH_STEP)


class Writer:
    """One seeded run of the platform's writes."""

    def __init__(self, path, seed, journal=None, crash=False, shapes=SHAPES):
        mf.expect(journal in (None, *JOURNAL_MODES), f'no journal mode {journal}')
        mf.expect(not crash or journal == 'DELETE', 'a crash is written in DELETE mode')
        self.rng = random.Random(seed)
        self.journal = journal
        self.crash = crash
        self.path = path
        self.page_size = self.rng.choice(PAGE_SIZES)
        # Orders count up from 1 on a new database, or run near 2^40 on an old one.
        self.next_order = self.rng.choice([1, (1 << 40) - self.rng.randrange(5000)])
        self.ids = set()
        self.live = []
        self.added = []
        self.con = None
        # The habits of this seed's platform.
        self.churn = self.rng.random() < 0.25
        self.wide = self.rng.random() < 0.25
        self.spill = self.rng.random() < 0.25
        self.replace_weight = self.rng.choice([0, 0, 1, 3])
        self.vacuum_at = self.rng.randrange(4, 40) if self.rng.random() < 0.2 else None
        self.open_at_copy = self.rng.random() < 0.3
        self.versions = []
        self.current = {}  # Order -> the index in versions of the row's version
        # A family of record shapes planted on a new seed, from a stream of its own.
        self.planted, variant = planted_family(seed)
        self.planted = self.planted if self.planted in shapes else None
        self.plant = random.Random(f'{seed} planted shapes')
        self.encoding = 'UTF-16le' if self.planted == 'inner_head' and variant else 'UTF-8'
        self.unheaded = []  # on a planted seed: the versions whose head is still to be read
        if self.planted:
            self.vacuum_at = None  # a VACUUM writes every record anew, under another head
        if self.planted == 'old_layout':
            self.page_size = [1024, 4096][variant]
        if self.planted == 'wide_page':
            # Rowids of 3 bytes (16384 to 2^21 - 1) on 64 KiB pages.
            self.page_size = 65536
            self.next_order = self.plant.randrange(1 << 14, 1 << 20)
        # What a rollback journal adds: drawn apart, so the seed's operations stay the same.
        habits = random.Random(f'{seed} {journal} {crash}')
        # With synchronous OFF the journal's header takes its magic and a record count of
        # 0xffffffff as the journal opens; with a sync, the count is written before the first
        # page reaches the database file.
        self.synchronous = habits.choice(SYNCHRONOUS)
        # Habits of record shapes, drawn apart as well: a seed with none of them writes what
        # it wrote before they were added.
        self.shapes = random.Random(f'{seed} record shapes')
        # Each drawn whether or not shapes lets it on, so that the others stay the same.
        self.early_columns = self.shapes.random() < 0.3 and 'early_columns' in shapes
        self.shrinking = self.shapes.random() < 0.3 and 'shrinking' in shapes
        self.bursts = self.shapes.random() < 0.3 and 'bursts' in shapes
        if self.planted == 'old_layout':
            self.early_columns = False  # the columns are the planted rows' to see added
        # Habits of a rollback run's interrupted transaction, from a stream of their own
        # again: a WAL seed, and a rollback seed that takes none of them, writes what it
        # wrote before they were added.
        txn = self.txn = random.Random(f'{seed} {journal} {crash} journal shapes')
        rollback = journal is not None
        self.txn_column = rollback and txn.random() < 0.35 and 'txn_column' in shapes
        self.txn_spill = rollback and txn.random() < 0.35 and 'txn_spill' in shapes
        self.reused_free = rollback and txn.random() < 0.35 and 'reused_free' in shapes
        self.grown_unwritten = rollback and txn.random() < 0.35 and 'grown_unwritten' in shapes
        self.persist_many = journal == 'PERSIST' and txn.random() < 0.4 and \
            'persist_many' in shapes
        # Half the runs of many commits end on a commit: the journal's header zeroed, no
        # transaction open, nothing uncommitted.
        self.closed_at_copy = self.persist_many and txn.random() < 0.5
        self.interrupted = not self.closed_at_copy if journal else self.open_at_copy
        # A cache of tens of pages keeps the pages the transaction touches on every
        # allocation (the freelist trunk, page 1) while the new leaves spill; with the
        # smallest cache every page spills as soon as another is needed.
        self.transaction_cache = txn.randint(20, 60) \
            if self.reused_free or self.grown_unwritten else 1
        self.free_before = self.pages_before = 0  # the database's, before that transaction
        self.first_uncommitted = 0  # the index in versions of that transaction's first
        self.layout = {}  # Order -> the columns added when its record was last written
        self.burst_rows = []  # the Orders of each burst not yet swept, oldest first
        self.scheduled = collections.defaultdict(list)  # transaction -> steps taken before it
        if self.early_columns:
            # All in the first eleven transactions, so that rows of every layout stay long
            # enough for the run to update and delete them.
            points = sorted(self.shapes.sample(range(8), self.shapes.randint(1, 3)))
            for at in points:
                self.scheduled[at].append(self.early_column)
            self.scheduled[points[-1] + self.shapes.randint(1, 3)].append(self.old_layouts_swept)
        if self.bursts:
            # Swept before the 20th transaction, the fewest a run has.
            for at in sorted(self.shapes.sample(range(1, 16), self.shapes.randint(1, 3))):
                self.scheduled[at].append(self.burst)
                self.scheduled[at + self.shapes.randint(1, 3)].append(self.burst_swept)
        self.planted_rows = []  # the Orders of the rows planted last, oldest first

    # ---- values ----------------------------------------------------------------------------

    def words(self, low, high):
        return ' '.join(self.rng.choice(WORDS) for _ in range(self.rng.randint(low, high)))

    def text_bits(self):
        """A line of text with now and then a line break, a '|' or a comma in it."""
        line = self.words(1, 6)
        roll = self.rng.random()
        if roll < 0.08:
            line += self.rng.choice(['\r\n', '\n', '\r', '\r\n  ']) + self.words(1, 3)
        elif roll < 0.12:
            line += ' | ' + self.words(1, 2)
        elif roll < 0.2:
            line += ', ' + self.words(1, 2)
        return line

    def body(self, kind):
        """The payload's start as the Type's producer writes it."""
        if kind in ('toast', 'notification'):
            return mf.toast(self.text_bits(), self.text_bits(),
                            launch=self.rng.choice(['', 'ms-settings:display']))
        if kind in ('tile', 'tileflyout'):
            return mf.tile(self.text_bits(), self.text_bits())
        if kind == 'badge':
            return mf.badge(self.rng.choice([self.rng.randint(0, 99), 'alert', 'newMessage']))
        if self.rng.random() < 0.3:
            # A raw push carries the sender's bytes: controls, and a zero byte in the middle.
            raw = bytes(self.rng.randrange(1, 32) for _ in range(self.rng.randint(1, 6)))
            return b'{"raw":"' + raw + b'"}' + (b'\0tail' if self.rng.random() < 0.5 else b'')
        return ('{"event":"%s","n":%d}' % (self.words(1, 3), self.rng.randint(0, 10**6))).encode()

    def payload(self, kind, long=False, length=None):
        """Short, or long enough to spill onto overflow pages (up to four pages' worth); long:
        two to six pages' worth; length: (low, high), its length."""
        roll = 1 if long or length else self.rng.random()
        if roll < 0.02:
            return None
        if roll < 0.04:
            return b''
        data = self.body(kind)
        if length:
            data = self.lengthened(data, *length)
        elif long:
            data = self.lengthened(data, 2 * self.page_size, 6 * self.page_size)
        elif self.rng.random() < (0.7 if self.spill else 0.3):
            data = self.lengthened(data, self.page_size - 100,
                                   (6 if self.spill else 4) * self.page_size)
        if self.rng.random() < 0.05 and b'\0' not in data:
            return data.decode('utf-8', 'replace')  # stored as TEXT
        return data

    def lengthened(self, data, low, high):
        """data run on with comments to a length between low and high."""
        length = self.rng.randint(low, high)
        filler = ('<!-- %s -->' % self.words(20, 40)).encode()
        data = (data + filler * (length // len(filler) + 1))[:length]
        return data if data.endswith(b'>') else data + b'>'

    def new_id(self):
        while True:
            nid = self.rng.randrange(1, 1 << 33) if self.rng.random() < 0.8 else \
                self.rng.randrange(1, 1 << 16)
            if nid not in self.ids:
                self.ids.add(nid)
                return nid + 0.5 if self.rng.random() < 0.04 else nid

    def handler_id(self):
        roll = self.rng.random()
        if roll < 0.03:
            return None
        handler = self.rng.choice(HANDLER_IDS)
        return handler + 0.25 if roll < 0.06 else handler

    def activity(self):
        roll = self.rng.random()
        if roll < 0.1:
            return None
        if roll < 0.5:
            return mf.ZERO_GUID
        return bytes(self.rng.randrange(256) for _ in range(16))

    def tag(self):
        roll = self.rng.random()
        if roll < 0.3:
            return None
        if roll < (0.6 if self.wide else 0.35):
            return self.words(40, 120)  # long: its record runs onto an overflow page
        return self.text_bits()[:40]

    def group(self):
        if self.wide and self.rng.random() < 0.4:
            return self.words(30, 100)
        return self.rng.choice([None, 'Inbox', 'Messages', self.words(1, 2)])

    def marked(self, payload):
        """The payload under a new version's text (kept as it is when NULL or empty)."""
        if not payload:
            return payload, None
        text = MARK % len(self.versions)
        return (text if isinstance(payload, str) else text.encode()) + payload, text

    def remarked(self, payload):
        """The payload's body under a new version's text."""
        if payload and payload[:2] in ('#v', b'#v'):
            payload = payload[MARK_LENGTH:]
        return self.marked(payload)

    def record(self, order, row, text):
        """row: the values of Order to ArrivalTime, as INSERT_COLUMNS orders them."""
        if self.planted:
            self.unheaded.append(len(self.versions))
        self.current[order] = len(self.versions)
        self.layout[order] = len(self.added)
        self.versions.append(Version(text, order, row[1], row[2], row[4], row[5], row[6],
                                     row[7], row[8], row[9]))

    def written(self, order, **changes):
        """A new version of the row at order with changes; returns the payload to store."""
        old = self.versions[self.current[order]]
        payload, text = self.remarked(changes.pop('payload', old.payload))
        version = dataclasses.replace(old, text=text, payload=payload, live=False, head=None,
                                      **changes)
        if self.planted:
            self.unheaded.append(len(self.versions))
        self.current[order] = len(self.versions)
        self.layout[order] = len(self.added)  # SQLite writes an updated row whole
        self.versions.append(version)
        return payload

    def notification(self, like=None, small=False, filled=False, long=False, length=None,
                     tag=None, group=None):
        """A new row, written as a version; like: a version whose Id, handler, Type, Tag and
        Group it takes; small: a short payload, no Tag, a short Group; filled: no added
        column NULL; long: a payload of two to six pages; length: (low, high), the payload's
        length (small or not); tag, group: those values (not NULL)."""
        kind = like.type if like else self.rng.choice(TYPES)
        arrival = BASE_TIME + self.rng.randrange(1 << 40)
        row = [self.next_order, like.id if like else self.new_id(),
               like.handler_id if like else self.handler_id(), self.activity(), kind,
               self.payload(kind, long, length) if length or not small else self.body(kind),
               like.tag if like else None if small else self.tag(),
               like.group if like else 'Inbox' if small else self.group(),
               arrival + self.rng.choice([mf.MINUTE, 3 * mf.DAY]), arrival,
               self.rng.choice([0, 0, 1, 2, 1.5]) if self.rng.random() < 0.3 else 0,
               'Xml', mf.BOOT_ID, self.rng.randint(0, 1)]
        self.next_order += self.rng.choice([1, 1, 1, 2, 7])
        added = [self.added_value(column, filled) for column in self.added]
        row[6] = row[6] if tag is None else tag
        row[7] = row[7] if group is None else group
        row[5], text = self.marked(row[5])
        self.record(row[0], row, text)
        return row + added

    def added_value(self, column, filled=False):
        if not filled and self.rng.random() < 0.4:
            return None
        if 'TEXT' in column:
            return self.words(1, 4)
        if 'BLOB' in column:
            return bytes(self.rng.randrange(256) for _ in range(self.rng.randint(0, 40)))
        return self.rng.choice([0, 1, 7, 1 << 35, -3])

    def read_heads(self):
        """The record heads of the versions written since the last read, as their rows read
        back give them (Version.head)."""
        pending, self.unheaded = self.unheaded, []
        for index in pending:
            version = self.versions[index]
            if version.text is not None and self.current.get(version.order) == index:
                version.head = self.layout_of(version.order)[0]

    def layout_of(self, order):
        """record_layout of the row at order, read back with the columns its record holds."""
        row = self.con.con.execute('SELECT * FROM Notification WHERE [Order] = ?',
                                   (order,)).fetchone()
        return record_layout(row[:len(INSERT_COLUMNS) + self.layout[order]], self.encoding)

    # ---- transactions ----------------------------------------------------------------------

    def create(self):
        con = mf.connect(self.path)
        con.execute(f'PRAGMA page_size={self.page_size}')
        con.execute('PRAGMA auto_vacuum=NONE')
        if self.encoding != 'UTF-8':
            con.execute(f"PRAGMA encoding='{self.encoding}'")
        mode = self.journal or 'WAL'
        mf.expect(con.execute(f'PRAGMA journal_mode={mode}').fetchone()[0] == mode.lower(),
                  f'no {mode} mode')
        if self.journal:
            con.execute(f'PRAGMA synchronous={self.synchronous}')
        else:
            con.execute('PRAGMA wal_autocheckpoint=0')
            # No sync: the files' bytes are the same without, and a seed is written in moments.
            con.execute('PRAGMA synchronous=OFF')
        con.execute('BEGIN')
        for _, _, sql in mf.SCHEMA:
            con.execute(sql)
        con.execute('PRAGMA user_version=7')
        mf.insert_handlers(con, mf.HANDLERS)
        mf.insert_settings(con, HANDLER_IDS)
        mf.insert_channels(con, mf.CHANNELS)
        mf.insert_metadata(con, 1)
        con.execute('COMMIT')
        self.con = HeadedConnection(con, self) if self.planted else con
        self.checkpoint()

    def insert(self, count=None, small=False, filled=False, long=False, length=None, tag=None,
               group=None):
        rows = [self.notification(small=small, filled=filled, long=long, length=length, tag=tag,
                                  group=group)
                for _ in range(count or self.rng.randint(1, 8))]
        columns = INSERT_COLUMNS + [c.split()[0] for c in self.added]
        marks = ', '.join('?' * len(columns))
        self.con.executemany(f'INSERT INTO Notification ({", ".join(columns)}) '
                             f'VALUES ({marks})', rows)
        self.live += [row[0] for row in rows]
        self.con.execute("UPDATE Metadata SET Value = ? WHERE Key = 'CurrentNotificationId'",
                         (self.next_order,))

    def delete(self):
        if not self.live:
            return
        if self.rng.random() < 0.15:
            # A run of neighbours, as an expiry sweep removes them: leaves may empty.
            start = self.rng.randrange(len(self.live))
            doomed = self.live[start:start + self.rng.randint(5, 30)]
        else:
            doomed = self.rng.sample(self.live, min(len(self.live), self.rng.randint(1, 4)))
        for order in doomed:
            self.drop(order)

    def drop(self, order):
        self.con.execute('DELETE FROM Notification WHERE [Order] = ?', (order,))
        self.live.remove(order)
        del self.current[order]

    def update(self):
        if not self.live:
            return
        for order in self.rng.sample(self.live, min(len(self.live), self.rng.randint(1, 3))):
            if self.shrinking and self.shapes.random() < 0.5 and self.shrunk(order):
                continue
            roll = self.rng.random()
            if roll < 0.5:
                self.rewrite(order)
            elif roll < 0.8:
                tag = self.tag()
                payload = self.written(order, tag=tag)
                self.con.execute('UPDATE Notification SET Tag = ?, Payload = ? WHERE [Order] = ?',
                                 (tag, payload, order))
            else:
                payload = self.written(order)
                self.con.execute('UPDATE Notification SET DataVersion = ?, Payload = ? '
                                 'WHERE [Order] = ?',
                                 (self.rng.choice([3, 2.5, 70000]), payload, order))

    def rewrite(self, order):
        """A new payload for the row, of its Type."""
        kind = self.versions[self.current[order]].type
        payload = self.written(order, payload=self.payload(kind))
        self.con.execute('UPDATE Notification SET Payload = ?, DataVersion = '
                         'DataVersion + 1 WHERE [Order] = ?', (payload, order))

    def shrunk(self, order):
        """The row's payload cut by 1 to 12 bytes at its end, under a new version's text.
        The new cell is a little shorter than the old one: SQLite writes it at the end of the
        space the old one frees, over the old cell's last bytes, and the old cell's first
        bytes stay before it under a freeblock's header; a cut under 4 bytes leaves them as a
        fragment after it instead. False where the payload is too short, or TEXT (whose cut
        could fall inside a character)."""
        old = self.versions[self.current[order]].payload
        cut = self.shapes.randint(1, 12)
        if not isinstance(old, bytes) or len(old) <= MARK_LENGTH + cut:
            return False
        payload = self.written(order, payload=old[:-cut])
        self.con.execute('UPDATE Notification SET Payload = ? WHERE [Order] = ?',
                         (payload, order))
        return True

    def replace(self):
        """A notification sent again under its Id, as the platform replaces a toast: a new
        Order with the old Id, handler, Type, Tag and Group; the Id's uniqueness (ON CONFLICT
        REPLACE) deletes the old row."""
        if not self.live:
            return
        old_order = self.rng.choice(self.live)
        row = self.notification(like=self.versions[self.current[old_order]])
        columns = INSERT_COLUMNS + [c.split()[0] for c in self.added]
        self.con.execute(f'INSERT INTO Notification ({", ".join(columns)}) '
                         f'VALUES ({", ".join("?" * len(columns))})', row)
        self.live.remove(old_order)
        del self.current[old_order]
        self.live.append(row[0])

    def add_column(self):
        if len(self.added) < len(ADDED_COLUMNS):
            column = ADDED_COLUMNS[len(self.added)]
            self.con.execute(f'ALTER TABLE Notification ADD COLUMN {column}')
            self.added.append(column)

    def early_column(self):
        """A few rows, then a column added: their records keep the columns the table had."""
        self.con.execute('BEGIN')
        for _ in range(self.shapes.randint(1, 3)):
            self.insert()
        self.add_column()
        self.con.execute('COMMIT')

    def old_layouts_swept(self):
        """About half the rows still stored with fewer columns than the table has deleted:
        their records stay behind as deleted versions of an older layout."""
        old = [order for order in self.live if self.layout[order] < len(self.added)]
        if not old:
            return
        self.con.execute('BEGIN')
        for order in self.shapes.sample(old, max(1, len(old) // 2)):
            self.drop(order)
        self.con.execute('COMMIT')

    def burst(self):
        """Many small rows at once: leaves split and, on small pages, the tree grows a level
        (the indexes on Id and the others with it)."""
        count = self.shapes.randint(100, 400) * max(1, 4096 // self.page_size)
        self.con.execute('BEGIN')
        first = len(self.live)
        self.insert(count, small=True)
        self.burst_rows.append(self.live[first:])
        self.con.execute('COMMIT')

    def burst_swept(self):
        """Most rows of the oldest burst deleted: leaves merge, emptied leaves and interior
        pages go to the freelist, and the next rows reuse them as leaves, over the freeblock
        headers and stale interior cells left in their gaps."""
        rows = [order for order in self.burst_rows.pop(0) if order in self.current]
        self.con.execute('BEGIN')
        for order in self.shapes.sample(rows, len(rows) * self.shapes.randint(75, 95) // 100):
            self.drop(order)
        self.con.execute('COMMIT')

    # ---- planted shapes ----------------------------------------------------------------------

    def planted_shapes(self):
        """The seed's family of shapes, planted after the run's main transactions, so that
        most of them are still in the files at the copy; a transaction of the run's own now
        and then between."""
        if self.planted == 'old_layout':
            # Rows written before any column is added (the run adds none before), two or
            # three columns at once, then those rows deleted, the short ones between kept.
            for step in (self.old_layout_rows, self.columns_added, self.planted_swept):
                step()
                self.transaction()
            return
        step = self.inner_head if self.planted == 'inner_head' else self.wide_rows
        for _ in range(self.plant.randint(3, 6)):
            step()
            if self.plant.random() < 0.5:
                self.transaction()
        if self.planted == 'wide_page':
            self.planted_swept()

    def old_layout_rows(self):
        """Rows written while the table has none of the added columns: about half with a
        payload of 2,000 to 8,300 bytes that runs onto overflow pages, the others short; each
        followed by a short row that stays, a quarter of a page, which keeps the cells that go
        apart (no freed cell joins the freeblock of another) and their leaves full enough."""
        low = max(2000, self.page_size + 1)
        self.con.execute('BEGIN')
        self.planted_rows = []
        for _ in range(self.plant.randint(8, 12)):
            self.insert(1, length=(low, 8300) if self.plant.random() < 0.5 else (40, 400))
            self.planted_rows.append(self.live[-1])
            self.insert(1, small=True, length=(self.page_size // 4,) * 2)
        self.con.execute('COMMIT')

    def columns_added(self):
        """Two or three columns added at once, as an update of the platform adds them."""
        self.con.execute('BEGIN')
        for _ in range(self.plant.randint(2, 3)):
            self.add_column()
        self.con.execute('COMMIT')

    def planted_swept(self):
        """The rows planted last deleted: on 64 KiB pages every third but the newest (a leaf
        holds two or three, and one left under a third full would give its cells to a
        sibling). A deleted row whose cell is neither the first of the content area nor next
        to another freed one takes a freeblock header over its head."""
        rows = [order for order in self.planted_rows if order in self.current]
        if self.planted == 'wide_page':
            rows = rows[:-1][self.plant.randint(0, 1)::3]
        self.con.execute('BEGIN')
        for order in rows:
            self.drop(order)
        self.con.execute('COMMIT')

    def inner_head(self):
        """A long row (a wide Tag and Group, a payload that stays on its page) and a short
        one after it, which keeps the long one's cell off the content area's start (freeing
        that moves the start instead of writing a freeblock). The long row deleted, two short
        rows inserted: SQLite takes each new cell from the end of the page's first freeblock
        that holds it, the second before the first. The first deleted too: its freeblock
        header and its cell's head lie inside the long record's Tag, Group or payload bytes,
        the second row keeping the two freeblocks apart. It all happens on a leaf SQLite has
        just laid out (no freeblock of its own), filled to about 40 %, so that no deletion
        leaves it under a third full, which would move its cells to a sibling; a row too
        large for what is left then starts the next leaf."""
        size = self.page_size - 35
        overhead = 90 if self.encoding == 'UTF-8' else 110  # of a short row's cell, about
        filler = (max(1, size // 10 - overhead),) * 2  # a tenth of the page
        self.con.execute('BEGIN')
        leaf = self.rightmost_leaf()
        for _ in range(40):
            self.insert(1, small=True, length=filler)
            if self.rightmost_leaf() != leaf:
                break
        self.insert(3, small=True, length=filler)
        self.insert(1, length=(self.plant.randint(size // 40, size // 10),) * 2,
                    tag=self.cut_text(self.words(30, 200), self.plant.randint(10, size // 10)),
                    group=self.cut_text(self.words(30, 200), self.plant.randint(10, size // 10)))
        long = self.live[-1]
        self.insert(1, small=True)
        self.con.execute('COMMIT')
        spare = self.layout_of(long)[1] - 2 * overhead - 10
        first = self.plant.randint(10, max(10, spare * 2 // 3))
        self.con.execute('BEGIN')
        self.drop(long)
        self.insert(1, small=True, length=(first, first))
        later = self.live[-1]
        self.insert(1, small=True, length=(max(5, spare - first) // 2,) * 2)
        self.con.execute('COMMIT')
        self.con.execute('BEGIN')
        self.drop(later)
        # A row the leaf has no room for: SQLite starts the next leaf with it and leaves this
        # one as it is, where the next rows would have taken its freeblocks.
        self.insert(1, small=True, length=(size * 4 // 5,) * 2)
        self.con.execute('COMMIT')

    def rightmost_leaf(self):
        """The page number of Notification's last leaf, where a new Order goes."""
        return self.con.con.execute(
            "SELECT pageno FROM dbstat WHERE name = 'Notification' AND pagetype = 'leaf' "
            'ORDER BY path DESC LIMIT 1').fetchone()[0]

    def cut_text(self, text, size):
        """text cut to at most size bytes in the database's encoding."""
        while len(text.encode(self.encoding)) > size:
            text = text[:-1]
        return text

    def wide_rows(self):
        """Every third row planted last deleted, the newest kept (their cells' heads, a
        3-byte payload length and a 3-byte rowid, under freeblock headers), then rows of 16
        KiB to 32 KiB payloads, local on 64 KiB pages, between short ones."""
        self.planted_swept()
        self.con.execute('BEGIN')
        first = len(self.live)
        for _ in range(self.plant.randint(4, 8)):
            if self.plant.random() < 0.7:
                self.insert(1, length=(1 << 14, 1 << 15))
            else:
                self.insert(1, small=True)
        self.planted_rows = self.live[first:]
        self.con.execute('COMMIT')

    def actions(self):
        weights = [10, 12, 12, 0.4] if self.churn else [10, 4, 4, 0.4]
        if self.planted == 'old_layout':
            weights[3] = 0  # the planted rows see the columns added
        for _ in range(self.rng.randint(1, 3)):
            self.rng.choices([self.insert, self.delete, self.update, self.add_column,
                              self.replace], weights=weights + [self.replace_weight])[0]()

    def transaction(self):
        self.con.execute('BEGIN')
        self.actions()
        self.con.execute('COMMIT')

    def open_transaction(self):
        """Writes left uncommitted while the files are copied: with the smallest page cache,
        their pages spill into the log as frames no commit follows."""
        self.con.execute('PRAGMA cache_size=1')
        self.con.execute('BEGIN')
        size = os.path.getsize(str(self.path) + '-wal')
        self.actions()
        for _ in range(20):
            if os.path.getsize(str(self.path) + '-wal') > size:
                break
            self.insert()

    def checkpoint(self):
        """In WAL mode a checkpoint; a rollback journal has none, and the file grows alone."""
        mode = self.rng.choice(CHECKPOINTS)
        if not self.journal:
            self.con.execute(f'PRAGMA wal_checkpoint({mode})').fetchone()
        pad_to_growth_step(self.path)

    def freeing(self):
        """A committed sweep of neighbours before the last transaction, so that its new
        leaves and overflow pages come off the freelist."""
        for _ in range(10):
            if self.con.execute('PRAGMA freelist_count').fetchone()[0] or len(self.live) < 2:
                return
            self.con.execute('BEGIN')
            start = self.rng.randrange(len(self.live) // 2)
            for order in self.live[start:start + self.rng.randint(8, 30)]:
                self.drop(order)
            self.con.execute('COMMIT')
            self.transaction()

    def journal_header(self):
        path = str(self.path) + '-journal'
        if not os.path.exists(path):
            return b''
        with open(path, 'rb') as f:
            return f.read(28)

    def open_journal_transaction(self):
        """Writes left uncommitted while the files are copied: with a small page cache the
        changed pages reach the database file once their old content is in the journal,
        which stays hot (its magic at the start)."""
        self.con.execute(f'PRAGMA cache_size={self.transaction_cache}')
        self.con.execute('BEGIN')
        before = self.path.read_bytes()
        self.transaction_start()
        self.actions()
        written = False
        for _ in range(400 if self.reused_free or self.grown_unwritten else 40):
            self.insert()
            if self.journal_header()[:8] != mf.JOURNAL_MAGIC:
                continue
            data = self.path.read_bytes()
            if data != before:
                written = True
                # Stopped at the first page the shapes look for: the pages touched on every
                # allocation (the freelist trunk) have spilled the least then.
                if self.spilled(before, data):
                    return
        # A shape's state on disk is what the run aims at, not a condition of it.
        mf.expect(written, f'{self.path}: the open transaction wrote nothing into the '
                           'database file')

    def transaction_start(self):
        """The interrupted transaction's first writes, as its shapes ask; whether it wrote."""
        wrote = False
        if self.txn_column and len(self.added) < len(ADDED_COLUMNS):
            # The schema on page 1 changes under the rows that fill the new column.
            self.add_column()
            self.insert(self.txn.randint(20, 30), filled=True)
            wrote = True
        if self.txn_spill:
            self.insert(self.txn.randint(3, 6), long=True)
            wrote = True
        return wrote

    def taken(self):
        """Whether the crashed transaction took what its shapes ask of the freelist and the
        file: pages off the freelist (reused_free), new pages past the page count it found
        (grown_unwritten)."""
        if self.reused_free:
            free = self.con.execute('PRAGMA freelist_count').fetchone()[0]
            if self.free_before - free < min(self.free_before, 10):
                return False
        if self.grown_unwritten:
            pages = self.con.execute('PRAGMA page_count').fetchone()[0]
            if pages < self.pages_before + 10:
                return False
        return True

    def spilled(self, before, data):
        """Whether the database file holds what the shapes ask the open transaction to
        leave in it: a cell of the transaction's rows on a page it took off the freelist
        (reused_free), on a page past the page count (grown_unwritten)."""
        size = self.page_size
        ours = re.compile(b'|'.join(re.escape(v.text.encode())
                                    for v in self.versions[self.first_uncommitted:] if v.text))
        if self.reused_free and not any(ours.search(data, (number - 1) * size, number * size)
                                        for number in freelist_leaves(before, size)):
            return False
        if self.grown_unwritten and not ours.search(data, self.pages_before * size):
            return False
        return True

    def crashed_transaction(self, keep):
        """A transaction whose commit wrote the database and synced the journal, then lost
        the journal's deletion: keep, a second name of the journal taken once the first
        write created it, still holds it after COMMIT deletes the journal's own name."""
        self.con.execute('BEGIN')
        if not self.transaction_start():
            self.insert()
        os.link(str(self.path) + '-journal', keep)
        self.actions()
        for _ in range(self.rng.randint(2, 6)):
            self.insert()
        for _ in range(400):
            if self.taken():
                break
            self.insert()
        self.con.execute('COMMIT')
        mf.expect(not os.path.exists(str(self.path) + '-journal'), 'the journal stayed')

    def freed_many(self):
        """A quarter to a half of the rows deleted in one commit, after a commit of 60 to 120
        rows where fewer are left: many pages go to the freelist for the interrupted
        transaction to take back."""
        if len(self.live) < 60:
            self.con.execute('BEGIN')
            self.insert(self.txn.randint(60, 120))
            self.con.execute('COMMIT')
        self.con.execute('BEGIN')
        for order in self.txn.sample(self.live, len(self.live) * self.txn.randint(25, 50) // 100):
            self.drop(order)
        self.con.execute('COMMIT')

    def persisted_commits(self):
        """20 to 60 commits, some large: each leaves its records in the persisted journal
        under a header the commit zeroes, and the records of a large one lie past the ends of
        the smaller ones after it."""
        for _ in range(self.txn.randint(20, 60)):
            self.con.execute('BEGIN')
            if self.txn.random() < 0.2:
                self.large_change()
            else:
                self.actions()
            self.con.execute('COMMIT')

    def large_change(self):
        """Many rows inserted, rewritten or deleted at once: many pages journaled."""
        kind = self.txn.choice(['insert', 'rewrite', 'delete'])
        if kind == 'insert' or len(self.live) < 20:
            self.insert(self.txn.randint(20, 60))
        elif kind == 'rewrite':
            for order in self.txn.sample(self.live, len(self.live) // 4):
                self.rewrite(order)
        else:
            start = self.txn.randrange(len(self.live) // 2)
            for order in self.live[start:start + self.txn.randint(10, 40)]:
                self.drop(order)

    def run(self):
        self.create()
        for at in range(self.rng.randint(40, 100) if self.churn else self.rng.randint(20, 60)):
            if self.rng.random() < 0.12:
                self.checkpoint()
            if at == self.vacuum_at:
                self.con.execute('VACUUM')
            for step in self.scheduled.get(at, []):
                step()
            self.transaction()
        if self.planted:
            self.planted_shapes()
        # What the log holds at the end: at least one insert after the last checkpoint.
        self.con.execute('BEGIN')
        self.insert()
        self.con.execute('COMMIT')
        for _ in range(self.rng.randint(0, 6)):
            self.transaction()
        if self.journal:
            if self.persist_many:
                self.persisted_commits()
            if self.reused_free:
                self.freed_many()
            self.freeing()
            pad_to_growth_step(self.path)
            self.free_before = self.con.execute('PRAGMA freelist_count').fetchone()[0]
            self.pages_before = self.con.execute('PRAGMA page_count').fetchone()[0]
        for index in self.current.values():
            self.versions[index].live = True
        if self.interrupted:
            first = self.first_uncommitted = len(self.versions)
            if self.crash:
                self.crashed_transaction(self.kept_journal())
            elif self.journal:
                self.open_journal_transaction()
            else:
                self.open_transaction()
            for version in self.versions[first:]:
                version.uncommitted = True

    def kept_journal(self):
        return self.path.parent / 'kept-journal'

    def companions(self):
        """Where each companion of the copy is taken from: name suffix -> path."""
        if not self.journal:
            return {'-wal': str(self.path) + '-wal'}
        return {'-journal': self.kept_journal() if self.crash else str(self.path) + '-journal'}


def generate(out_folder, seed, name='wpndatabase.db', versions=None, journal=None,
             crash=False, shapes=SHAPES):
    """Writes out_folder/name and its -wal for seed; returns the database's path. versions, a
    list, takes every Version the run wrote, in the order written. journal, 'DELETE',
    'TRUNCATE' or 'PERSIST': a database in that rollback mode and its hot -journal instead,
    copied while the last transaction is open, or, with crash (DELETE only), after a commit
    that lost the journal's deletion (a PERSIST run of many commits may end on a commit, its
    journal closed). The library rolls the copy back to the committed
    rows (checked here). shapes: the habits of record shapes a seed may take (SHAPES)."""
    out_folder = pathlib.Path(out_folder)
    out_folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix='velk-platform-') as work:
        writer = Writer(pathlib.Path(work) / 'wpndatabase.db', seed, journal, crash, shapes)
        writer.run()
        # Copied while the writer is open: closing it would checkpoint the log and delete
        # it, or roll the open transaction back.
        shutil.copyfile(writer.path, out_folder / name)
        for suffix, source in writer.companions().items():
            shutil.copyfile(source, out_folder / (name + suffix))
        writer.con.close()
    if journal:
        check_rollback(out_folder / name, writer.versions, writer.interrupted)
    if versions is not None:
        versions.extend(writer.versions)
    return out_folder / name


def freelist_leaves(data, page_size):
    """The leaf pages of the freelist the database file's header starts."""
    trunk, seen, leaves = int.from_bytes(data[32:36], 'big'), set(), []
    while 0 < trunk and trunk not in seen and trunk * page_size <= len(data):
        seen.add(trunk)
        base = (trunk - 1) * page_size
        count = min(int.from_bytes(data[base + 4:base + 8], 'big'), page_size // 4 - 2)
        leaves += [int.from_bytes(data[base + 8 + 4 * i:base + 12 + 4 * i], 'big')
                   for i in range(count)]
        trunk = int.from_bytes(data[base:base + 4], 'big')
    return leaves


def check_rollback(db, versions, hot=True):
    """The journal beside db is hot (or, not hot, closed by the last commit: its header
    zeroed), and the library rolls the copy back to the rows whose versions are live."""
    journal = pathlib.Path(str(db) + '-journal')
    header = journal.read_bytes()[:28]
    mf.expect(header[:8] == mf.JOURNAL_MAGIC if hot else not any(header),
              f'{journal}: {"not" if hot else "still"} hot')
    with tempfile.TemporaryDirectory() as scratch:
        con = mf.open_copy([db, journal], pathlib.Path(scratch))
        rows = sorted(con.execute('SELECT [Order], substr(Payload, 1, ?) FROM Notification',
                                  (MARK_LENGTH,)).fetchall())
        con.close()
    marks = [(order, text if isinstance(text, str) or text is None else text.decode())
             for order, text in rows]
    want = sorted((v.order, v.text) for v in versions if v.live)
    got = [(order, text if text and text.startswith('#v') else None) for order, text in marks]
    mf.expect(got == want, f'{db}: rolled back, {len(got)} rows, not the {len(want)} committed')


def check(db):
    """What the platform's files show: a log beside, the file a multiple of 1 MiB above the
    header's page count, and a database the library reads."""
    data = db.read_bytes()
    page_size = int.from_bytes(data[16:18], 'big')
    page_size = 65536 if page_size == 1 else page_size
    pages = int.from_bytes(data[28:32], 'big')
    journal = pathlib.Path(str(db) + '-journal')
    # The last transaction of a rollback database may have grown the file past its step.
    mf.expect(len(data) % GROWTH_STEP == 0 or journal.exists(),
              f'{db}: {len(data)} bytes, no multiple of 1 MiB')
    mf.expect(pages * page_size <= len(data), f'{db}: {pages} pages past the file')
    if journal.exists():
        # Hot, or persisted with its header zeroed by the last commit.
        header = journal.read_bytes()[:28]
        mf.expect(header[:8] == mf.JOURNAL_MAGIC or not any(header),
                  f'{db}: the journal is neither hot nor closed')
        companion = journal
    else:
        mf.expect(os.path.getsize(str(db) + '-wal') > 32, f'{db}: no frame in the log')
        companion = pathlib.Path(str(db) + '-wal')
    with tempfile.TemporaryDirectory() as scratch:
        con = mf.open_copy([db, companion], pathlib.Path(scratch))
        mf.expect(con.execute('PRAGMA integrity_check').fetchone()[0] == 'ok',
                  f'{db}: integrity check failed')
        count = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
        con.close()
    return page_size, count


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[3:] and sys.argv[3] not in ROLLBACK_RUNS:
        sys.exit('usage: generate_platform.py SEED OUT_FOLDER [DELETE|TRUNCATE|PERSIST|CRASH]')
    versions = []
    journal, crash = ROLLBACK_RUNS[sys.argv[3]] if sys.argv[3:] else (None, False)
    db = generate(sys.argv[2], int(sys.argv[1]), versions=versions, journal=journal,
                  crash=crash)
    page_size, count = check(db)
    companion = '-journal' if journal else '-wal'
    print(f'SQLite {sqlite3.sqlite_version}: {db} page size {page_size}, '
          f'{count} notifications, {os.path.getsize(str(db) + companion)} bytes of {companion}, '
          f'{sum(v.text is not None for v in versions)} versions named, '
          f'{sum(v.uncommitted and v.text is not None for v in versions)} uncommitted')


if __name__ == '__main__':
    main()
