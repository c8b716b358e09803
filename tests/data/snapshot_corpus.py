#!/usr/bin/env python3
"""The corpus of the snapshot of recovered rows (tests/e2e/snapshot_e2e.py), from fixed seeds.

    python3 tests/data/snapshot_corpus.py OUT_FOLDER [--every N]

build(out, every) writes the corpus into out, one folder per input, and returns the inputs,
(name, chunks): velk reads out/name/wpndatabase.db, where there is one, with the companion
beside it, and each file of chunks (out/name/chunk.bin, or a main file or companion no
other input holds) under -parse_chunk; and the versions each history wrote (text ->
Version, a generate_platform.Version that also holds the ActivityId, the DataVersion and
the cells joined from the history's handler and channel rows for its HandlerId). Each
history writes handlers 1 to 6 with ModifiedTimes of its own and push channels of two or
three of them, of its own times and Uris; its rows (but family e's) take an ActivityId (a
GUID, or zeros) and a DataVersion, which an update raises. Nine families:

- a: histories the library writes, in UTF-8, UTF-16le and UTF-16be, on 512, 1,024, 4,096 and
  65,536-byte pages; in WAL mode (a checkpoint halfway, the rest left in the log) and in
  rollback mode (the history's first part in WAL mode, then DELETE mode, and a last commit
  that lost its journal's deletion: the -journal beside is hot). Inserts, deletes, updates
  that shrink or grow a row by 1 to 40 bytes, the newest row deleted and its space taken by
  an insert that is updated or deleted, columns added (ALTER TABLE ADD COLUMN).
- b: each rollback history with companions: its journal cut at record boundaries, no
  companion, a log of only its WAL period's header, that log zeroed, the stale log of its
  WAL period and one holding a settings-only commit, the journal and the log of the same
  history on another page size.
- c: copies with a header field of the file, the journal or the log changed: page size,
  text encoding, record count, page numbers.
- d: windows of 512 to 65,536 bytes of the main file and of the companion, cut at and off
  page bounds.
- e: record shapes, each a main file alone (the library's log checkpointed), read in every
  mode, with 4 KiB windows cut at page bounds of its 1 KiB-page files and 64 KiB ones of its
  64 KiB-page files, over pages that hold a version's text. The library writes: the newest
  row deleted, a short row taking its tail, deleted (a small freed cell inside a deleted
  record's bytes, long Tags and Groups); rows shortened by 1, 2, 3 and 10 bytes, with payload
  lengths of one and two bytes; a table that gained one or three columns after its rows were
  written, rows deleted after that, on 1 KiB pages, and the same with auto_vacuum FULL and
  secure_delete on for part of the deletes. Deleted records placed in the gap of the
  table's root leaf: a small freed cell (6 to 17 bytes of payload, under a freeblock header)
  at byte K of each one's body, K swept; a freed cell's old head right after a whole Tag, or
  under a freeblock header after a cut Tag.
- f: the main file of each history of seed 1 (and of a 16 KiB-page WAL and rollback one)
  beside another history's journal and, apart, its log, each of another page size AND
  another text encoding: the journal of the next encoding and next page size, the log of the
  next encoding and the second next page size (UTF-16le 512 beside a UTF-16be 1 KiB journal,
  UTF-8 beside UTF-16le, a 4 KiB file beside a 512-byte log, a 16 KiB file beside a 4 KiB
  log), read in every mode but -parse_chunk.
- g: long rowids (Orders from 2^32, 2^40, 2^48 and 2^55: 5- to 8-byte varints) on 512, 1,024
  and 2,048-byte pages, under auto_vacuum FULL and INCREMENTAL, a column added after the rows
  were written, updated and deleted; the main file alone.
- h: a log restarted after checkpoints: four runs of writes, each shorter than the one
  before, a PASSIVE checkpoint between them, so each run's first write restarts the log
  under new salts and the older runs' frames stay past its end under their old ones.
- i: a hot journal left after the cache spilled: a transaction larger than a page cache of
  two pages, copied while open, the main file holding its spilled new pages and the journal
  (of several segments) the old ones.

Every version of a notification row begins its payload with a text of its own (#v000123#,
generate_platform.MARK) and is kept with its values. SQLite draws a log's salts and a
journal's nonce at random: both are rewritten to values drawn from the seed, their checksums
recomputed (a restarted log's runs each under salts of their own, salt-1 raised by one from
run to run), so two builds of the corpus are byte for byte the same. Input names stay: a
family adds its inputs after the others', so every Nth input of the older families stays.
"""

import concurrent.futures
import dataclasses
import datetime
import os
import pathlib
import random
import re
import shutil
import string
import struct
import sys

import fixtures_alignment as fa  # records and cells as SQLite stores them
import fixtures_hotjournal as fh  # a journal of several segments under a fixed nonce
import generate_platform as gp
import make_fixtures as mf

ENCODINGS = {'u8': 'UTF-8', 'u16le': 'UTF-16le', 'u16be': 'UTF-16be'}
PAGE_SIZES = [512, 1024, 4096, 65536]
SEEDS = range(1, 3)  # histories of each encoding, page size and journal kind
WAL_FILE, JOURNAL_FILE = 'wpndatabase.db-wal', 'wpndatabase.db-journal'
MAIN = 'wpndatabase.db'
CHUNK = 'chunk.bin'
TOKEN = string.ascii_uppercase + string.ascii_lowercase + string.digits  # a channel Uri's token


def as_bytes(value):
    return value.encode() if isinstance(value, str) else value or b''


def case_name(kind, encoding, page_size, seed):
    return f'{kind}.{encoding}.{page_size}.s{seed}'


@dataclasses.dataclass
class Version(gp.Version):
    """A version with the values the snapshot holds beside the generator's: its ActivityId
    (16 bytes as stored), its DataVersion, and joined, the cells its report row takes from the
    history's handler and channel rows for its HandlerId (caption -> value as velk shows it,
    times in milliseconds since 1601, None for no time)."""
    activity: bytes = bytes(16)
    data_version: int = 0
    joined: dict = None


def guid_text(stored):
    """A 16-byte ActivityId as velk shows it: the Windows layout as a GUID, '' for zeros."""
    if not any(stored):
        return ''
    b = stored
    return '-'.join([b[3::-1].hex(), b[5:3:-1].hex(), b[7:5:-1].hex(), b[8:10].hex(),
                     b[10:].hex()])


def source_of(primary):
    """The app's name velk shows for a handler's PrimaryId: before the '_' that precedes
    '!', or (no '!') before the last '_'; an id with neither whole."""
    head = primary.split('!', 1)[0]
    return head.rsplit('_', 1)[0] if '_' in head else head


def time_ms(text):
    """Milliseconds since 1601 of a stored 'YYYY-MM-DD HH:MM:SS'."""
    moment = datetime.datetime.strptime(text, '%Y-%m-%d %H:%M:%S')
    return (moment - datetime.datetime(1601, 1, 1)) // datetime.timedelta(milliseconds=1)


def time_stored(ms):
    return (datetime.datetime(1601, 1, 1) + datetime.timedelta(milliseconds=ms)).strftime(
        '%Y-%m-%d %H:%M:%S')


# ---- A history -------------------------------------------------------------------------------

class History:
    """One seeded run of writes. kind 'wal': WAL mode, its log uncheckpointed; 'rb': a WAL
    period, then DELETE mode ending in a commit whose journal stays hot."""

    VARIED = True  # ActivityIds and DataVersions drawn; a history of family e keeps them 0

    def __init__(self, folder, kind, encoding, page_size, seed, first, auto_vacuum='NONE',
                 first_order=1):
        self.rng = random.Random(f'snapshot {kind} {encoding} {page_size} {seed}')
        # Values drawn from a stream of their own: the operations stay those of the rng.
        self.extra = random.Random(f'snapshot values {kind} {encoding} {page_size} {seed}')
        self.folder, self.kind, self.page_size = pathlib.Path(folder), kind, page_size
        self.path = self.folder / MAIN
        self.versions = {}
        self.rows = {}  # Order -> its current Version
        self.next_order, self.next_id, self.added = first_order, 5000 + 97 * seed, 0
        self.count = first  # texts unique in the corpus: another history's journal may lie beside
        self.con = mf.connect(self.path)
        self.con.execute(f'PRAGMA encoding="{ENCODINGS[encoding]}"')
        self.con.execute(f'PRAGMA page_size={page_size}')
        self.con.execute(f'PRAGMA auto_vacuum={auto_vacuum}')
        self.con.execute('PRAGMA journal_mode=WAL')
        self.con.execute('PRAGMA wal_autocheckpoint=0')
        self.con.execute('PRAGMA synchronous=FULL')
        self.con.execute('BEGIN')
        for _, _, sql in mf.SCHEMA:
            self.con.execute(sql)
        self.joined = self.handlers_and_channels()
        mf.insert_settings(self.con, [1, 2, 3])
        mf.insert_metadata(self.con, 1)
        self.con.execute('COMMIT')

    def handlers_and_channels(self):
        """Handlers 1 to 6, each history's own ModifiedTimes, and push channels of two or
        three of them, each history's own: HandlerId -> the cells velk joins to a row of
        that HandlerId (a row joined to another history's handler or channel differs)."""
        joined = {}
        owners = sorted(self.extra.sample(range(1, 7), self.extra.randint(2, 3)))
        for rid, primary, wns, kind, wnf, created in mf.HANDLERS[:6]:
            modified = created if self.extra.random() < 0.4 else time_stored(
                time_ms(created) + self.extra.randrange(1, 20 * 86400) * 1000)
            self.con.execute(
                'INSERT INTO NotificationHandler (RecordId, PrimaryId, WNSId, HandlerType, '
                'WNFEventName, SystemDataPropertySet, CreatedTime, ModifiedTime, ParentId, '
                'ContainerSid) VALUES (?, ?, ?, ?, ?, NULL, ?, ?, NULL, NULL)',
                (rid, primary, wns, kind, wnf, created, modified))
            cells = {'Source of Notification': source_of(primary),
                     'Handler CreatedTime': time_ms(created),
                     'Handler ModifiedTime': time_ms(modified),
                     'Channel CreatedTime': None, 'Channel ExpiryTime': None, 'Channel Uri': ''}
            if rid in owners:
                channel = '%032x' % self.extra.getrandbits(128)
                uri = 'https://db5p.notify.windows.com/w/?token=' + ''.join(
                    self.extra.choice(TOKEN) for _ in range(self.extra.randint(24, 60)))
                made = gp.BASE_TIME - self.extra.randrange(30, 50) * mf.DAY + \
                    self.extra.randrange(mf.DAY)
                mf.insert_channels(self.con, [(channel, rid, uri, made)])
                cells.update({'Channel CreatedTime': made // 10000,
                              'Channel ExpiryTime': (made + 30 * mf.DAY) // 10000,
                              'Channel Uri': uri})
            joined[rid] = cells
        return joined

    # The values of a version.
    def body(self, size):
        words = []
        while sum(len(w) + 1 for w in words) < size:
            words.append(self.rng.choice(gp.WORDS))
        return ' '.join(words).encode()[:size]

    def version(self, order, size, old=None):
        self.count += 1
        text = gp.MARK % self.count
        body = text.encode() + b'<toast>' + self.body(max(0, size - 16))
        as_text = self.rng.random() < 0.25
        payload = body.decode('utf-8', 'ignore') if as_text else body
        if old:
            values = dict(id=old.id, handler_id=old.handler_id, type=old.type, tag=old.tag,
                          group=old.group, expiry=old.expiry, arrival=old.arrival,
                          activity=old.activity, data_version=old.data_version)
        else:
            self.next_id += self.rng.randint(1, 40)
            arrival = gp.BASE_TIME + self.count * mf.MINUTE + self.rng.randrange(mf.SECOND)
            values = dict(id=self.next_id, handler_id=self.rng.randint(1, 6),
                          type=self.rng.choice(gp.TYPES[:5]),
                          tag=self.rng.choice(['', 'chat-' + self.rng.choice(gp.WORDS)]),
                          group=self.rng.choice(['', 'Inbox', 'Messages', 'Grüße']),
                          expiry=arrival + 3 * mf.DAY, arrival=arrival)
            if self.VARIED:
                values['activity'] = bytes(16) if self.extra.random() < 0.4 else \
                    self.extra.getrandbits(128).to_bytes(16, 'big')
                values['data_version'] = self.extra.choice([0, 0, 1, 2, 5, 300, 70000])
        version = Version(text=text, order=order, payload=payload,
                          joined=self.joined[values['handler_id']], **values)
        self.versions[text] = version
        self.rows[order] = version
        return version

    def size(self):
        draw = self.rng.random()
        return self.rng.randint(40, 200) if draw < 0.7 else \
            self.rng.randint(200, 1500) if draw < 0.93 else self.rng.randint(1500, 6000)

    # Operations, each in a transaction of its own unless inside one.
    def insert(self, size=None):
        order = self.next_order
        self.next_order += 1
        v = self.version(order, size or self.size())
        extra = [self.rng.randint(0, 9) for _ in range(self.added)]
        columns = ', '.join(gp.INSERT_COLUMNS + [c.split()[0] for c in
                                                 gp.ADDED_COLUMNS[:self.added]])
        values = [order, v.id, v.handler_id, v.activity, v.type, v.payload, v.tag, v.group,
                  v.expiry, v.arrival, v.data_version, 'Xml', mf.BOOT_ID, 0] + extra
        self.con.execute(f'INSERT INTO Notification ({columns}) VALUES '
                         f'({", ".join("?" * len(values))})', values)
        return order

    def delete(self, order):
        self.con.execute('DELETE FROM Notification WHERE [Order]=?', (order,))
        del self.rows[order]

    def update(self, order):
        """The payload rewritten under a new text, shorter or longer by 1 to 40 bytes."""
        old = self.rows[order]
        delta = self.rng.randint(1, 40) * self.rng.choice([-1, 1])
        v = self.version(order, max(20, len(as_bytes(old.payload)) + delta), old)
        if self.VARIED:  # as the platform raises it on each rewrite
            v.data_version += 1
        self.con.execute('UPDATE Notification SET Payload=?, DataVersion=? WHERE [Order]=?',
                         (v.payload, v.data_version, order))

    def add_column(self):
        if self.added < len(gp.ADDED_COLUMNS):
            self.con.execute(f'ALTER TABLE Notification ADD COLUMN {gp.ADDED_COLUMNS[self.added]}')
            self.added += 1

    def step(self):
        draw = self.rng.random()
        self.con.execute('BEGIN')
        if draw < 0.35 or len(self.rows) < 3:
            for _ in range(self.rng.randint(1, 4)):
                self.insert()
        elif draw < 0.55:
            self.delete(self.rng.choice(sorted(self.rows)))
        elif draw < 0.8:
            self.update(self.rng.choice(sorted(self.rows)))
        elif draw < 0.92:
            # The newest row goes, an insert takes its space, and is updated or deleted.
            newest = max(self.rows)
            size = len(as_bytes(self.rows[newest].payload))
            self.delete(newest)
            self.con.execute('COMMIT')
            self.con.execute('BEGIN')
            order = self.insert(max(20, size - self.rng.randint(0, 30)))
            self.con.execute('COMMIT')
            self.con.execute('BEGIN')
            self.update(order) if self.rng.random() < 0.5 else self.delete(order)
        else:
            self.add_column()
        self.con.execute('COMMIT')

    def steps(self, low, high):
        for _ in range(self.rng.randint(low, high)):
            self.step()

    def settings_commit(self):
        self.con.execute('BEGIN')
        self.con.execute('UPDATE HandlerSettings SET Value=1-Value WHERE HandlerId=?',
                         (self.rng.randint(1, 3),))
        self.con.execute("UPDATE Metadata SET Value=Value+1 WHERE Key='CurrentNotificationId'")
        self.con.execute('COMMIT')

    def run(self):
        """Writes the history; the companions it leaves: name -> bytes."""
        extra = {}
        self.con.execute('BEGIN')
        for _ in range(self.rng.randint(4, 9)):
            self.insert()
        self.con.execute('COMMIT')
        self.steps(3, 8)
        self.con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
        if self.kind == 'wal':
            self.steps(4, 10)
            for v in self.rows.values():
                v.live = True
            return {WAL_FILE: (self.folder / WAL_FILE).read_bytes()}
        self.settings_commit()
        extra['settings.wal'] = (self.folder / WAL_FILE).read_bytes()
        self.steps(2, 5)
        extra['stale.wal'] = (self.folder / WAL_FILE).read_bytes()
        mf.expect(self.con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
                  f'{self.path}: no rollback mode')
        self.steps(3, 8)
        for v in self.rows.values():
            v.live = True
        # A commit that lost its journal's deletion: a second name keeps the journal.
        first = len(self.versions)
        self.con.execute('BEGIN')
        self.update(self.rng.choice(sorted(self.rows)))
        os.link(self.folder / JOURNAL_FILE, self.folder / 'kept-journal')
        for _ in range(self.rng.randint(1, 3)):
            self.insert()
        if len(self.rows) > 3:
            self.delete(self.rng.choice(sorted(self.rows)))
        self.con.execute('COMMIT')
        for v in list(self.versions.values())[first:]:
            v.uncommitted = True
        extra[JOURNAL_FILE] = (self.folder / 'kept-journal').read_bytes()
        return extra


def take(versions, held):
    """held's versions into versions: a text names one version in the whole corpus."""
    mf.expect(not versions.keys() & held.keys(), 'two histories wrote the same version text')
    versions.update(held)


# ---- Fixed salts and nonces ------------------------------------------------------------------

def fixed_log(wal, seed_text):
    """The log with salts drawn from seed_text and every frame's checksum recomputed."""
    if len(wal) < 32:
        return wal
    rng = random.Random(f'salts {seed_text}')
    data = bytearray(wal)
    struct.pack_into('>II', data, 16, rng.getrandbits(32), rng.getrandbits(32))
    return rechained(data)


def rechained(data):
    """A log's header and frame checksums recomputed over its salts and frames (with the
    salts of the header), so each frame is as SQLite would have written it."""
    data = bytearray(data)
    page_size = struct.unpack_from('>I', data, 8)[0] or 65536
    s = mf.wal_checksum(data, bytes(data[:24]))
    struct.pack_into('>II', data, 24, *s)
    at = 32
    while at + 24 + page_size <= len(data) and 512 <= page_size <= 65536:
        data[at + 8:at + 16] = data[16:24]
        s = mf.wal_checksum(data, bytes(data[at:at + 8]), *s)
        s = mf.wal_checksum(data, bytes(data[at + 24:at + 24 + page_size]), *s)
        struct.pack_into('>II', data, at + 16, *s)
        at += 24 + page_size
    return bytes(data)


def journal_records(journal):
    """The offsets of the records of a journal's first segment, and its page size."""
    count, _, _, sector, page_size = struct.unpack_from('>IIIII', journal, 8)
    at, records = sector, []
    while at + page_size + 8 <= len(journal) and len(records) < count:
        records.append(at)
        at += page_size + 8
    return records, page_size


def fixed_journal(journal, seed_text):
    """The journal with a nonce drawn from seed_text and its records' checksums recomputed:
    the nonce plus every 200th byte of the page image, from its end."""
    if len(journal) < 28:
        return journal
    data = bytearray(journal)
    nonce = random.Random(f'nonce {seed_text}').getrandbits(32)
    struct.pack_into('>I', data, 12, nonce)
    records, page_size = journal_records(data)
    for at in records:
        page = data[at + 4:at + 4 + page_size]
        total = nonce + sum(page[i] for i in range(page_size - 200, 0, -200))
        struct.pack_into('>I', data, at + 4 + page_size, total & 0xFFFFFFFF)
    return bytes(data)


# ---- The corpus ------------------------------------------------------------------------------

def write(out, name, files):
    folder = out / name
    folder.mkdir(parents=True)
    for file, data in files.items():
        (folder / file).write_bytes(data)
    return name


def history(scratch, name, first):
    """A history's files (main file and companions, fixed) and its versions, numbered from
    first."""
    kind, encoding, page_size, seed = name.split('.')
    folder = scratch / name
    folder.mkdir(parents=True)
    writer = History(folder, kind, encoding, int(page_size), int(seed[1:]), first)
    extra = writer.run()
    files = {MAIN: writer.path.read_bytes()}  # copied while the writer holds the log open
    writer.con.close()
    for file, data in extra.items():
        files[file] = fixed_journal(data, name) if file == JOURNAL_FILE else \
            fixed_log(data, f'{name} {file}')
    shutil.rmtree(folder)
    check(scratch / (name + '.check'), files, writer.versions)
    return files, writer.versions


def check(folder, files, versions):
    """The library reads the live versions from the main file and its companion (a log or
    a journal whose salts, nonce and checksums were rewritten must still hold)."""
    companion = [f for f in (JOURNAL_FILE, WAL_FILE) if f in files][:1]  # a journal first
    for file in [MAIN] + companion:
        folder.mkdir(parents=True, exist_ok=True)
        (folder / file).write_bytes(files[file])
    con = mf.open_copy([folder / f for f in [MAIN] + companion], folder / 'copy')
    rows = sorted((order, text if isinstance(text, str) else text.decode())
                  for order, text in con.execute('SELECT [Order], substr(Payload, 1, 9) '
                                                 'FROM Notification'))
    con.close()
    shutil.rmtree(folder)
    want = sorted((v.order, v.text) for v in versions.values() if v.live)
    mf.expect(rows == want, f'{folder.name}: the library reads {len(rows)} rows, not the '
                            f'{len(want)} live versions')


def damaged(files, rng):
    """Copies with a header field changed: name -> files. A log's frame keeps a checksum
    that holds over its changed page number, as a writer would have left it."""
    companion = JOURNAL_FILE if JOURNAL_FILE in files else WAL_FILE
    main, data = files[MAIN], files[companion]
    page_size = struct.unpack_from('>H', main, 16)[0]
    other = rng.choice([s for s in (512, 1024, 4096, 8192, 65536) if s != page_size]) % 65536
    edits = {  # name -> (file, offset, bytes)
        'db-pagesize': (MAIN, 16, struct.pack('>H', other or 1)),
        'db-pagesize-bad': (MAIN, 16, struct.pack('>H', rng.choice([0, 3, 1000]))),
        'db-encoding': (MAIN, 56, struct.pack('>I', struct.unpack_from('>I', main, 56)[0] % 3 + 1)),
        'db-encoding-bad': (MAIN, 56, struct.pack('>I', rng.choice([0, 4, 255]))),
    }
    # Each field of the main file takes a valid other value; one of them an invalid one too.
    del edits['db-pagesize-bad' if rng.random() < 0.5 else 'db-encoding-bad']
    number = struct.pack('>I', rng.choice([0, 1, 70000]))
    if companion == JOURNAL_FILE:
        records, _ = journal_records(data)
        edits['j-pagesize'] = (companion, 24, struct.pack('>I', rng.choice([512, 2048, 3000])))
        edits['j-count'] = (companion, 8, struct.pack(
            '>I', rng.choice([0, len(records) + 3, 0xFFFFFFFF])))
        edits['j-pageno'] = (companion, rng.choice(records), number)
    else:
        edits['w-pagesize'] = (companion, 8, struct.pack('>I', rng.choice([1024, 2048, 3000])))
        frame = 24 + struct.unpack_from('>I', data, 8)[0]
        edits['w-pageno'] = (companion, 32 + rng.randrange((len(data) - 32) // frame) * frame,
                             number)
    out = {}
    for name, (file, at, value) in edits.items():
        changed = files[file][:at] + value + files[file][at + len(value):]
        out[name] = {**files, file: rechained(changed) if name == 'w-pageno' else changed}
    return out


def windows(files, page_size, rng):
    """Windows of the main file and of the companion: name -> bytes."""
    out = {}
    for file, data in files.items():
        short = 'db' if file == MAIN else file.rsplit('-', 1)[1]
        for _ in range(4 if file == MAIN else 2):
            size = rng.choice([512, 1024, 3000, 4096, 16384, 65536])
            pages = max(1, len(data) // page_size)
            at = rng.randrange(pages) * page_size + rng.choice([0, 0, rng.randrange(1, 512)])
            at = min(at, max(0, len(data) - 512))
            window = data[at:at + size]
            if len(window) >= 256:
                out[f'{short}-{size}@{at}'] = window
    return out

# ---- Family e: record shapes ----------------------------------------------------------------

LONG_GROUP, LONG_TAG = 'groupalpha0123456789', 'tagbeta0123456789'
PLACED = 32  # deleted records placed in one leaf's gap, at most
# name -> (encodings, page sizes, seeds) of the shapes of family e; each input one file.
SHAPES = {
    'tail': (ENCODINGS, PAGE_SIZES, range(1, 4)),
    'shrink': (ENCODINGS, [1024, 4096], range(1, 3)),
    'added': (ENCODINGS, [1024], range(1, 3)),
    'vacuum': (ENCODINGS, [1024], range(1, 3)),
    'freed': (ENCODINGS, [1024, 65536], range(1, 3)),
    'head': (ENCODINGS, [1024, 4096], range(1, 2)),
    'inhead': (ENCODINGS, [2048, 65536], range(1, 2)),
    'intime': (ENCODINGS, [1024], range(1, 3)),
}


class Shapes(History):
    """A file the library writes in one of family e's shapes; then closed, its log
    checkpointed, so the main file alone holds it."""

    VARIED = False  # the records keep the sizes the shapes were laid out for

    def __init__(self, folder, name, first):
        shape, encoding, page_size, seed = name.split('.')
        super().__init__(folder, f'e {shape}', encoding, int(page_size), int(seed[1:]), first,
                         'FULL' if shape == 'vacuum' else 'NONE')
        self.shape, self.encoding, self.seed = shape, ENCODINGS[encoding], int(seed[1:])
        self.page_size = int(page_size)

    def put(self, size, tag='', group=''):
        """Inserts a row whose payload is a BLOB of size bytes."""
        order = self.next_order
        self.next_order += 1
        v = self.version(order, size)
        # A payload drawn as text lost the bytes of a character its cut split: filled up.
        v.payload = as_bytes(v.payload)
        v.payload = (v.payload + self.body(size - len(v.payload)))[:size]
        v.tag, v.group = tag, group
        extra = list(range(1, self.added + 1))
        columns = gp.INSERT_COLUMNS + [c.split()[0] for c in gp.ADDED_COLUMNS[:self.added]]
        values = [order, v.id, v.handler_id, mf.ZERO_GUID, v.type, v.payload, v.tag, v.group,
                  v.expiry, v.arrival, 0, 'Xml', mf.BOOT_ID, 0] + extra
        self.con.execute(f'INSERT INTO Notification ({", ".join(columns)})'
                         f' VALUES ({", ".join("?" * len(values))})', values)
        return order

    def shrink(self, order, by):
        """The row's payload rewritten under a new text, by bytes shorter."""
        old = self.rows[order]
        v = self.version(order, len(old.payload) - by, old)
        v.payload = (as_bytes(v.payload) + self.body(len(old.payload)))[:len(old.payload) - by]
        self.con.execute('UPDATE Notification SET Payload=? WHERE [Order]=?', (v.payload, order))

    def run(self):
        getattr(self, 'run_' + self.shape)()
        self.con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
        self.con.execute('PRAGMA journal_mode=DELETE').fetchone()
        return {}

    def run_tail(self):
        """The newest row deleted, a short row taking its tail, deleted: a small freed cell
        inside a deleted record's bytes; on seeds 1 and 2 a row of few columns, whose cell
        ends inside the deleted record's Group, on seed 3 a whole row."""
        for at in range(4):
            self.put(self.rng.randint(30, 90), LONG_TAG if at % 2 else '', LONG_GROUP)
        self.delete(max(self.rows))
        if self.seed < 3:
            self.con.execute('INSERT INTO Notification ([Order], Id, Type, Payload, PayloadType) '
                             "VALUES (?, ?, 'raw', ?, 'Xml')",
                             (self.next_order, 90000 + self.seed, bytes(4 * self.seed - 3)))
            self.con.execute('DELETE FROM Notification WHERE [Order]=?', (self.next_order,))
            return
        self.put(20)
        self.delete(max(self.rows))

    def run_shrink(self):
        """Rows shortened by 1, 2, 3 and 10 bytes, one payload length of 1 byte (seed 1) or
        of 2 bytes (seed 2); the newest one moving within its old cell's bytes."""
        low, high = (20, 28) if self.seed == 1 else (150, 220)
        for at in range(7):
            self.put(self.rng.randint(low, high), 'chat-' + str(at), 'Messages')
        orders = sorted(self.rows)
        for order, by in zip(orders[1:5], (1, 2, 3, 10)):
            self.shrink(order, by)
        self.shrink(orders[-1], 10 if self.page_size == 1024 else self.seed)

    def run_added(self):
        """Rows written, columns added (1 on seed 1, 3 on seed 2), rows deleted after."""
        for at in range(8):
            self.put(self.rng.randint(30, 160), 'tg%02dé' % at, LONG_GROUP if at % 3 else '')
        for _ in range(1 if self.seed == 1 else 3):
            self.add_column()
        for at in range(3):
            self.put(self.rng.randint(30, 160), 'new%d' % at, 'Inbox')
        for order in sorted(self.rows)[1::2]:
            self.delete(order)

    def run_vacuum(self):
        """auto_vacuum FULL, three columns added, part of the deletes with secure_delete."""
        for at in range(12):
            self.put(self.rng.randint(40, 400), 'tg%02dé' % at,
                     LONG_GROUP if at % 2 else 'Grüße')
        for _ in range(3):
            self.add_column()
        for at in range(4):
            self.put(self.rng.randint(40, 400), 'new%d' % at, 'Inbox')
        orders = sorted(self.rows)
        for order in orders[1:6]:
            self.delete(order)
        self.con.execute('PRAGMA secure_delete=ON')
        for order in orders[7:12:2]:
            self.delete(order)
        self.con.execute('PRAGMA secure_delete=OFF')

    def run_freed(self):
        self.put(40, 'chat', 'Inbox')

    run_head = run_freed
    run_inhead = run_freed
    run_intime = run_freed


def cell(rowid, values, encoding):
    """A table leaf cell: (cell bytes, offset of its record's body, offsets of its values)."""
    types, body, starts = b'', b'', []
    for value in values:
        kind, data = fa.serial(value, encoding)
        types += fa.varint(kind)
        starts.append(len(body))
        body += data
    header = fa.varint(len(types) + 1) + types  # below 128 bytes, its size takes one byte
    head = fa.varint(len(header) + len(body)) + fa.varint(rowid) + header
    return head + body, len(head), starts


def record_values(v):
    return [None, v.id, v.handler_id, mf.ZERO_GUID, v.type, v.payload, v.tag, v.group,
            v.expiry, v.arrival, 0, 'Xml', mf.BOOT_ID, 0]


def freed_cell(payload):
    """A small cell of payload bytes (6 to 17) under a freeblock header (next 0, its size)."""
    count = (payload - 1) // 2
    record = bytes([count + 1 + (payload - 1) % 2] + [1] * count + [0] * ((payload - 1) % 2)) + \
        bytes(range(4, 4 + count))
    data = fa.varint(len(record)) + fa.varint(9) + record
    return struct.pack('>HH', 0, len(data)) + data[4:]


# The values a later cell's head is written into (Tag, Group, PayloadType), after their
# first character; its rowid is of 1 to 9 bytes.
INNER_HEAD_COLUMNS = (11, 6, 7)


def inner_head(record, start, starts, shape, encoding):
    """The deleted record (its cell, its body from start, its values' offsets in the body)
    with the head of a later cell written over it from the second character of a text value
    on: the cell's payload length, a rowid of 1 to 9 bytes and the record header of a row of
    the table, which fits that length; the cell's values are not there (a cell written over
    it in turn took them). The heads in the PayloadType and the Group are of a row without
    ActivityId, Type and Payload, which the finder takes for no notification, so nothing but
    the head itself ends the value."""
    width = 1 + (shape - 1) % 9
    column = INNER_HEAD_COLUMNS[(shape - 1) // 9 % len(INNER_HEAD_COLUMNS)]
    rowid = (1 << (7 * (width - 1))) + shape if width < 9 else (1 << 62) + shape
    values = [None, 90000 + shape, 2, mf.ZERO_GUID, 'toast', b'p' * (20 + 37 * shape), 'tg',
              'Inbox', gp.BASE_TIME, gp.BASE_TIME, 0, 'Xml', mf.BOOT_ID, 0]
    if (shape - 1) // 9 % 2 == 0:
        values[3:6] = [None, None, None]  # a row the finder does not take for a notification
    other, head, _ = cell(rowid, values, encoding)
    at = start + starts[column] + (1 if encoding == 'UTF-8' else 2)
    out = bytearray(record)
    out[at:at + head] = other[:head]
    return bytes(out)


def freed_over_time(record, start, starts, other):
    """The deleted record (its cell, its body from start, its values' offsets in the body)
    with a later cell (other) written over it from the last two bytes of its ExpiryTime on and
    freed in its turn: a freeblock header over the later cell's payload length and rowid, the
    block taking in free space after the cell, so its size is not the cell's."""
    at = start + starts[8] + 6
    freed = bytearray(other)
    # A size whose low byte reads as the last byte of a rowid, as often as not.
    extra = next(n for n in range(16, 400) if (len(other) + n) & 0x80 == 0)
    freed[:4] = struct.pack('>HH', 0, len(other) + extra)
    out = bytearray(record)
    out[at:at + len(freed)] = freed
    return bytes(out) + bytes(extra)


def placed(writer, data):
    """Deleted records written into the gap of the table's root leaf: 'freed', each with a
    freed small cell at byte K of its body; 'head', each with a freed cell's old head right
    after its whole Tag, or under a freeblock header after its cut Tag; 'inhead', each with a
    later cell's head inside a text value (inner_head); 'intime', each with a later cell
    freed over its ExpiryTime's last bytes (freed_over_time)."""
    encoding, page_size = writer.encoding, writer.page_size
    con = mf.open_copy([writer.path], writer.folder / 'root')
    root = con.execute("SELECT rootpage FROM sqlite_master WHERE name='Notification'").fetchone()[0]
    con.close()
    data = bytearray(data)
    page = (root - 1) * page_size
    cells, content = struct.unpack_from('>HH', data, page + 3)
    at, end = page + 8 + 2 * cells + 16, page + (content or 65536) - 16
    shape = 0
    while True:
        shape += 1
        v = writer.version(900 + shape, writer.rng.randint(20, 60))
        v.payload = as_bytes(v.payload)
        if writer.shape == 'inhead':  # whole characters, so the payload reads as text
            v.payload = v.payload.decode('utf-8', 'ignore').encode()
        v.tag = 'tg%02dé' % shape if writer.shape in ('head', 'inhead') else LONG_TAG
        v.group = LONG_GROUP
        record, start, starts = cell(v.order, record_values(v), encoding)
        record = bytearray(record)
        if writer.shape == 'freed':
            after = starts[5] + 12  # past the text that names the version
            k = after + (shape * 7 + writer.seed * 3) % (len(record) - start - after)
            small = freed_cell(6 + (shape + writer.seed) % 12)
            record[start + k:start + k + len(small)] = small
        elif writer.shape == 'inhead':
            record = bytearray(inner_head(record, start, starts, shape, encoding))
        elif writer.shape == 'intime':
            later = writer.version(900 + PLACED + shape, 100 + 40 * (shape % 4))
            later.payload = as_bytes(later.payload)
            later.tag, later.group = 'tg', 'Inbox'
            other, _, _ = cell(later.order, record_values(later), encoding)
            record = bytearray(freed_over_time(record, start, starts, other))
        else:
            tag_end = start + starts[7]
            # Old heads of a sweep: payload lengths of 1 and 2 bytes, rowids of 1 and 2
            # bytes, 14 or 13 serial types.
            sweep = shape // 2
            values = record_values(v)[:5] + [b'x' * (30, 300)[sweep % 2]] + record_values(v)[6:]
            other, head, _ = cell((shape, 900 + shape)[sweep // 2 % 2],
                                  values[:13] if sweep // 4 % 2 else values, encoding)
            old_head = bytearray(other[:head])
            if shape % 2 == 0:  # under a freeblock header, after a cut Tag
                old_head[:4] = struct.pack('>HH', 0, len(other))
                tag_end -= 1 + shape // 2 % 4
            record[tag_end:tag_end + len(old_head)] = old_head
        if at + len(record) > end or shape > PLACED:
            writer.versions.pop(v.text)
            break
        data[at:at + len(record)] = record
        at += len(record) + 16
    return bytes(data)


def shape_file(scratch, name, first):
    """An input of family e: its main file and the versions it holds, numbered from first."""
    folder = scratch / name
    folder.mkdir(parents=True)
    writer = Shapes(folder, name, first)
    writer.run()
    writer.con.close()
    data = writer.path.read_bytes()
    if writer.shape in ('freed', 'head', 'inhead', 'intime'):
        data = placed(writer, data)
    shutil.rmtree(folder)
    return {MAIN: data}, writer.versions


def shape_windows(name, data):
    """4 KiB windows cut at page bounds of a 1 KiB-page file, 64 KiB ones of a 64 KiB-page
    file: name -> bytes."""
    page_size = int(name.split('.')[2])
    size = {1024: 4096, 65536: 65536}.get(page_size)
    if size is None:
        return {}
    rng = random.Random(f'windows {name}')
    # Windows over pages that hold a version's text: a window of none has no row to hold.
    marks = [at for at in range(0, len(data), page_size)
             if re.search(rb'#v|#\0v\0|\0#\0v', data[at:at + page_size])]
    starts = sorted(set(max(0, rng.choice(marks) - rng.randrange(size // page_size) * page_size)
                        for _ in range(3 if page_size == 1024 else 2)))
    return {f'db-{size}@{at}': data[at:at + size] for at in starts}


def shape_inputs(scratch, pool, first):
    """Family e's inputs: (name, files, chunks), and the versions they hold."""
    names = [f'{shape}.{encoding}.{page_size}.s{seed}'
             for shape, (encodings, page_sizes, seeds) in SHAPES.items()
             for encoding in encodings for page_size in page_sizes for seed in seeds]
    inputs, versions = [], {}
    made = pool.map(shape_file, [scratch] * len(names), names,
                    [first + 1000 * at for at in range(len(names))])
    for name, (files, written) in zip(names, made):
        take(versions, written)
        inputs.append((f'e/{name}', files, [MAIN]))
        for variant, window in shape_windows(name, files[MAIN]).items():
            inputs.append((f'e/{name}/{variant}', {CHUNK: window}, [CHUNK]))
    return inputs, versions


# ---- Family f: another history's journal and log, of another page size and encoding ------------

# Histories read in family f alone: 16 KiB pages, beside a 4 KiB journal or log.
FOREIGN_HISTORIES = ['wal.u8.16384.s1', 'rb.u16le.16384.s1']


def foreign(name, histories):
    """The companions family f puts beside a history's main file: the journal and the log of
    the histories of the next encoding (UTF-8, UTF-16le, UTF-16be, around) and the next and
    the second next page size (512, 1,024, 4,096, 65,536, around; 4,096 beside 16 KiB), of
    the same seed: name -> files."""
    kind, encoding, page_size, seed = name.split('.')
    other = list(ENCODINGS)[(list(ENCODINGS).index(encoding) + 1) % len(ENCODINGS)]
    page_size = int(page_size)
    at = PAGE_SIZES.index(page_size) if page_size in PAGE_SIZES else None
    journal_page = 4096 if at is None else PAGE_SIZES[(at + 1) % len(PAGE_SIZES)]
    log_page = 4096 if at is None else PAGE_SIZES[(at + 2) % len(PAGE_SIZES)]
    return {
        f'journal-{other}.{journal_page}': {
            JOURNAL_FILE: histories[case_name('rb', other, journal_page, seed[1:])][JOURNAL_FILE]},
        f'wal-{other}.{log_page}': {
            WAL_FILE: histories[case_name('wal', other, log_page, seed[1:])][WAL_FILE]},
    }


# ---- Families g, h, i: long rowids, a log restarted, a journal after a spill -------------------

class LongRowids(History):
    """Family g: a history whose Orders start at 2^bits (rowids of 5 to 8 bytes), under
    auto_vacuum FULL or INCREMENTAL (pages moved as rows go), a column added after its rows
    were written, updated and deleted, and a row deleted after that; closed, its log
    checkpointed, so the main file alone holds it."""

    def __init__(self, folder, name, first):
        vacuum, encoding, page_size, bits = name.split('.')
        self.vacuum = vacuum.upper()
        super().__init__(folder, f'g {vacuum} {bits}', encoding, int(page_size), 1, first,
                         self.vacuum, (1 << int(bits[1:])) + int(page_size) // 512)

    def run(self):
        self.con.execute('BEGIN')
        for _ in range(self.rng.randint(6, 12)):
            self.insert()
        self.con.execute('COMMIT')
        for _ in range(3):
            self.steps(2, 4)
            if self.vacuum == 'INCREMENTAL':
                self.con.execute('PRAGMA incremental_vacuum(2)').fetchall()
        self.con.execute('BEGIN')
        self.add_column()
        self.con.execute('COMMIT')
        self.con.execute('BEGIN')
        if len(self.rows) > 3:
            self.delete(self.rng.choice(sorted(self.rows)))
        self.insert()
        self.con.execute('COMMIT')
        for v in self.rows.values():
            v.live = True
        self.con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
        self.con.execute('PRAGMA journal_mode=DELETE').fetchone()
        return {}


class Restarts(History):
    """Family h: a history in WAL mode checkpointed (PASSIVE) after each of four runs of
    writes, each shorter than the one before: each next write restarts the log at its first
    frame under new salts (salt-1 raised by one), so the frames of the older runs past the
    newer ones' end stay, under their old salts. The log as each run left it: the 'runs'."""

    def run(self):
        self.con.execute('BEGIN')
        for _ in range(self.rng.randint(4, 9)):
            self.insert()
        self.con.execute('COMMIT')
        runs = []
        for low, high in ((9, 12), (4, 6), (2, 3), (1, 1)):
            if runs:
                self.con.execute('PRAGMA wal_checkpoint(PASSIVE)').fetchone()
            self.steps(low, high)
            runs.append((self.folder / WAL_FILE).read_bytes())
        for v in self.rows.values():
            v.live = True
        return {'runs': runs}


class Spilled(History):
    """Family i: a history in rollback mode (after a WAL period) whose last transaction,
    larger than its page cache of two pages, is open while the files are copied: the cache
    spilled changed pages into the main file once the journal held their old content, so the
    main file holds the transaction's new pages and the hot journal (of several segments,
    one per spill's sync) the old ones."""

    def run(self):
        self.con.execute('BEGIN')
        for _ in range(self.rng.randint(6, 12)):
            self.insert()
        self.con.execute('COMMIT')
        self.steps(3, 6)
        self.con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
        mf.expect(self.con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
                  f'{self.path}: no rollback mode')
        self.steps(3, 6)
        for v in self.rows.values():
            v.live = True
        first = len(self.versions)
        before = self.path.read_bytes()
        self.con.execute('PRAGMA cache_size=2')
        self.con.execute('BEGIN')
        journal = self.folder / JOURNAL_FILE
        for at in range(400):
            draw = self.rng.random()
            if draw < 0.45 or len(self.rows) < 4:
                self.insert()
            elif draw < 0.85:
                self.update(self.rng.choice(sorted(self.rows)))
            else:
                self.delete(self.rng.choice(sorted(self.rows)))
            if at < 12 or not journal.exists() or \
                    journal.read_bytes()[:8] != mf.JOURNAL_MAGIC:
                continue
            now = self.path.read_bytes()
            if len(mf.changed_pages(before[:len(now)], now[:len(before)])) >= 3:
                break
        files = {MAIN: self.path.read_bytes(), JOURNAL_FILE: journal.read_bytes()}
        mf.expect(files[MAIN] != before, f'{self.path}: no page spilled into the file')
        self.con.execute('ROLLBACK')
        for v in list(self.versions.values())[first:]:
            v.uncommitted = True
        return files


def written(scratch, name, first):
    """An input of family g, h or i: its files (salts and nonces fixed) and the versions it
    holds, numbered from first."""
    folder = scratch / name.replace('/', '_')
    folder.mkdir(parents=True)
    family, case = name.split('/')
    if family == 'g':
        writer = LongRowids(folder, case, first)
    else:
        kind, encoding, page_size, seed = case.split('.')
        writer = {'h': Restarts, 'i': Spilled}[family](
            folder, f'{family} {kind}', encoding, int(page_size), int(seed[1:]), first)
    extra = writer.run()
    files = {MAIN: writer.path.read_bytes()}
    writer.con.close()
    if family == 'h':
        files[WAL_FILE] = restarted_log(extra['runs'], name)
    elif family == 'i':
        files[MAIN] = extra[MAIN]
        files[JOURNAL_FILE] = fh.with_nonce(
            extra[JOURNAL_FILE], random.Random(f'nonce {name}').getrandbits(32),
            writer.page_size)
    shutil.rmtree(folder)
    check(scratch / (name.replace('/', '_') + '.check'), files, writer.versions)
    return files, writer.versions


def restarted_log(runs, seed_text):
    """The log of family h under salts drawn from seed_text: each run's own frames (those
    under its header's salts when it ended) rechained under its salts, salt-1 raised by one
    from run to run as SQLite raises it, and laid over the older runs' frames from the start
    of the file, as the restarts wrote them."""
    rng = random.Random(f'salts {seed_text}')
    salt = rng.getrandbits(32)
    data = bytearray(runs[-1])
    leftover = 0
    for at, run in enumerate(runs):
        page_size = struct.unpack_from('>I', run, 8)[0]
        frame = 24 + page_size
        own = 0
        while 32 + (own + 1) * frame <= len(run) and \
                run[32 + own * frame + 8:32 + own * frame + 16] == run[16:24]:
            own += 1
        mf.expect(at == 0 or 32 + own * frame < len(runs[at - 1]),
                  f'{seed_text}: run {at} of the log left no older frame past its end')
        mine = bytearray(run[:32 + own * frame])
        struct.pack_into('>II', mine, 16, (salt + at) & 0xFFFFFFFF, rng.getrandbits(32))
        data[:len(mine)] = rechained(mine)
        leftover = len(run) - len(mine)
    mf.expect(leftover > 0, f'{seed_text}: no older frame past the last run\'s')
    return bytes(data)


# The inputs of families g, h and i; family g's names say its vacuum and its first rowid.
G_NAMES = [f'{vacuum}.{list(ENCODINGS)[(v + p + b) % 3]}.{page_size}.r{bits}'
           for v, vacuum in enumerate(('full', 'incremental'))
           for p, page_size in enumerate((512, 1024, 2048))
           for b, bits in enumerate((32, 40, 48, 55))]
H_NAMES = ['wal.u8.1024.s1', 'wal.u16le.4096.s1', 'wal.u16be.512.s1', 'wal.u8.65536.s2']
I_NAMES = ['rb.u8.1024.s1', 'rb.u16le.512.s1', 'rb.u16be.4096.s1', 'rb.u8.4096.s2']


def later_inputs(scratch, pool, histories):
    """Families f, g, h and i: (name, files, chunks), and the versions they hold."""
    inputs, versions = [], {}
    foreign_made = pool.map(history, [scratch] * len(FOREIGN_HISTORIES), FOREIGN_HISTORIES,
                            [500000 + 1000 * at for at in range(len(FOREIGN_HISTORIES))])
    mains = {n: files for n, files in histories.items() if n.endswith('.s1')}
    for name, (files, made) in zip(FOREIGN_HISTORIES, foreign_made):
        mains[name] = files
        take(versions, made)
    for name, files in mains.items():
        for variant, companion in foreign(name, histories).items():
            inputs.append((f'f/{name}/{variant}', {MAIN: files[MAIN], **companion}, []))
    names = [f'g/{n}' for n in G_NAMES] + [f'h/{n}' for n in H_NAMES] + \
        [f'i/{n}' for n in I_NAMES]
    made = pool.map(written, [scratch] * len(names), names,
                    [300000 + 1000 * at for at in range(len(names))])
    chunks = {'g': [MAIN], 'h': [WAL_FILE], 'i': [MAIN, JOURNAL_FILE]}
    for name, (files, held) in zip(names, made):
        take(versions, held)
        inputs.append((name, files, chunks[name[0]]))
    return inputs, versions


def build(out, every=1, jobs=None):
    """Writes the corpus into out; returns (inputs, versions): inputs a list of (name,
    chunks), chunks the files of out/name read under -parse_chunk (those no other input
    holds; a folder with a main file is read as a database too); versions text -> Version
    (texts are unique in the corpus). every: only every Nth input, from the first."""
    out = pathlib.Path(out)
    scratch = out / '.scratch'
    names = [case_name(kind, encoding, page_size, seed) for kind in ('wal', 'rb')
             for encoding in ENCODINGS for page_size in PAGE_SIZES for seed in SEEDS]
    histories, versions = {}, {}
    with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
        made = pool.map(history, [scratch] * len(names), names,
                        [1000 * at for at in range(len(names))])
        for name, (files, written) in zip(names, made):
            histories[name] = files
            take(versions, written)
        shapes, held = shape_inputs(scratch, pool, 1000 * len(names) + 100000)
        take(versions, held)
        later, held = later_inputs(scratch, pool, histories)
        take(versions, held)
    shutil.rmtree(scratch, ignore_errors=True)
    inputs = []
    for name, files in histories.items():
        kind, encoding, page_size, seed = name.split('.')
        page_size, seed = int(page_size), int(seed[1:])
        rng = random.Random(f'variants {name}')
        main = {MAIN: files[MAIN]}
        base = {f: files[f] for f in (MAIN, WAL_FILE, JOURNAL_FILE) if f in files}
        inputs.append((f'a/{name}', base, list(base)))
        if kind == 'rb':
            journal = files[JOURNAL_FILE]
            records, _ = journal_records(journal)
            sector = struct.unpack_from('>I', journal, 20)[0]
            twin = case_name(kind, encoding, PAGE_SIZES[(PAGE_SIZES.index(page_size) + 1) % 4],
                             seed)
            companions = {
                'none': {},
                'cut-header': {JOURNAL_FILE: journal[:sector]},
                'cut-1': {JOURNAL_FILE: journal[:records[1]] if len(records) > 1 else journal},
                'cut-half': {JOURNAL_FILE: journal[:records[len(records) // 2]]},
                'wal-header': {WAL_FILE: files['stale.wal'][:32]},
                'wal-zeroed': {WAL_FILE: bytes(len(files['stale.wal']))},
                'wal-stale': {WAL_FILE: files['stale.wal']},
                'wal-settings': {WAL_FILE: files['settings.wal']},
                'other-journal': {JOURNAL_FILE: histories[twin][JOURNAL_FILE]},
                'other-wal': {WAL_FILE: histories[twin]['stale.wal']},
            }
            for variant, companion in companions.items():
                inputs.append((f'b/{name}/{variant}', {**main, **companion},
                               [] if variant.startswith('other') else list(companion)))
        for variant, damage in damaged(base, rng).items():
            inputs.append((f'c/{name}/{variant}', damage,
                           [f for f in damage if damage[f] is not base[f]]))
        for variant, window in windows(base, page_size, rng).items():
            inputs.append((f'd/{name}/{variant}', {CHUNK: window}, [CHUNK]))
    # After the others: every Nth input of those stays the same as families are added.
    inputs += shapes + later
    kept = []
    for at, (name, files, chunks) in enumerate(inputs):
        if at % every == 0:
            write(out, name, files)
            kept.append((name, chunks))
    return kept, versions


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit('usage: snapshot_corpus.py OUT_FOLDER [--every N]')
    inputs, versions = build(sys.argv[1], int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    print(f'{len(inputs)} inputs, {len(versions)} versions')


if __name__ == '__main__':
    main()
