#!/usr/bin/env python3
"""Every row velk reports with a version's text is that version: the seeded writer
(tests/data/generate_platform.py) begins the payload of every version of a notification row
with a text of its own (#v000123#) and keeps the values it wrote. For each seed, under
-incl_slack and -carve, every report row whose Payload begins with a version's text, live
labels included, shows that version's values:

- Order, Id, HandlerId, Type and the two times (to the millisecond) as the version holds
  them; a value shown empty is allowed only in a row marked "truncated" (Order also when the
  rowid was lost, which the report shows as an empty Order);
- Payload, Tag and Group as the version holds them, or, in a row marked "truncated" or a
  value ending in a marker of a cut value, a prefix of them that ends on a whole character;
- where the writer knows the version's record head (the bytes from its cell's start to its
  payload, on seeds from generate_platform.PLANTED_FROM on), the row's record offset is its
  cell's start: the offset plus the head is where the file named holds the version's text.

A row that differs is a fault, listed with its seed, label, place and the differing values.

The seeds are read in the runs of tests/e2e/live_rows_e2e.py: WAL, and the rollback runs
DELETE, TRUNCATE, PERSIST (a transaction open at the copy, its journal hot) and CRASH (a
commit that lost its journal's deletion). In a rollback run, every version the interrupted
transaction wrote whose text lies in the main file is reported, by its text at the start of
a recovered row's payload, under -incl_slack and -carve, and never under a live label.

    python3 tests/e2e/truth_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
    python3 tests/e2e/truth_e2e.py ... --seeds 1-40      (or VELK_TRUTH_SEEDS=1-40)
    python3 tests/e2e/truth_e2e.py ... --seeds 1-40 --runs DELETE,CRASH

Without --seeds the test reads the first seed of each page size, one that vacuums and one
of the families of planted shapes (PLANTED_SEEDS) in WAL mode, and one seed in each rollback
run (live_rows_e2e.JOURNAL_SEEDS); with --seeds, each seed in each run --runs names (all
five unless given). Seeds from 1001 on plant the families (--seeds 1001-1020 reads seven of
old_layout and inner_head and six of wide_page; see generate_platform).

Counting mode, per database and in total (no --data or --real needed):

    python3 tests/e2e/truth_e2e.py --velk build/velk --count --seeds 1-28 \\
        [--runs WAL,DELETE,TRUNCATE,PERSIST,CRASH] [--modes incl_slack,carve,parse_chunk] \\
        [--show 5] [--jobs 4] [--classes]

  (--runs defaults to WAL here). Beside velk's own modes, parse_chunk_wal and
  parse_chunk_journal read the -wal or the -journal alone under -parse_chunk (a run that
  writes no such file is passed over); their rows are held to the versions as any mode's.

  a     versions whose text lies in the files (main file, -wal, -journal), each once
  b     of a: versions not live at the end (deleted, superseded, or never committed)
  c     of b: reported with their text in a recovered (not live) row
  lost  b - c: in the files, never recovered; lost*: of those, of a Type the finder takes
  d     recovered rows; named: of d, those that begin with a version's text
  e     rows that differ from their version (live rows included), and recovered rows
        showing a version's text elsewhere than at the start of their payload
  f     of e: rows holding another record's bytes (a value that differs and is no prefix of
        the version's, or another version's text)
  u     of a: versions left uncommitted (a rollback run's interrupted transaction) whose
        text lies in the main file
  uf    of u: reported in a recovered row; uj: of those, reported in a row under the
        interrupted transaction's label, "main db page to be overwritten from journal";
        ul: of u, shown under a live label
  m     live versions no live row shows with their text
  dup   live rows beyond the first that show a version's text (a row given twice as live)
  ls    the library's rows (the live versions) no live row shows, plus live rows no library
        row accounts for, a row known by its Order and text; 0 is right. A chunk mode reads
        no database: every live row it gives counts.

--classes adds, after the totals, a line for each run and mode (and "all" runs), then one
for each seed and mode that shows any, breaking e down by class: each differing column as
caption/kind (kind lost, cut or other, as a fault lists them; a row counts once in each
class it shows), "texts" for rows holding another version's text; and "offset N of M": of
the M rows velk's own parser read whose version's record head the writer knows
(generate_platform's Version.head, on its planted seeds), the N whose record offset plus
that head does not land on the version's text in the file named ("-" where none is known).

--show N lists, for each database and mode, the first N faults, lost versions (with where
their text lies), uncommitted versions missed or shown live, uncommitted versions reported
under a label other than the transaction's (with those labels and where their text lies),
and versions shown live more than once (with the rows' labels and places).
"""

import argparse
import collections
import concurrent.futures
import csv
import datetime
import os
import re
import sys
import tempfile

import live_rows_e2e as lr
import own_bytes_e2e as ob
import velk_e2e as e2e

generate_platform = lr.generate_platform

MODES = ['incl_slack', 'carve']
# Counting modes that read a companion file alone as a chunk: mode -> the file's suffix.
CHUNK_MODES = {'parse_chunk_wal': '-wal', 'parse_chunk_journal': '-journal'}
SEPARATOR = ','
TEXT = re.compile(r'#v[0-9]{6}#')
TEXT_BYTES = re.compile(rb'#v[0-9]{6}#')
# A version's text at the start of a payload stored as TEXT in a UTF-16 database.
TEXT_UTF16 = re.compile(rb'#\0v\0(?:[0-9]\0){6}#\0')
TIMES = ('Notification ArrivalTime', 'Notification ExpiryTime')
CUTTABLE = ('Payload', 'Tag', 'Group')
CAPTIONS = ['Order', 'Id', 'HandlerId', 'Type', 'Tag', 'Group', 'Notification ArrivalTime',
            'Notification ExpiryTime', 'Payload']
# The Types whose records the finder takes in slack (the start of the Type's text).
FINDER_TYPES = ('tile', 'toast', 'badge', 'raw', 'Raw')
TRUNCATED = '"truncated":"true"'
LIVE = ob.LIVE | {lr.JOURNAL_PAGE}
OVERWRITTEN = 'main db page to be overwritten from journal'
# The record shapes whose rows this test holds to their versions: columns added early, and
# every shape of the interrupted transaction. Payloads cut by a later, shorter cell over their
# end and gaps left by page merges still give a few rows with bytes of the structure after
# them (see the README's list of what velk does not do), and a run of many commits in PERSIST
# mode may end with no transaction open, which this test's rollback runs need; the counting
# mode, which takes every shape, measures them.
HELD_SHAPES = frozenset({'early_columns', 'txn_column', 'txn_spill', 'reused_free',
                         'grown_unwritten', *generate_platform.PLANTED})
# Seeds of the families of shapes planted from generate_platform.PLANTED_FROM on, read in
# WAL mode by default: old_layout on 1024- and 4096-byte pages, inner_head in UTF-16. The
# other seeds are read in counting mode: on some of them a cell under a freeblock header is
# still placed a byte or two off (wide_page), or a payload in a log page's slack ends in a few
# bytes of a later structure (see the README).
PLANTED_SEEDS = [1001, 1004, 1017]


def default_seeds():
    """The first seed of each page size, the first that surely vacuums (before its 20th
    transaction), and PLANTED_SEEDS."""
    seed = 1
    while (generate_platform.Writer(None, seed).vacuum_at or 20) >= 20:
        seed += 1
    return sorted(set(lr.SEEDS) | {seed} | set(PLANTED_SEEDS))


def parse_seeds(text):
    """'1-28', '5', '1-4,9' as a sorted list."""
    seeds = set()
    for part in text.split(','):
        low, _, high = part.partition('-')
        seeds.update(range(int(low), int(high or low) + 1))
    return sorted(seeds)


SEEDS = parse_seeds(os.environ['VELK_TRUTH_SEEDS']) if os.environ.get('VELK_TRUTH_SEEDS') \
    else default_seeds()
RUNS = None  # with SEEDS from the command line: the runs each seed is read in


def seeded_runs():
    """(run, seed) pairs the test reads."""
    if RUNS is None and 'VELK_TRUTH_SEEDS' not in os.environ:
        return [('WAL', seed) for seed in SEEDS] + \
            [(run, seed) for run, seeds in lr.JOURNAL_SEEDS.items() for seed in seeds]
    return [(run, seed) for seed in SEEDS for run in RUNS or lr.RUNS]


# ---- A version as velk shows it ----------------------------------------------------------------

def as_bytes(value):
    return value.encode('utf-8', 'surrogateescape') if isinstance(value, str) else value or b''


def number(value):
    """An integer column as velk shows it (a REAL as the library's text of it)."""
    return lr.number_text(value, repr(value).encode() if isinstance(value, float) else None)


def shown(version):
    """The version's values by caption, as velk shows them; times in milliseconds."""
    return {'Order': str(version.order), 'Id': number(version.id),
            'HandlerId': number(version.handler_id), 'Type': lr.cell(as_bytes(version.type)),
            'Tag': lr.cell(as_bytes(version.tag).split(b'\0')[0]),
            'Group': lr.cell(as_bytes(version.group).split(b'\0')[0]),
            'Payload': lr.cell(lr.payload_text(as_bytes(version.payload))),
            'Notification ArrivalTime': version.arrival // 10000 if version.arrival else None,
            'Notification ExpiryTime': version.expiry // 10000 if version.expiry else None}


def time_text(ms):
    """Milliseconds since 1601 as velk writes a time."""
    moment = datetime.datetime(1601, 1, 1) + datetime.timedelta(milliseconds=ms)
    return moment.strftime('%Y-%m-%d %H:%M:%S.') + f'{ms % 1000:03d}'


def is_prefix(value, whole):
    """Whether value is whole cut after a whole character (a cut between CR and LF shows
    the CR alone)."""
    if value.endswith('[CR]') and whole.startswith(value[:-4] + '[CRLF]'):
        return True
    cut, full = as_bytes(value), as_bytes(whole)
    return full.startswith(cut) and (len(cut) == len(full) or full[len(cut)] & 0xC0 != 0x80)


def differences(row, want):
    """The columns in which the report row differs from the version: (caption, shown,
    version's, kind), kind 'lost' (empty, row not truncated), 'cut' (a prefix, unmarked or
    inside a character) or 'other' (another value)."""
    truncated = TRUNCATED in row.get('Misc data', '')
    found = []
    for caption in CAPTIONS:
        value = row.get(caption, '').strip() if caption in TIMES else row.get(caption, '')
        whole = want[caption]
        if caption in TIMES:
            if value == '' and (whole is None or truncated):
                continue
            if value and ob.filetime_ms(value) == whole:
                continue
            kind = 'lost' if value == '' else 'other'
            whole = time_text(whole) if whole is not None else ''
        else:
            marked = False
            for marker in ob.MARKERS:
                if caption in CUTTABLE and value.endswith(marker):
                    value, marked = value[:-len(marker)], True
            if value == whole or (value == '' and (truncated or caption == 'Order')):
                continue
            prefix = caption in CUTTABLE and is_prefix(value, whole)
            if prefix and (truncated or marked):
                continue
            kind = 'lost' if value == '' else 'cut' if prefix else 'other'
        found.append((caption, row.get(caption, ''), whole, kind))
    return found


# ---- velk's report ---------------------------------------------------------------------------

Row = collections.namedtuple('Row', 'label place values live')


def report_rows(out):
    """The report's rows: label, place (file kind @ record offset), values by caption."""
    lines = e2e.Run(0, out, '').report()
    table = list(csv.reader(lines, delimiter=SEPARATOR))
    if not table:
        return []
    header, *rows = table
    at = {caption.strip(): i for i, caption in enumerate(header)}
    found = []
    for row in rows:
        values = {caption: row[i] for caption, i in at.items() if i < len(row)}
        misc = values.get('Misc data', '')
        label = re.search(r'"src":"([^"]*)"', misc)
        offset = re.search(r'"record offset":"(0x[0-9a-f]+)"', misc)
        suffix = re.search(r'(-wal|-journal)$', values.get('DB', ''))
        place = (suffix.group(1)[1:] if suffix else 'db') + '@' + (offset.group(1) if offset
                                                                  else '?')
        label = label.group(1) if label else '?'
        found.append(Row(label, place, values, label in LIVE))
    return found


# ---- Where a version's text lies ---------------------------------------------------------------

def varint(data, at):
    value = 0
    for i in range(9):
        if at + i >= len(data):
            return value, i
        b = data[at + i]
        if i == 8:
            return (value << 8) | b, 9
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, i + 1
    return value, 9


def cell_size(page, at, page_size):
    """The bytes a table leaf cell at `at` takes on its page."""
    payload, n = varint(page, at)
    _, m = varint(page, at + n)
    usable = page_size
    most = usable - 35
    if payload <= most:
        return n + m + payload
    least = (usable - 12) * 32 // 255 - 23
    local = least + (payload - least) % (usable - 4)
    return n + m + (local if local <= most else least) + 4


def spot_in_page(page, at, page_size, header_at):
    """What holds offset `at` of a page: a b-tree page's header, gap, freeblock or cell (on a
    table leaf, a cell that holds the offset), or else the page's kind."""
    kind = page[header_at] if header_at < len(page) else None
    name = {2: 'index interior', 5: 'table interior', 10: 'index leaf', 13: 'leaf'}.get(kind)
    if name is None:
        return 'overflow or free page'
    header = header_at + (12 if kind in (2, 5) else 8)
    cells = int.from_bytes(page[header_at + 3:header_at + 5], 'big')
    content = int.from_bytes(page[header_at + 5:header_at + 7], 'big') or 65536
    if at < header + 2 * cells:
        return name + ' header'
    if at < content:
        return name + ' gap'
    free, seen = int.from_bytes(page[header_at + 1:header_at + 3], 'big'), set()
    while free and free not in seen and free + 4 <= len(page):
        seen.add(free)
        if free <= at < free + int.from_bytes(page[free + 2:free + 4], 'big'):
            return name + ' freeblock'
        free = int.from_bytes(page[free:free + 2], 'big')
    if kind != ob.LEAF_TABLE:
        return name + ' cell or stale bytes'
    for i in range(cells):
        start = int.from_bytes(page[header + 2 * i:header + 2 * i + 2], 'big')
        if start <= at < start + cell_size(page, start, page_size):
            return name + ' cell'
    return name + ' content, no cell'


def free_pages(data, page_size):
    """The main file's freelist pages: trunk and leaf page numbers."""
    trunk, found = int.from_bytes(data[32:36], 'big'), {}
    while trunk and trunk not in found and trunk * page_size <= len(data):
        base = (trunk - 1) * page_size
        found[trunk] = 'free trunk'
        leaves = int.from_bytes(data[base + 4:base + 8], 'big')
        for i in range(min(leaves, page_size // 4 - 2)):
            found.setdefault(int.from_bytes(data[base + 8 + 4 * i:base + 12 + 4 * i], 'big'),
                             'free leaf')
        trunk = int.from_bytes(data[base:base + 4], 'big')
    return found


def wal_frames(data, page_size):
    """Each frame's page number and state: current, superseded, uncommitted or old (of an
    earlier log generation); by frame index. Checksums are not checked."""
    salt = data[16:24]
    frames = []
    for at in range(ob.WAL_HEADER, len(data) - ob.FRAME_HEADER - page_size + 1,
                    page_size + ob.FRAME_HEADER):
        frames.append((int.from_bytes(data[at:at + 4], 'big'),
                       int.from_bytes(data[at + 4:at + 8], 'big'), data[at + 8:at + 16] == salt))
    last_commit = max((i for i, (_, commit, ours) in enumerate(frames) if commit and ours),
                      default=-1)
    latest = {}
    for i, (page, _, ours) in enumerate(frames[:last_commit + 1]):
        if ours:
            latest[page] = i
    states = []
    for i, (page, _, ours) in enumerate(frames):
        state = 'old' if not ours else 'uncommitted' if i > last_commit else \
            'current' if latest[page] == i else 'superseded'
        states.append((page, state))
    return states


def where(files, kind, at, page_size):
    """Where offset `at` of a file lies, in words."""
    data = files[kind]
    if kind == 'journal':
        return f'journal@{at:#x}'
    if kind == 'db':
        number = at // page_size + 1
        base = (number - 1) * page_size
        page = data[base:base + page_size]
        header_pages = int.from_bytes(data[28:32], 'big')
        past = ' past end' if number > header_pages else ''
        spot = files['free pages'].get(number) or \
            spot_in_page(page, at - base, page_size, 100 if number == 1 else 0)
        return f'db@{at:#x} page {number}{past} {spot}'
    frame = (at - ob.WAL_HEADER) // (page_size + ob.FRAME_HEADER)
    frames = files['wal frames']
    base = ob.WAL_HEADER + frame * (page_size + ob.FRAME_HEADER) + ob.FRAME_HEADER
    if frame >= len(frames) or at < base:
        return f'wal@{at:#x} outside a frame'
    number, state = frames[frame]
    spot = spot_in_page(data[base:base + page_size], at - base, page_size,
                        100 if number == 1 else 0)
    return f'wal@{at:#x} frame {frame} (page {number}, {state}) {spot}'


def texts_in_files(db):
    """The files' bytes by kind, and where each version's text lies in them."""
    files, places = {}, collections.defaultdict(list)
    for kind, suffix in (('db', ''), ('wal', '-wal'), ('journal', '-journal')):
        if os.path.exists(str(db) + suffix):
            with open(str(db) + suffix, 'rb') as f:
                files[kind] = f.read()
            for found in TEXT_BYTES.finditer(files[kind]):
                places[found.group().decode()].append((kind, found.start()))
            for found in TEXT_UTF16.finditer(files[kind]):
                places[found.group().decode('utf-16-le')].append((kind, found.start()))
    page_size = ob.page_size_of(files['db'][:100])
    files['free pages'] = free_pages(files['db'], page_size)
    if 'wal' in files:
        files['wal frames'] = wal_frames(files['wal'], page_size)
    return files, places, page_size


# ---- One database ------------------------------------------------------------------------------

Fault = collections.namedtuple('Fault', 'seed mode label place text diffs foreign')


def shorten(value, room=60):
    value = str(value)
    return value if len(value) <= room else value[:room // 2] + '...' + value[-room // 2:]


def fault_text(fault):
    diffs = '; '.join(f'{caption} {kind}: shown {shorten(value)!r} version {shorten(whole)!r}'
                      for caption, value, whole, kind in fault.diffs)
    if fault.foreign:
        diffs += (diffs and '; ') + f'holds other texts {", ".join(fault.foreign[:4])}'
    return (f'seed {fault.seed} {fault.mode} {fault.label} {fault.place} '
            f'{fault.text or "(no text)"}: {diffs}')


Seen = collections.namedtuple('Seen', 'recovered live overwritten rows')


def examine(seed, mode, versions, rows):
    """The rows' faults, the texts the rows report (Seen: in recovered rows, in live rows,
    in rows labelled OVERWRITTEN; rows: by text, the rows that begin with it), and how many
    recovered rows begin with a text."""
    by_text = {v.text: v for v in versions if v.text}
    faults, reported, named = [], set(), 0
    shown_live, overwritten = set(), set()
    by_row_text = collections.defaultdict(list)
    for row in rows:
        payload = row.values.get('Payload', '')
        start = TEXT.match(payload)
        text = start.group() if start and start.group() in by_text else None
        others = [t for caption in CUTTABLE for t in TEXT.findall(row.values.get(caption, ''))
                  if t != text]
        if text:
            by_row_text[text].append(row)
            named += not row.live
            if not row.live:
                reported.add(text)
            else:
                shown_live.add(text)
            if row.label == OVERWRITTEN:
                overwritten.add(text)
            diffs = differences(row.values, shown(by_text[text]))
            if diffs or others:
                faults.append(Fault(seed, mode, row.label, row.place, text, diffs, others))
        elif others and not row.live:
            faults.append(Fault(seed, mode, row.label, row.place, None, [], others))
    return faults, Seen(reported, shown_live, overwritten, by_row_text), named


def uncommitted_in_main(versions, places):
    """The texts of uncommitted versions that lie in the main file."""
    return sorted(v.text for v in versions
                  if v.text and v.uncommitted and any(kind == 'db' for kind, _ in places[v.text]))


def doubled_live(seen):
    """Live rows beyond the first of each version: text -> its live rows, where more than
    one."""
    found = {}
    for text, rows in seen.rows.items():
        live = [row for row in rows if row.live]
        if len(live) > 1:
            found[text] = live
    return found


def live_mismatch(versions, rows, chunk):
    """The library's rows (the live versions: generate_platform checks that the library
    reads them) the live rows do not show, plus live rows no library row accounts for; a
    row is known by its Order and the text its payload begins with (none for a NULL or
    empty payload). chunk: a companion read alone, where the library has no rows."""
    want = collections.Counter((str(v.order), v.text) for v in versions
                               if v.live and not chunk)
    have = collections.Counter()
    for row in rows:
        if row.live:
            start = TEXT.match(row.values.get('Payload', ''))
            have[(row.values.get('Order', ''), start.group() if start else None)] += 1
    return sum((want - have).values()) + sum((have - want).values())


def fault_classes(faults):
    """Each fault's classes (a row once in each): caption/kind of its differing columns, and
    "texts" where it holds another version's text."""
    classes = collections.Counter()
    for fault in faults:
        classes.update({f'{caption}/{kind}' for caption, _, _, kind in fault.diffs})
        classes['texts'] += bool(fault.foreign)
    return classes


def wrong_offsets(rows, named, files):
    """The rows velk's own parser read whose version's record head is known: how many, and
    those whose record offset plus the head is not where the file holds the version's text
    (as the payload's first bytes, in UTF-8 or, TEXT in a UTF-16 database, UTF-16)."""
    checked, wrong = 0, []
    for row in rows:
        start = TEXT.match(row.values.get('Payload', ''))
        version = named.get(start.group()) if start else None
        kind, _, offset = row.place.partition('@')
        if version is None or getattr(version, 'head', None) is None or offset == '?':
            continue
        checked += 1
        at = int(offset, 16) + version.head
        found = files[kind][at:at + 2 * len(version.text)]
        if not (found.startswith(version.text.encode()) or
                found.startswith(version.text.encode('utf-16-le'))):
            wrong.append(row)
    return checked, wrong


def is_foreign(fault):
    return bool(fault.foreign) or any(kind == 'other' for *_, kind in fault.diffs)


def source(db, mode):
    """The file a mode reads: the database, or the companion a chunk mode names."""
    return str(db) + CHUNK_MODES.get(mode, '')


def run_velk(db, mode):
    option = 'parse_chunk' if mode in CHUNK_MODES else mode
    return e2e.run(['-db', source(db, mode), '-' + option, '-csv', '-all_fields',
                    '-csv_separator', SEPARATOR, '-quiet'], os.path.dirname(str(db)),
                   record=False)


def count_seed(run, seed, modes, folder, show):
    """The counts of one seed under each mode, and the lines --show asks for."""
    versions = []
    db = lr.generate(os.path.join(folder, run, str(seed)), seed, run, versions=versions)
    files, places, page_size = texts_in_files(db)
    named = {v.text: v for v in versions if v.text}
    surviving = [t for t in places if t in named]
    gone = [t for t in surviving if not named[t].live]
    uncommitted = uncommitted_in_main(versions, places)
    live = [t for t in named if named[t].live]
    results, lines = [], []
    for mode in modes:
        if not os.path.exists(source(db, mode)):
            continue  # a chunk mode whose companion this run does not write
        result = run_velk(db, mode)
        if result.status not in (0, 255):
            lines.append(f'{run} seed {seed} {mode}: velk status {result.status}: '
                         f'{result.err[-300:]}')
        rows = report_rows(result.out)
        faults, seen, named_rows = examine(seed, mode, versions, rows)
        doubled = doubled_live(seen)
        reported = seen.recovered
        lost = [t for t in gone if t not in reported]
        lost_findable = [t for t in lost if named[t].type.startswith(FINDER_TYPES)]
        counts = {'a': len(surviving), 'b': len(gone), 'c': len(set(gone) & reported),
                  'lost': len(lost), 'lost*': len(lost_findable),
                  'd': sum(not r.live for r in rows), 'named': named_rows, 'e': len(faults),
                  'f': sum(is_foreign(f) for f in faults), 'u': len(uncommitted),
                  'uf': len(set(uncommitted) & reported),
                  'uj': len(set(uncommitted) & reported & seen.overwritten),
                  'ul': len(set(uncommitted) & seen.live),
                  'm': sum(t not in seen.live for t in live),
                  'dup': sum(len(rows) - 1 for rows in doubled.values()),
                  'ls': live_mismatch(versions, rows, mode in CHUNK_MODES)}
        classes = fault_classes(faults)
        checked, misplaced = wrong_offsets(rows, named, files)
        if checked:
            classes['offset'] += len(misplaced)
            classes['offset checked'] += checked
        results.append((mode, counts, classes))
        for row in misplaced[:show]:
            text = TEXT.match(row.values['Payload']).group()
            lines.append(f'{run} seed {seed} {mode} offset {row.label} {row.place} {text}: '
                         f'its text at ' + ', '.join(where(files, kind, at, page_size)
                                                     for kind, at in places[text][:3]))
        for text, twice in list(doubled.items())[:show]:
            lines.append(f'{run} seed {seed} {mode} live twice {text} Order {named[text].order}: '
                         + ', '.join(f'{row.label} {row.place}' for row in twice))
        elsewhere = [t for t in uncommitted if t in reported and t not in seen.overwritten]
        for text in elsewhere[:show]:
            labels = sorted({f'{row.label} {row.place}' for row in seen.rows[text]
                             if not row.live})
            spots = ', '.join(where(files, kind, at, page_size) for kind, at in places[text][:3])
            lines.append(f'{run} seed {seed} {mode} uncommitted {text} Order '
                         f'{named[text].order} not as "{OVERWRITTEN}": {"; ".join(labels)}; '
                         f'text at {spots}')
        for text in [t for t in uncommitted if t not in reported or t in seen.live][:show]:
            spots = ', '.join(where(files, kind, at, page_size) for kind, at in places[text][:3])
            lines.append(f'{run} seed {seed} {mode} uncommitted {text} Order '
                         f'{named[text].order}{" missed" if text not in reported else ""}'
                         f'{" live" if text in seen.live else ""}: {spots}')
        for fault in faults[:show]:
            lines.append(f'{run} ' + fault_text(fault))
        for text in lost_findable[:show]:
            v = named[text]
            spots = ', '.join(where(files, kind, at, page_size) for kind, at in places[text][:3])
            lines.append(f'{run} seed {seed} {mode} lost {text} Order {v.order} {v.type}'
                         f'{" uncommitted" if v.uncommitted else ""}: {spots}')
    return run, seed, page_size, results, lines


COLUMNS = ['a', 'b', 'c', 'lost', 'lost*', 'd', 'named', 'e', 'f', 'u', 'uf', 'uj', 'ul', 'm',
           'dup', 'ls']


def class_line(run, mode, classes, width):
    """The --classes line of a run (or all runs, or a run and seed) and mode: e by class, and
    the offsets."""
    order = [f'{caption}/{kind}' for caption in CAPTIONS for kind in ('lost', 'cut', 'other')]
    parts = [f'{name} {classes[name]}' for name in order + ['texts'] if classes[name]]
    offset = f'offset {classes["offset"]} of {classes["offset checked"]}' \
        if classes['offset checked'] else 'offset -'
    return f'classes  {run:<8} {mode:<{width}} ' + ', '.join(parts or ['none']) + f'; {offset}'


def count(velk, pairs, modes, show, jobs, by_class=False):
    e2e.VELK = velk
    totals = {mode: collections.Counter() for mode in modes}
    classes = collections.defaultdict(collections.Counter)  # (run, mode) -> classes
    seed_lines = []  # a line for each seed and mode with a class or a wrong offset
    width = max(11, *(len(mode) for mode in modes))
    print(f'{"run":<8} {"seed":>5} {"page":>6} {"mode":<{width}}' +
          ''.join(f'{c:>7}' for c in COLUMNS))
    details = []
    with tempfile.TemporaryDirectory(prefix='velk-truth-') as folder, \
            concurrent.futures.ProcessPoolExecutor(jobs) as pool:
        futures = [pool.submit(count_seed, run, seed, modes, folder, show)
                   for run, seed in pairs]
        for future in futures:
            run, seed, page_size, results, lines = future.result()
            for mode, counts, found in results:
                totals[mode].update(counts)
                classes[(run, mode)].update(found)
                classes[('all', mode)].update(found)
                if any(n for name, n in found.items() if name != 'offset checked'):
                    seed_lines.append(class_line(f'{run} {seed}', mode, found, width))
                print(f'{run:<8} {seed:>5} {page_size:>6} {mode:<{width}}' +
                      ''.join(f'{counts[c]:>7}' for c in COLUMNS), flush=True)
            details += lines
    for mode in modes:
        print(f'{"total":<8} {"":>5} {"":>6} {mode:<{width}}' +
              ''.join(f'{totals[mode][c]:>7}' for c in COLUMNS))
    if by_class:
        runs = list(dict.fromkeys(run for run, _ in pairs))
        for run in runs + (['all'] if len(runs) > 1 else []):
            for mode in modes:
                if (run, mode) in classes or run == 'all':
                    print(class_line(run, mode, classes[(run, mode)], width))
        for line in seed_lines:
            print(line)
    for line in details:
        print(line)
    return sum(totals[mode]['e'] for mode in modes)


class Truth(e2e.Case):
    def test_recovered_rows_are_their_versions(self):
        overwritten = collections.Counter()
        for run, seed in seeded_runs():
            versions = []
            db = lr.generate(self.path(run, str(seed)), seed, run, versions=versions,
                             shapes=HELD_SHAPES)
            files, places, page_size = texts_in_files(db)
            uncommitted = uncommitted_in_main(versions, places)
            if run != 'WAL':
                self.assertTrue(uncommitted, f'{run} seed {seed}: no uncommitted version '
                                             'reached the main file')
            # A row of a Type the finder does not take is read only where a walk reaches it.
            named = {v.text: v for v in versions if v.text}
            findable = [t for t in uncommitted if named[t].type.startswith(FINDER_TYPES)]
            for mode in MODES:
                with self.subTest(run=run, seed=seed, mode=mode):
                    result = run_velk(db, mode)
                    self.assertIn(result.status, (0, 255), result.err)
                    rows = report_rows(result.out)
                    faults, seen, _ = examine(seed, mode, versions, rows)
                    checked, misplaced = wrong_offsets(rows, named, files)
                    overwritten[mode] += len(set(uncommitted) & seen.overwritten)
                    missed = [t for t in findable if t not in seen.recovered]
                    live = [t for t in uncommitted if t in seen.live]
                    problems = [fault_text(f) for f in faults[:8]]
                    if missed:
                        spots = '; '.join(
                            f'{text} at ' + ', '.join(where(files, kind, at, page_size)
                                                      for kind, at in places[text][:2])
                            for text in missed[:6])
                        problems.append(f'{run} seed {seed} {mode}: {len(missed)} of '
                                        f'{len(findable)} uncommitted versions of a Type the '
                                        f'finder takes in the main file not recovered: {spots}')
                    if live:
                        problems.append(f'{run} seed {seed} {mode}: uncommitted versions '
                                        f'shown live: {", ".join(live[:8])}')
                    if misplaced:
                        problems.append(
                            f'{run} seed {seed} {mode}: {len(misplaced)} of {checked} rows '
                            'given at a record offset that is not their cell\'s start: ' +
                            '; '.join(f'{row.label} {row.place} '
                                      f'{TEXT.match(row.values["Payload"]).group()}'
                                      for row in misplaced[:6]))
                    if problems:
                        self.fail(f'{len(faults)} faults: ' + '\n'.join(problems))
        print(f'uncommitted versions in the main file labelled "{OVERWRITTEN}": ' +
              ', '.join(f'{overwritten[mode]} under -{mode}' for mode in MODES),
              file=sys.stderr)


def main():
    global SEEDS, RUNS
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--count', action='store_true')
    parser.add_argument('--seeds')
    parser.add_argument('--runs')
    parser.add_argument('--modes', default=','.join(MODES))
    parser.add_argument('--show', type=int, default=0)
    parser.add_argument('--classes', action='store_true')
    parser.add_argument('--jobs', type=int, default=max(1, (os.cpu_count() or 2) // 2))
    args, rest = parser.parse_known_args()
    if args.seeds:
        SEEDS = parse_seeds(args.seeds)
    if args.runs:
        RUNS = args.runs.split(',')
        unknown = set(RUNS) - set(lr.RUNS)
        if unknown:
            sys.exit(f'no run named {", ".join(sorted(unknown))}')
    elif args.seeds:
        RUNS = lr.RUNS
    if args.count:
        velk = argparse.ArgumentParser()
        velk.add_argument('--velk', required=True)
        path = velk.parse_known_args(rest)[0].velk
        pairs = [(run, seed) for seed in SEEDS for run in (RUNS if args.runs else ['WAL'])]
        count(path, pairs, args.modes.split(','), args.show, args.jobs, args.classes)
        return
    sys.argv[1:] = rest
    e2e.run_module_suite()


if __name__ == '__main__':
    main()
