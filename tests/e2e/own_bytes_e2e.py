#!/usr/bin/env python3
"""Every recovered row holds its own record's bytes only: for every push database among the
fixtures, the real database, databases written the platform's way from seeds and a small
bench database, each row velk recovers under -incl_slack, -carve and -parse_chunk is checked
against the file it names, at the record offset it gives.

- Its place: from its record offset up to the first point after it where something else
  begins, a cell, a freeblock or the content start of a table leaf page it lies in, the page's
  end, or another recovered row's record in the same file.
- Its payload, Tag and Group (as velk shows them, without the marker of a cut value) are
  bytes of that place (Tag and Group, texts, in any of the three encodings a database stores
  its texts in: a companion of another database holds that database's), and so is each time
  it shows (an 8-byte integer of the same millisecond): no value is made of another cell's or
  record's bytes.
- Its Type is a word, never another column's bytes.
- A value velk cuts short ends on a whole character, and the report of a database whose
  stored text is all UTF-8 (the real and the bench database) is valid UTF-8. Fixtures and
  seeds store payloads cut inside a character on purpose, and velk keeps them as stored.

    python3 tests/e2e/own_bytes_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import bisect
import calendar
import csv
import datetime
import os
import pathlib
import re
import sys

import live_rows_e2e as lr
import velk_e2e as e2e

import fixtures_bounds as fb  # noqa: E402  (on the path live_rows_e2e puts the data folder)
import make_fixtures as mf  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / 'bench'))
import bench  # noqa: E402  (the bench's database writer)

SEPARATOR = ','  # a separator inside a value is shown as a blank
LIVE = {'sqlite lib', 'carve main', 'wal file valid page', 'carve main from wal data'}
MARKERS = (' [overflow page]', ' [possible overflow page not parsed]', ' [corrupted data detected]')
TYPE_WORD = re.compile(r'[A-Za-z]*')
FILETIME_1970_MS = 11644473600000
WAL_HEADER = 32
FRAME_HEADER = 24
LEAF_TABLE = 13


def page_size_of(header):
    size = int.from_bytes(header[16:18], 'big')
    return 65536 if size == 1 else size


def leaf_marks(page, base):
    """The file offsets where the cells, freeblocks and content area of a table leaf begin."""
    if len(page) < 8 or page[0] != LEAF_TABLE:
        return []
    cells = int.from_bytes(page[3:5], 'big')
    marks = [base + int.from_bytes(page[8 + 2 * i:10 + 2 * i], 'big')
             for i in range(cells) if 10 + 2 * i <= len(page)]
    at, seen = int.from_bytes(page[1:3], 'big'), set()
    while 8 <= at < len(page) - 4 and at not in seen:
        seen.add(at)
        marks.append(base + at)
        at = int.from_bytes(page[at:at + 2], 'big')
    content = int.from_bytes(page[5:7], 'big')
    if content:
        marks.append(base + content)
    return [m for m in marks if base < m < base + len(page)]


def frames_page_size(log, page_size):
    """The size of a log's pages: its header's where that is a size the format allows and its
    frames fill the file whole, else page_size."""
    size = int.from_bytes(log[8:12], 'big') if len(log) >= WAL_HEADER else 0
    whole = len(log) > WAL_HEADER and (len(log) - WAL_HEADER) % (size + FRAME_HEADER) == 0
    return size if size in {512 << n for n in range(8)} and whole else page_size


def file_marks(data, kind, page_size):
    """Page ends and leaf marks of a main file ('db') or a log ('wal'); a journal gives none
    (its page records are bounded by the rows around them)."""
    marks = []
    if kind == 'db':
        for base in range(0, len(data), page_size):
            marks.append(base)
            if base:
                marks += leaf_marks(data[base:base + page_size], base)
    elif kind == 'wal':
        for frame in range(WAL_HEADER, len(data), page_size + FRAME_HEADER):
            base = frame + FRAME_HEADER
            marks += [frame, base]
            marks += leaf_marks(data[base:base + page_size], base)
    marks.append(len(data))
    return sorted(set(marks))


def ends_inside_character(value, marker):
    """Whether the bytes before the marker end with the first bytes of a UTF-8 character."""
    data = value.removesuffix(marker).encode('utf-8', 'surrogateescape')
    for back in range(1, min(4, len(data)) + 1):
        b = data[-back]
        if b & 0xC0 == 0x80:
            continue
        needed = 2 if b & 0xE0 == 0xC0 else 3 if b & 0xF0 == 0xE0 else 4 if b & 0xF8 == 0xF0 else 1
        return needed > back
    return False


def stored_utf16(value):
    """A text's bytes as a UTF-16 database stores it (none for one no UTF-16 holds)."""
    try:
        return [value.encode('utf-16-le'), value.encode('utf-16-be')]
    except UnicodeEncodeError:
        return []


def filetime_ms(shown):
    """The milliseconds since 1601 of a shown time, or None."""
    text = shown.strip()
    try:
        moment = datetime.datetime.strptime(text, '%Y-%m-%d %H:%M:%S.%f')
    except ValueError:
        return None
    seconds = calendar.timegm(moment.timetuple())
    return (seconds * 1000 + moment.microsecond // 1000) + FILETIME_1970_MS


def holds_time(place, ms):
    for at in range(0, len(place) - 7):
        if int.from_bytes(place[at:at + 8], 'big') // 10000 == ms:
            return True
    return False


class OwnBytes(e2e.Case):
    def report_rows(self, result, name, whole_utf8):
        if whole_utf8:
            try:
                result.out.encode('utf-8', 'surrogateescape').decode('utf-8')
            except UnicodeDecodeError as error:
                self.fail(f'{name}: the report is no UTF-8: {error}')
        table = list(csv.reader(result.report(), delimiter=SEPARATOR))
        if not table:
            return []
        header, *rows = table
        at = {caption.strip(): i for i, caption in enumerate(header)}
        return [{caption: row[i] for caption, i in at.items() if i < len(row)} for row in rows]

    def check_rows(self, db, name, mode, rows):
        """The faults of the recovered rows of one report, as texts."""
        faults = []
        files, marks = {}, {}
        recovered = []
        for row in rows:
            misc = row.get('Misc data', '')
            label = re.search(r'"src":"([^"]*)"', misc)
            offset = re.search(r'"record offset":"(0x[0-9a-f]+)"', misc)
            if not label or label.group(1) in LIVE:
                continue
            if not TYPE_WORD.fullmatch(row.get('Type', '')):
                faults.append(f'Type {row["Type"][:40]!r} ({label.group(1)} {misc})')
            if not offset:
                continue
            suffix = re.search(r'(-wal|-journal)$', row.get('DB', ''))
            kind = suffix.group(1)[1:] if suffix else 'db'
            recovered.append((kind, int(offset.group(1), 16), row, label.group(1)))
        by_file = {}
        for kind, offset, _, _ in recovered:
            by_file.setdefault(kind, set()).add(offset)
        for kind in by_file:
            path = db + ('' if kind == 'db' else '-' + kind)
            with open(path, 'rb') as f:
                files[kind] = f.read()
            # The main file's: a log's header may be the damaged part. But a log whose header
            # names another valid size that its frames fill whole is another database's, of
            # pages of that size.
            with open(db, 'rb') as f:
                page_size = page_size_of(f.read(100))
            page_size = frames_page_size(files[kind], page_size) if kind == 'wal' else page_size
            marks[kind] = sorted(set(file_marks(files[kind], kind, page_size)) | by_file[kind])
        for kind, offset, row, label in recovered:
            data, points = files[kind], marks[kind]
            end = points[bisect.bisect_right(points, offset)] if offset < points[-1] else offset
            place = data[offset:end]
            where = f'{label} {kind}@{offset:#x}-{end:#x} Order {row.get("Order")} Id {row.get("Id")}'
            # A row a walk read (a stale page's rows under -carve, and under -incl_slack
            # beside a hot journal or a log) follows its overflow chain, whole or as far as it is its
            # own: only the start of its payload need lie in its cell, and the values after it
            # may lie on its overflow pages (those rows' values are the walk's, which the live
            # rows' check compares with the library).
            shown = lr.without_breaks(place).replace(SEPARATOR.encode(), b' ')
            longer = len(row.get('Payload', '').encode('utf-8', 'surrogateescape')) > len(place)
            walked = mode == 'carve' or (mode == 'incl_slack' and (
                os.path.exists(db + '-journal') or os.path.exists(db + '-wal')))
            spilled = walked and ('"truncated"' not in row.get('Misc data', '') or longer)
            for caption in ('Payload', 'Tag', 'Group'):
                value = row.get(caption, '')
                if value.endswith(MARKERS[0]) and ends_inside_character(value, MARKERS[0]):
                    faults.append(f'{caption} cut inside a character: {value[-40:]!r} ({where})')
                for marker in MARKERS:
                    value = value.removesuffix(marker)
                if not value or '\\' in value or '[CR' in value or '[LF' in value:
                    continue
                wanted = [value.encode('utf-8', 'surrogateescape')]
                if spilled:
                    if caption != 'Payload':
                        break
                    # A spilled record keeps 103 bytes on a 1024-byte page; its header and
                    # the columns before the payload take up to some 60 of them.
                    wanted = [wanted[0][:32]]
                elif caption != 'Payload':
                    wanted += stored_utf16(value)
                if not any(w in shown for w in wanted):
                    faults.append(f'{caption} {value[-40:]!r} not in its place ({where})')
            if spilled:
                continue
            for caption in ('Notification ArrivalTime', 'Notification ExpiryTime'):
                shown = row.get(caption, '').strip()
                if not shown:
                    continue
                ms = filetime_ms(shown)
                if ms is None or not holds_time(place, ms):
                    faults.append(f'{caption} {shown!r} not in its place ({where})')
        return faults

    def check_database(self, db, name, whole_utf8=False):
        runs = [('incl_slack', ['-db', db, '-incl_slack']), ('carve', ['-db', db, '-carve']),
                ('parse_chunk', ['-db', db, '-parse_chunk'])]
        for mode, args in runs:
            with self.subTest(db=name, mode=mode):
                result = self.velk(args + ['-csv', '-all_fields', '-csv_separator', SEPARATOR,
                                           '-quiet'])
                self.assertIn(result.status, (0, 255), result.err)
                faults = self.check_rows(db, name, mode,
                                         self.report_rows(result, name, whole_utf8))
                if faults:
                    self.fail(f'{name} {mode}: {len(faults)} faults: ' + '; '.join(faults[:6]))


class CutByALaterCell(e2e.Case):
    """Rows C and A deleted side by side, then a longer row B written over A's last bytes
    (tests/data/fixtures_bounds.py): A (Id 921) ends where B's cell begins. The value that
    runs into B's bytes keeps its own bytes before them, every later one is empty, the row is
    cut, and no output shows a time made of B's bytes. A's payload, whole before B, stays;
    where B took its end too, it shows its bytes up to B's cell with its identifying text, on
    a whole character and without an overflow marker (A never spilled)."""

    # (fixture, A's payload kept)
    CASES = [('bounds/time_deleted.db', True), ('bounds/time_live.db', True),
             ('bounds/payload_live.db', False)]
    MODES = [['-incl_slack'], ['-carve'], ['-parse_chunk']]

    def row_a(self, result):
        header, *rows = csv.reader(result.report())
        at = {caption.strip(): i for i, caption in enumerate(header)}
        found = [r for r in rows if r[at['Id']] == '921']
        self.assertEqual(len(found), 1, result.out)
        return {caption: found[0][i] for caption, i in at.items()}

    def test_a_holds_only_its_own_bytes(self):
        for fixture, payload_kept in self.CASES:
            for mode in self.MODES:
                with self.subTest(fixture=fixture, mode=mode):
                    db = self.fixture_copy(fixture)
                    result = self.velk(['-db', db, '-csv', '-all_fields', '-quiet'] + mode)
                    self.assertEqual(result.status, 0, result.err)
                    a = self.row_a(result)
                    self.assertIn('"truncated":"true"', a['Misc data'])
                    self.assertEqual(a['Notification ArrivalTime'], '')  # no pad either
                    self.assertEqual(a['Type'], 'toast')
                    self.assertIn('VELK-BOUNDS-A', a['Payload'])
                    if payload_kept:
                        self.assertTrue(a['Payload'].endswith('</toast>'), a['Payload'])
                    else:
                        written = fb.payload(fb.MARK_A, 300).decode()
                        self.assertTrue(written.startswith(a['Payload']), a['Payload'])
                        self.assertGreater(len(a['Payload']), 100)
                        self.assertNotIn('[', a['Payload'])  # no marker
                        self.assertEqual((a['Tag'], a['Group']), ('', ''))
                    timeline = self.velk(['-db', db, '-csvl2t', '-quiet'] + mode)
                    a_events = [line for line in timeline.report() if 'velk-bounds-a' in line]
                    self.assertFalse([e for e in a_events if ',ArrivalTime,' in e], a_events)
                    body = self.velk(['-db', db, '-bodyfile', '-quiet'] + mode)
                    a_lines = [line for line in body.report() if 'velk-bounds-a' in line]
                    self.assertTrue(all(line.endswith('|0') for line in a_lines), a_lines)


class ShiftedHeader(e2e.Case):
    """A deleted row (Order 1015, Id 1115) whose header bytes, from its ExpiryTime's serial
    type on, read as a freeblock header over a short record (tests/data/fixtures_bounds.py):
    no row is decoded there with its serial types shifted, and the deleted row itself is
    given whole."""

    def test_no_row_at_a_shifted_alignment(self):
        for mode in (['-incl_slack'], ['-carve'], ['-parse_chunk']):
            with self.subTest(mode=mode):
                db = self.fixture_copy('bounds/shifted.db')
                result = self.velk(['-db', db, '-csv', '-all_fields', '-quiet'] + mode)
                self.assertEqual(result.status, 0, result.err)
                header, *rows = csv.reader(result.report())
                at = {caption.strip(): i for i, caption in enumerate(header)}
                self.assertEqual({r[at['Type']] for r in rows}, {'toast'})
                deleted = [r for r in rows if r[at['Id']] == '1115']
                self.assertEqual(len(deleted), 1, result.out)
                self.assertTrue(deleted[0][at['Payload']].endswith('</toast>'))
                self.assertNotIn('truncated', deleted[0][at['Misc data']])


ALL_MODES = ('-incl_slack', '-carve', '-parse_chunk')


def recovered_rows(result, wanted_id):
    """The rows velk's own parser read (a record offset in Misc data) with the Id, by
    caption."""
    header, *rows = csv.reader(result.report())
    at = {caption.strip(): i for i, caption in enumerate(header)}
    found = [{caption: r[i] for caption, i in at.items()} for r in rows]
    return [r for r in found if r['Id'] == wanted_id and 'record offset' in r['Misc data']]


def shown_time(filetime):
    """A FILETIME as the report shows it (milliseconds, a blank in front)."""
    moment = datetime.datetime(1601, 1, 1) + datetime.timedelta(microseconds=filetime // 10)
    return ' ' + moment.strftime('%Y-%m-%d %H:%M:%S.%f')[:-3]


class KeptToTheCut(e2e.Case):
    """A carved record whose later bytes another cell took: its payload shows its own bytes
    up to that cell, with its identifying text, on a whole character and without a marker;
    Tag, Group and the times, which lay past the cut, are empty; the row is cut."""

    def assert_kept_to_the_cut(self, data, row, written, mark):
        payload = row['Payload'].encode('utf-8', 'surrogateescape')
        where = f"{row['Misc data']}: {row['Payload'][-60:]!r}"
        self.assertIn(mark, row['Payload'], where)
        self.assertTrue(written.startswith(payload) and len(payload) < len(written), where)
        # Its bytes lie in the file from its record on, and the next byte is another's.
        offset = int(re.search(r'"record offset":"(0x[0-9a-f]+)"', row['Misc data'])[1], 16)
        at = data.find(payload, offset)
        self.assertTrue(offset < at < offset + 100, where)  # after its header and numbers
        self.assertNotEqual(data[at + len(payload)], written[len(payload)], where)
        self.assertIn('"truncated":"true"', row['Misc data'])
        self.assertEqual([row[c] for c in ('Tag', 'Group', 'Notification ArrivalTime',
                                           'Notification ExpiryTime')], ['', '', '', ''], where)
        self.assertEqual(row['Type'], 'toast')

    def check_cases(self, cases):
        for fixture, wanted_id, written, mark in cases:
            db = self.fixture_copy(fixture)
            with open(db, 'rb') as f:
                data = f.read()
            for mode in ALL_MODES:
                with self.subTest(fixture=fixture, id=wanted_id, mode=mode):
                    result = self.velk(['-db', db, mode, '-csv', '-all_fields', '-quiet'])
                    self.assertEqual(result.status, 0, result.err)
                    # Its live twin (a whole copy on a leaf, read by -carve's walk) aside.
                    rows = [r for r in recovered_rows(result, wanted_id)
                            if r['Payload'].encode('utf-8', 'surrogateescape') != written]
                    self.assertEqual(len(rows), 1, result.out)
                    self.assert_kept_to_the_cut(data, rows[0], written, mark)


class OwnBytesKept(KeptToTheCut):
    """tests/data/fixtures_bounds.py: a deleted row in a leaf page's unallocated gap whose
    payload runs into the page's one live cell; a deleted row whose payload spilled, the
    tail of its local part taken by a later cell (its Tag and Group lay on its overflow
    pages: no " [overflow page]" on any value); a stale row of the leaf content a root page
    kept after it split, running into the interior cells freed at the root's content start."""

    CASES = [
        ('bounds/gap.db', '930', fb.payload(fb.MARK_GAP, 1200), fb.MARK_GAP),
        ('bounds/spilled.db', '940', fb.payload(fb.MARK_SPILLED, fb.SPILLED_TEXT),
         fb.MARK_SPILLED),
        ('bounds/interior.db', str(fb.INTERIOR_BASE + 901), fb.interior_payload(1),
         fb.interior_mark(1)),
    ]

    def test_payload_kept_up_to_the_other_cell(self):
        self.check_cases(self.CASES)


class HiddenNeighbours(KeptToTheCut):
    """Long toasts A deleted, and into each A's freeblock a notification of a Type velk
    does not report (tests/data/fixtures_bounds.py hidden.db): a cloud and a notification
    deleted (they share A's freeblock, their headers whole), a cloud kept. Each A ends where
    the other record begins: none of its values is made of that record's bytes, and the
    other record is not given as a recovered row."""

    CASES = [('bounds/hidden.db', str(900 + order), fb.payload(fb.hidden_mark(order),
                                                               fb.HIDDEN_TEXT),
              fb.hidden_mark(order)) for order, _, _ in fb.HIDDEN]

    def test_a_ends_where_the_hidden_record_begins(self):
        self.check_cases(self.CASES)

    def test_hidden_records_are_not_given(self):
        db = self.fixture_copy('bounds/hidden.db')
        for mode in ALL_MODES:
            with self.subTest(mode=mode):
                result = self.velk(['-db', db, mode, '-csv', '-all_fields', '-quiet'])
                header, *rows = csv.reader(result.report())
                at = {caption.strip(): i for i, caption in enumerate(header)}
                others = [r for r in rows if 'record offset' in r[at['Misc data']] and
                          (r[at['Type']] != 'toast' or 'group' in r[at['Group']] or
                           '-CLOUD-' in r[at['Payload']] or '-NOTIFICATION-' in r[at['Payload']])]
                # Under -carve the walk reads the live cloud (Order 58) in its cell.
                self.assertEqual([r[at['Order']] for r in others],
                                 ['58'] if mode == '-carve' else [], result.out)


class LayoutsTaken(e2e.Case):
    """Deleted rows whose layouts the finder passed over (tests/data/fixtures_bounds.py): Id,
    HandlerId and DataVersion stored as REALs, and a row written between two ALTER TABLE ADD
    COLUMNs, holding the first added column only. Each is recovered once, whole, with the
    values written."""

    def written(self, order, mark, text=100):
        return {'Id': str(900 + order), 'HandlerId': '2', 'DataVersion': '',
                'Tag': f'tag-{order}', 'Group': 'bounds', 'PayloadType': 'Xml',
                'Notification ArrivalTime': shown_time(fb.ARRIVAL_A + order * mf.MINUTE),
                'Payload': fb.payload(mark, text).decode()}

    def cases(self):
        handler, version, real_id = ({**self.written(order, f'VELK-BOUNDS-REAL-{what}')}
                                     for order, what, _, _ in fb.REAL_ROWS)
        handler['HandlerId'] = '9.25'
        version['DataVersion'] = '1.5'
        real_id['Id'] = '964.5'
        added = self.written(fb.ADDED_ORDER, 'VELK-BOUNDS-ADDED')
        added['Notification ArrivalTime'] = shown_time(fb.ARRIVAL_A)
        # A chunk holds no schema: a row with an added column matches none of the platform's
        # layouts there.
        return [('bounds/reals.db', handler, ALL_MODES), ('bounds/reals.db', version, ALL_MODES),
                ('bounds/reals.db', real_id, ALL_MODES),
                ('bounds/added.db', added, ('-incl_slack', '-carve'))]

    def test_recovered_with_the_values_written(self):
        for fixture, expected, modes in self.cases():
            db = self.fixture_copy(fixture)
            for mode in modes:
                with self.subTest(fixture=fixture, id=expected['Id'], mode=mode):
                    result = self.velk(['-db', db, mode, '-csv', '-all_fields', '-quiet'])
                    self.assertEqual(result.status, 0, result.err)
                    rows = recovered_rows(result, expected['Id'])
                    self.assertEqual(len(rows), 1, result.out)
                    self.assertEqual({c: rows[0][c] for c in expected}, expected)
                    self.assertNotIn('truncated', rows[0]['Misc data'])


class Fixtures(OwnBytes):
    def test_every_fixture(self):
        databases = lr.fixture_databases()
        self.assertGreater(len(databases), 50)
        for relative in databases:
            db = self.fixture_copy(relative)
            self.check_database(db, relative)


class RealDatabase(OwnBytes):
    def test_real_database(self):
        db = self.real_copy()
        source = os.path.join(e2e.REAL, 'wpndatabase.db')
        for suffix in lr.companions_of(source):
            e2e.copy_writable(source + suffix, db + suffix)
        self.check_database(db, 'real', whole_utf8=True)


class Generated(OwnBytes):
    def test_seeds(self):
        for seed in lr.SEEDS:
            db = lr.generate_platform.generate(self.path('seed', str(seed)), seed)
            self.check_database(str(db), f"seed {seed}")

    def test_bench_database(self):
        folder = pathlib.Path(self.path('bench'))
        folder.mkdir(parents=True)
        db, _ = bench.build(folder, 6)
        self.check_database(str(db), 'bench', whole_utf8=True)


if __name__ == '__main__':
    e2e.run_module_suite()
