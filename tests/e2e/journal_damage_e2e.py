#!/usr/bin/env python3
"""A hot journal whose header is damaged, and journals whose rollback changes the database's
size or page size, read as an examiner reads them.

One small hot journal (tests/data/rollback/segments: two synced segments, pages it restores
and pages the transaction wrote past the initial size) is damaged a field at a time, each
field set to 0, 1, a value below and one above the sound value, half of it and ff ff ff ff
(a page size also to every other size the format allows), its magic lost, and the file cut
inside a record and inside the second segment's header; and journals of other databases lie
beside it. For every damage, velk's default report, -incl_slack and -carve of the database
and -parse_chunk of the -journal:

- end (a sound journal takes well under a second; a run still going after TIMEOUT seconds
  is killed and fails) with status 0 or 255;
- where the SQLite library reads the Notification table whole from a copy (rolling the
  journal back as far as it takes it), -carve's live rows are the library's rows, each once,
  and the default report's rows are the library's;
- give no record (label, file, record offset) twice under -incl_slack or -carve;
- find, under -incl_slack and -carve, every notification (known by the marker its payload
  holds) that the same mode finds in the database file with no journal beside it: a journal
  decides which label a row takes, never whether it appears; and -carve finds every one
  -incl_slack finds;
- with a damaged record count, nonce or page size, -parse_chunk of the journal finds every
  record it finds under the sound header.

The auto-vacuum journal (tests/data/rollback/autovacuum: its header rightly states more
pages than the truncated file and the journal's images past its end) is not damaged: the
default report is the library's and no damage is said. After a VACUUM that changed the page
size (tests/data/rollback/vacuum_*), the live rows are the library's in every mode.

    python3 tests/e2e/journal_damage_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import collections
import concurrent.futures
import os
import re
import sqlite3
import struct
import subprocess
import time

import live_rows_e2e as lr  # puts tests/data on the path
import truth_e2e as te
import velk_e2e as e2e

import fixtures_rollback as rb  # noqa: E402  (the segments journal's layout)

SEGMENTS = 'rollback/segments/wpndatabase.db'
SECOND = rb.SECOND_HEADER
RECORD = rb.PAGE_SIZE + 8
# How long a run may take before it counts as a hang (killed, and failed): the sound journal
# takes hundredths of a second; a slow build or a busy machine gets thirty times what the
# sound journal's runs took, where that is more.
TIMEOUT = 20
CARVE_LIVE = lr.LIVE_UNDER_CARVE | te.ob.LIVE
# Mode -> (velk's options, the labels of the rows that are live in it).
MODES = {'default': ([], None), 'incl_slack': (['-incl_slack'], {lr.LIB}),
         'carve': (['-carve'], CARVE_LIVE)}

# (field, offset in the -journal, the sound value, a value below it, one above it). The
# sound journal: 9 records in the first segment, the nonce SEGMENTS_NONCE, 26 pages at the
# start (it restores pages up to 24), 512-byte sectors, 4096-byte pages; 4 records under
# the second header.
FIELDS = [
    ('count', 8, 9, 4, 1000),
    ('nonce', 12, rb.SEGMENTS_NONCE, rb.SEGMENTS_NONCE - 1, rb.SEGMENTS_NONCE + 1),
    ('initial_size', 16, rb.INITIAL_PAGES, 20, 100),
    ('sector_size', 20, 512, 256, 4096),
    ('page_size', 24, rb.PAGE_SIZE, 1024, 8192),
    ('second_count', SECOND + 8, 4, 2, 1000),
    ('second_page_size', SECOND + 24, rb.PAGE_SIZE, 1024, 8192),
]
COUNTS = ('count', 'nonce', 'second_count', 'page_size', 'second_page_size')
PAGE_SIZES = [512 << shift for shift in range(8)]
# The damages that set the first header's page size to another size the format allows.
VALID_PAGE_SIZES = {f'page_size_{word}' for word in ('below', 'above', 'half')} | \
    {f'page_size_{size}' for size in PAGE_SIZES}
# Journals of other databases, laid beside the database in place of its own: the last one's
# interrupted transaction added a column.
FOREIGN = {'foreign_1024': 'ownvalues/hot_1024/wpndatabase.db-journal',
           'foreign_4096': 'journal/wpndatabase.db-journal',
           'foreign_added_column': 'interrupted/added_column/wpndatabase.db-journal',
           'foreign_larger_pages': 'rollback/large_pages/wpndatabase.db-journal'}
# Logs laid beside the sound hot journal: one holding its header alone (it applies no frame,
# so the library rolls the journal back as without it) and logs of other databases, which
# the library reads over the rolled-back file.
LOGS = {'log_header_only': None,
        'other_log_walopen': 'walopen/walopen.db-wal',
        'other_log_sample': 'sample/wpndatabase.db-wal'}
# The Types a notification of these files holds: a row with another is a cell of another
# table read as a notification.
TYPES = {'toast', 'tile', 'badge', 'raw'}
# A notification is known by the marker its payload holds (fixtures_journalgen.row).
MARKER = re.compile(r'VELK-JGEN-[A-Z0-9-]+?-[0-9]{5}|#v[0-9]{6}#')
# What the default report says on stderr of a damage (also under -quiet), and of none.
SAID = {'sound': None,
        'log_header_only': None,
        'other_log_walopen': 'a hot journal lies beside the -wal',
        'initial_size_ffffffff': 'its header states 4294967295 pages',
        'cut_in_record': 'its rollback is not whole',
        'cut_in_second_header': 'its rollback is not whole',
        'page_size_2048': 'a page size of 2048, at which none of its records verifies',
        'initial_size_0': 'the database its rollback leaves has no schema velk can read',
        'foreign_1024': 'the database its rollback leaves has no schema velk can read'}


def log_header(page_size):
    """A log's 32-byte header as SQLite writes it (big-endian checksums), and no frame."""
    head = struct.pack('>IIIIII', 0x377F0683, 3007000, page_size, 0, 0x5EED0001, 0x5EED0002)
    s1 = s2 = 0
    for at in range(0, len(head), 8):
        x0, x1 = struct.unpack('>II', head[at:at + 8])
        s1 = (s1 + x0 + s2) & 0xFFFFFFFF
        s2 = (s2 + x1 + s1) & 0xFFFFFFFF
    return head + struct.pack('>II', s1, s2)


def damages():
    """(name, offset, bytes written there, None: the file cut at the offset, a path: the
    journal of another database laid in its place, or ('log', bytes or a path): a log laid
    beside the sound journal)."""
    cases = [('sound', 0, b'')]
    for field, offset, sound, below, above in FIELDS:
        values = [('0', 0), ('1', 1), ('below', below), ('above', above), ('half', sound // 2),
                  ('ffffffff', 0xFFFFFFFF)]
        if field.endswith('page_size'):
            values += [(str(size), size) for size in PAGE_SIZES
                       if size not in (sound, below, above, sound // 2)]
        for word, value in values:
            cases.append((f'{field}_{word}', offset, struct.pack('>I', value)))
    return cases + [('magic_zeroed', 0, bytes(8)),
                    ('magic_byte_changed', 7, b'\xd6'),
                    ('cut_in_record', 512 + 4 * RECORD + 2000, None),
                    ('cut_in_second_header', SECOND + 14, None)] + \
        [(name, 0, os.path.join(e2e.DATA, journal)) for name, journal in FOREIGN.items()] + \
        [(name, 0, ('log', log_header(rb.PAGE_SIZE) if log is None
                    else os.path.join(e2e.DATA, log))) for name, log in LOGS.items()]


def timed_run(args, cwd, timeout):
    """velk's run, or None when it was still going after timeout seconds (then killed)."""
    try:
        done = subprocess.run([os.path.abspath(e2e.VELK)] + args, cwd=cwd, capture_output=True,
                              timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        return None
    return e2e.Run(done.returncode, done.stdout.decode('utf-8', 'surrogateescape'),
                   done.stderr.decode('utf-8', 'surrogateescape'))


def report_args(db, options):
    return ['-db', db, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR, '-quiet'] + options


class JournalCase(e2e.Case):
    def assert_library_rows(self, expected, result, live):
        """The report's live rows (labels in live; None: every row) are the library's rows,
        each once (live_rows_e2e.differences)."""
        rows = lr.velk_rows(result)
        shown = [row for row in rows if live is None or row.label in live]
        found = lr.differences(expected, shown, [row for row in rows if row not in shown])
        if found:
            self.fail(f'{len(expected)} library rows, {len(shown)} live: {lr.summary(found)}')


def markers(result):
    """The notifications a report finds, by the marker their payloads hold."""
    return {marker for row in lr.velk_rows(result) for marker in MARKER.findall(row.key[4])}


def doubled_records(result):
    """The records (label, file and record offset) given more than once."""
    counted = collections.Counter((row.label, row.place) for row in lr.velk_rows(result)
                                  if not row.place.endswith('@?'))
    return [f'{label} {place} x{n}' for (label, place), n in sorted(counted.items()) if n > 1]


class DamagedHeaders(JournalCase):
    def prepared(self, name, offset, written):
        """The damaged pair in its own folder, and the library's rows (None where it cannot
        read Notification)."""
        db = self.fixture_copy(SEGMENTS, f'{name}/wpndatabase.db')
        if isinstance(written, tuple):
            _, log = written
            if isinstance(log, str):
                e2e.copy_writable(log, db + '-wal')
            else:
                with open(db + '-wal', 'wb') as f:
                    f.write(log)
        elif isinstance(written, str):
            with open(written, 'rb') as source, open(db + '-journal', 'wb') as f:
                f.write(source.read())
        else:
            with open(db + '-journal', 'r+b') as f:
                if written is None:
                    f.truncate(offset)
                else:
                    f.seek(offset)
                    f.write(written)
        try:
            expected = lr.library_rows(db, self.path('library', name))
        except lr.LibraryFailed:
            expected = None
        return db, expected

    def run_all(self, cases, timeout):
        """Every run of every case, side by side: {(name, mode): Run or None}."""
        runs = {}
        for name, db, _ in cases:
            for mode, (options, _) in MODES.items():
                runs[name, mode] = (report_args(db, options), os.path.dirname(db))
            runs[name, 'parse_chunk'] = (report_args(db + '-journal', ['-parse_chunk']),
                                         os.path.dirname(db))
        with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
            done = {key: pool.submit(timed_run, args, cwd, timeout)
                    for key, (args, cwd) in runs.items()}
            return {key: future.result() for key, future in done.items()}

    def test_damaged_header_fields(self):
        cases = [(name, *self.prepared(name, offset, written))
                 for name, offset, written in damages()]
        alone = self.fixture_copy(SEGMENTS, 'alone/wpndatabase.db', companions=())
        # The sound journal first: its time sets the bound, its chunk records are what a
        # damaged count must still give.
        started = time.monotonic()
        sound = self.run_all(cases[:1], TIMEOUT)
        timeout = max(TIMEOUT, 30 * (time.monotonic() - started))
        runs = {**sound, **self.run_all(cases[1:] + [('alone', alone, None)], timeout)}
        # What each recovering mode finds in the database file with no journal beside it.
        in_file = {mode: markers(runs['alone', mode]) for mode in ('incl_slack', 'carve')}
        self.assertTrue(in_file['incl_slack'])
        chunk = sound['sound', 'parse_chunk']
        self.assertIsNotNone(chunk)
        sound_records = collections.Counter((row.key, row.place) for row in lr.velk_rows(chunk))
        self.assertTrue(sound_records, chunk.err)
        for name, _, expected in cases:
            for mode in (*MODES, 'parse_chunk'):
                with self.subTest(case=name, mode=mode):
                    result = runs[name, mode]
                    self.assertIsNotNone(result, f'still running after {timeout:.0f} s: killed')
                    self.assertIn(result.status, (0, 255), result.err)
                    if mode in ('incl_slack', 'carve'):
                        others = sorted({row.key[3] for row in lr.velk_rows(result)} - TYPES)
                        if others:
                            self.fail(f'rows of another table, Type {others[:6]}')
                        doubled = doubled_records(result)
                        if doubled:
                            self.fail(f'{len(doubled)} records given twice: '
                                      f'{", ".join(doubled[:6])}')
                        lost = sorted(in_file[mode] - markers(result))
                        if lost:
                            self.fail(f'{len(lost)} notifications of the file alone lost: '
                                      f'{", ".join(lost[:6])}')
                    if mode == 'carve' and runs[name, 'incl_slack'] is not None:
                        lacking = sorted(markers(runs[name, 'incl_slack']) - markers(result))
                        if lacking:
                            self.fail(f'{len(lacking)} notifications -incl_slack finds and '
                                      f'-carve does not: {", ".join(lacking[:6])}')
                    if mode == 'default' and name in SAID:
                        if SAID[name] is None:
                            self.assertNotIn('-journal:', result.err)
                        else:
                            self.assertIn(SAID[name], result.err)
                    if mode in ('default', 'carve') and expected is not None:
                        self.assert_library_rows(expected, result, MODES[mode][1])
                    if mode == 'carve' and expected is None and name in VALID_PAGE_SIZES:
                        # The library cannot read what its rollback at a page size the format
                        # allows leaves: the records, which verify at the file's page size,
                        # decide which rows are the interrupted transaction's, and none of
                        # those is live. (A size the library refuses plays nothing.)
                        live = sorted(marker for row in lr.velk_rows(result)
                                      if row.label in CARVE_LIVE
                                      for marker in MARKER.findall(row.key[4])
                                      if '-UNCOMMITTED-' in marker)
                        if live:
                            self.fail(f'{len(live)} of the transaction\'s rows live: {live[:6]}')
                    if mode == 'parse_chunk' and name.startswith(COUNTS):
                        found = collections.Counter((row.key, row.place)
                                                    for row in lr.velk_rows(result))
                        lost = sorted(place for _, place in sound_records - found)
                        if lost:
                            self.fail(f'{len(lost)} of {len(sound_records)} records lost: '
                                      f'{", ".join(lost[:8])}')


class RolledBackShapes(JournalCase):
    def assert_rolled_back(self, relative, modes, said_sound=False):
        db = self.fixture_copy(relative)
        expected = lr.library_rows(db, self.path('library', relative))
        self.assertTrue(expected)
        for mode in modes:
            options, live = MODES[mode]
            with self.subTest(db=relative, mode=mode):
                result = self.velk(report_args(db, options))
                self.assertEqual(result.status, 0, result.err)
                self.assert_library_rows(expected, result, live)
                if said_sound:
                    self.assertNotIn('its header states', result.err)

    def test_autovacuum_truncation_is_no_damage(self):
        """The commit truncated the file below its size at the transaction's start, and the
        journal saved no image of the pages that were never in use: the rollback the library
        makes is the database as it was."""
        self.assert_rolled_back('rollback/autovacuum/wpndatabase.db', ('default', 'carve'),
                                said_sound=True)

    def test_log_that_applies_no_frame_beside_the_journal(self):
        """The library rolls a hot journal back before it opens the log: a -wal that applies
        no frame (empty, its header alone, or one whose header SQLite refuses) leaves the
        rolled-back database as it is, and velk reads it so, saying nothing of the log; the
        interrupted transaction's rows keep its label. Beside a log that applies frames, the
        journal's images are carved, as the message says."""
        logs = {'empty': b'', 'header_only': log_header(rb.PAGE_SIZE), 'zeroed': bytes(32)}
        for name, log in logs.items():
            db = self.fixture_copy(SEGMENTS, f'{name}/wpndatabase.db')
            with open(db + '-wal', 'wb') as f:
                f.write(log)
            expected = lr.library_rows(db, self.path('library', name))
            for mode in ('default', 'carve', 'incl_slack'):
                options, live = MODES[mode]
                with self.subTest(log=name, mode=mode):
                    result = self.velk(report_args(db, options))
                    self.assertEqual(result.status, 0, result.err)
                    self.assertNotIn('-wal', result.err)
                    self.assertNotIn('a hot journal lies beside', result.err)
                    if mode == 'incl_slack':
                        labels = {row.label for row in lr.velk_rows(result)}
                        self.assertIn('main db page to be overwritten from journal', labels)
                    else:
                        self.assert_library_rows(expected, result, live)
        db = self.fixture_copy(SEGMENTS, 'log/wpndatabase.db')
        e2e.copy_writable(os.path.join(e2e.DATA, 'walopen/walopen.db-wal'), db + '-wal')
        result = self.velk(report_args(db, ['-incl_slack']))
        self.assertIn('a hot journal lies beside the -wal', result.err)
        self.assertIn('carve journal', {row.label for row in lr.velk_rows(result)})

    def test_journal_of_larger_pages_beside_the_file(self):
        """Another database's hot journal of 8192-byte pages, which saves one leaf and not
        page 1, beside a database of 4096-byte pages: the library writes the image over the
        file's pages it covers and reads the file at its own page size, so the file's other
        rows stay live in every mode."""
        db = self.fixture_copy('hotjournal/wpndatabase.db', 'larger/wpndatabase.db',
                               companions=())
        e2e.copy_writable(os.path.join(e2e.DATA, 'rollback/large_pages/wpndatabase.db-journal'),
                          db + '-journal')
        expected = lr.library_rows(db, self.path('library', 'larger'))
        self.assertTrue(expected)
        for mode in ('default', 'carve'):
            options, live = MODES[mode]
            with self.subTest(mode=mode):
                result = self.velk(report_args(db, options))
                self.assertEqual(result.status, 0, result.err)
                self.assert_library_rows(expected, result, live)

    def test_page_size_changed_by_vacuum(self):
        """The journal's images are of the old page size, the main file of the new one: the
        live rows are those of the old database the rollback gives back."""
        for name in rb.VACUUMS:
            self.assert_rolled_back(f'rollback/{name}/wpndatabase.db',
                                    ('carve', 'incl_slack', 'default'))

    def test_value_lost_to_the_truncation_is_marked(self):
        """The commit's auto-vacuum truncated away overflow pages it freed unsaved: the
        rollback gives back Order 115's leaf and the first page of its chain, not the last,
        which the library reads as zeros (the payload cut, Tag, Group and times empty) before
        it fails on Order 125. In every mode each row whose payload lost its end says so; the
        library's report, which stops there, fails the run and says that it is partial."""
        db = self.fixture_copy('rollback/lost_chain/wpndatabase.db')
        marker = rb.jg.marker('LONG', rb.LOST_CHAIN_LONG[0])
        for mode, (options, _) in MODES.items():
            with self.subTest(mode=mode):
                result = self.velk(report_args(db, options))
                self.assertIn(result.status, (0, 255), result.err)
                # Each row one line: no payload of the fixture holds a line break.
                rows = [line for line in result.report() if marker in line]
                self.assertTrue(rows, result.err)
                unmarked = [line for line in rows
                            if '</toast>' not in line and 'truncated' not in line]
                self.assertFalse(unmarked, f'{len(unmarked)} of {len(rows)} rows of Order 115 '
                                           f'cut and not marked: {unmarked[:1]}')
                if mode == 'default':
                    self.assertEqual(result.status, 255)
                    self.assertIn(f'prob reading {db}: the report is partial: it holds the 12 '
                                  'Notification rows the library gave before it failed',
                                  result.err)

    def test_stale_log_beside_the_journal_gives_each_record_once(self):
        """Beside the hot journal, a log of another database whose checkpoint restarted it
        (frames of an earlier generation after the current one's): the library fails, and the
        own walk reads the live rows through the log over the main file as it stands, those
        of the main file's pages past the log's end of the database among them. The carve of
        those pages leaves them to it: each record is given once."""
        db = self.fixture_copy(SEGMENTS, 'stale_log/wpndatabase.db')
        e2e.copy_writable(os.path.join(e2e.DATA, 'walgen/restarted.db-wal'), db + '-wal')
        past_end = {}
        for mode in ('incl_slack', 'carve'):
            with self.subTest(mode=mode):
                result = self.velk(report_args(db, MODES[mode][0]))
                self.assertEqual(result.status, 0, result.err)
                past_end[mode] = sorted(row.place for row in lr.velk_rows(result)
                                        if row.label == 'main db past end')
                self.assertEqual(doubled_records(result), [])
        self.assertTrue(past_end['carve'])
        self.assertEqual(past_end['incl_slack'], past_end['carve'])


class WiderFile(JournalCase):
    def test_rows_of_added_columns_beside_another_journal(self):
        """A file whose page 1 declares columns the database another hot journal rolls back
        to lacks (a seeded database in rollback mode, which added columns, beside the journal
        of tests/data/interrupted, whose saved page 1 declares the platform's fourteen): its
        deleted rows that hold those columns are found in its slack beside the journal as
        without it."""
        db = str(lr.generate(self.path('wider'), 7, 'DELETE'))
        os.remove(db + '-journal')
        alone = {mode: markers(self.velk(report_args(db, MODES[mode][0])))
                 for mode in ('incl_slack', 'carve')}
        self.assertTrue(alone['incl_slack'])
        e2e.copy_writable(os.path.join(e2e.DATA, 'interrupted/added_column/wpndatabase.db-journal'),
                          db + '-journal')
        for mode, found in alone.items():
            with self.subTest(mode=mode):
                result = self.velk(report_args(db, MODES[mode][0]))
                self.assertIn(result.status, (0, 255), result.err)
                lost = sorted(found - markers(result))
                self.assertEqual(lost, [], result.err)


class OtherTables(JournalCase):
    def test_a_cell_of_another_table_is_no_notification(self):
        """A tree that reaches another table's leaf (here the schema names the handler
        table's root for Notification, as a log or journal of another database laid over the
        file links its pages to the file's): its cells hold a number, not a text, where the
        Type column lies, and velk's own walk reads them as no notification row (the library,
        whose rows -incl_slack and the default report give as they are, reads them as it
        reads any row)."""
        db = self.fixture_copy('recovery/deleted.db', 'other_table/wpndatabase.db',
                               companions=())
        con = sqlite3.connect(db)
        con.execute('PRAGMA writable_schema=ON')
        con.execute("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master "
                    "WHERE name = 'NotificationHandler') WHERE name = 'Notification'")
        con.commit()
        con.close()
        result = self.velk(report_args(db, ['-carve']))
        self.assertIn(result.status, (0, 255), result.err)
        types = {row.key[3] for row in lr.velk_rows(result)}
        self.assertTrue(types <= TYPES, f'Types {sorted(types - TYPES)}')
        self.assertEqual([row for row in lr.velk_rows(result) if row.label == 'carve main'], [])


if __name__ == '__main__':
    e2e.run_module_suite()
