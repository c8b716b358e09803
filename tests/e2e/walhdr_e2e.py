#!/usr/bin/env python3
"""Acceptance cases of a log whose header is damaged or whose end is cut: no frame is lost,
the frames the library does not apply are carved, and one line says why and how many, in
every mode.

    python3 tests/e2e/walhdr_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Each case runs velk on a copy of a pair of tests/data/walhdr: the log's page-size word set
to 1024, 65536, 512 or 1000 over frames of 4096 bytes, compared with the same log with its
word put right; and a longer log (109 frames, seven commits) with its magic, its salts, its
page-size word and salt, or its last frame damaged, compared with what -parse_chunk reads
in the same log. The pairs of tests/data/walhdr_utf16 are a UTF-16 history never
checkpointed (its main file names no text encoding) with one bit of its log's magic or header
checksum flipped: every version the log holds is read whole, its texts in the encoding the
log's own page 1 names.
"""

import collections
import re
import struct

import live_rows_e2e as lr  # puts tests/data on the path
import velk_e2e as e2e

import fixtures_walhdr as fw  # noqa: E402  (the versions the UTF-16 history wrote)

MAIN = [f'VELK-WALHDR-MAIN-{o}' for o in range(1, 9)]
LOG = {f'VELK-WALHDR-LOG-{o}' for o in range(9, 69)}
FRAMES = 29
WORDS = (1024, 65536, 512, 1000)
SUPERSEDED = 'wal file page superceded by new page'

UNCOMMITTED = 'wal file uncommitted page'
NOT_APPLIED = ': {} frames not applied to the live rows (-carve and -incl_slack read them)\n'

# (mode, the label of the live rows); every mode says the frames not applied
MODES = [([], 'sqlite lib'), (['-incl_slack'], 'sqlite lib'), (['-carve'], 'carve main')]

# The longer log: 109 frames, the last transaction's 27 from frame 83 on.
LONGER_FRAMES = 109
LONGER_MAIN = collections.Counter(f'VELK-WALHDR-MAIN-{o}' for o in range(1, 121))
# The live rows after the log's sixth commit: each transaction inserted 12 and rewrote two
# checkpointed ones, and the fourth deleted Orders 40 to 42.
LONGER_SIX_COMMITS = collections.Counter(
    [*(f'VELK-WALHDR-EDIT-{o}' for o in range(1, 13)),
     *(f'VELK-WALHDR-MAIN-{o}' for o in range(13, 121) if o not in (40, 41, 42)),
     *(f'VELK-WALHDR-LOG-{o}' for o in range(121, 193))])
# (case, what the line says of the log before the count, frames not applied)
HEADER_DAMAGE = [
    ('magic_flipped', "its header's magic is damaged", LONGER_FRAMES),
    ('pagesize_and_salt', 'its header gives page size 1024, its frames hold pages of 4096 bytes',
     LONGER_FRAMES),
    ('salt_only', "its header's salts match no frame", LONGER_FRAMES),
]


# The never-checkpointed UTF-16 logs: (fixture, what the line says of the log). SQLite applies
# no frame, so the library reads no table and the default report fails; -incl_slack and
# -carve read every frame, and so does -parse_chunk of the log.
UTF16_LOGS = [(f'{short}_{case}', cause)
              for short in fw.UTF16_ENCODINGS
              for case, cause in (('magic_bit', "its header's magic is damaged"),
                                  ('checksum_bit', 'its checksum chain breaks at frame 1'))]
UTF16_SAID = r'prob reading {}-wal: {}: \d+ frames not applied to the live rows \(-carve and ' \
             r'-incl_slack read them\)\n'
UTF16_MARKER = re.compile(r'VELK-WALHDR-([A-Z]+)-(\d+)\b')


def utf16_version(order, kind):
    """A version's key as velk reports it (live_rows_e2e.CAPTIONS), its payload left out."""
    row = fw.utf16_row(order, kind)
    return (str(order), str(row[1]), str(row[2]), row[4], row[6], row[7])


class DamagedLogHeader(e2e.Case):
    def markers_by_source(self, result):
        found = collections.defaultdict(collections.Counter)
        for line in result.report()[1:]:
            source = re.search(r'"src":"([^"]*)"', line).group(1)
            marker = re.search(r'VELK-WALHDR-[A-Z]+-\d+', line)
            found[source][marker.group(0) if marker else 'no marker'] += 1
        return found

    def run_velk(self, db, mode):
        result = self.velk(['-db', db, '-csv', '-quiet'] + mode)
        self.assertEqual(result.status, 0, result.err)
        return result

    def log_records_with_word_put_right(self):
        """Every record the log holds, as -carve reads it when the header is whole."""
        db = self.fixture_copy('walhdr/page_1024.db', 'whole/page.db')
        with open(db + '-wal', 'r+b') as wal:
            wal.seek(8)
            wal.write(struct.pack('>I', 4096))
        got = self.markers_by_source(self.run_velk(db, ['-carve']))
        return sum((c for s, c in got.items() if s.startswith('wal file')), collections.Counter())

    def test_every_frame_read_none_applied(self):
        whole = self.log_records_with_word_put_right()
        self.assertEqual(set(whole) & LOG, LOG)
        for word in WORDS:
            for mode, live in MODES:
                with self.subTest(word=word, mode=mode):
                    name = f'page_{word}.db'
                    db = self.fixture_copy(f'walhdr/{name}', f'{word}{"".join(mode)}/{name}')
                    result = self.run_velk(db, mode)
                    got = self.markers_by_source(result)
                    self.assertEqual(got.pop(live), collections.Counter(MAIN))
                    # Every record of the log, each where it lies, and all as not applied.
                    self.assertEqual(dict(got), {SUPERSEDED: whole} if mode else {})
                    line = (f'prob reading {db}-wal: its header gives page size {word}, its '
                            f'frames hold pages of 4096 bytes: {FRAMES} frames not applied to '
                            f'the live rows (-carve and -incl_slack read them)\n')
                    self.assertEqual(result.err, line)

    def chunk_markers(self, case):
        """Every record -parse_chunk reads in the case's log, by marker."""
        wal = self.fixture_copy(f'walhdr/{case}.db', f'chunk/{case}/{case}.db') + '-wal'
        result = self.velk(['-db', wal, '-parse_chunk', '-csv', '-quiet'])
        self.assertEqual(result.status, 0, result.err)
        return sum(self.markers_by_source(result).values(), collections.Counter())

    def test_damaged_header_applies_none_and_loses_none(self):
        for case, cause, frames in HEADER_DAMAGE:
            chunk = self.chunk_markers(case)
            self.assertTrue(any('-LAST-' in m for m in chunk), case)
            for mode, live in MODES:
                with self.subTest(case=case, mode=mode):
                    db = self.fixture_copy(f'walhdr/{case}.db',
                                           f'{case}{"".join(mode)}/{case}.db')
                    result = self.run_velk(db, mode)
                    self.assertEqual(result.err, f'prob reading {db}-wal: {cause}' +
                                     NOT_APPLIED.format(frames))
                    got = self.markers_by_source(result)
                    self.assertEqual(got.pop(live), LONGER_MAIN)
                    # Every record of the log as -parse_chunk reads it, each where it lies;
                    # none applied, and every transaction committed.
                    logged = {s: c for s, c in got.items() if s.startswith('wal file')}
                    self.assertEqual(logged, {SUPERSEDED: chunk} if mode else {})

    def test_log_cut_inside_its_last_frame(self):
        chunk = self.chunk_markers('cut_last_frame')
        last = collections.Counter({m: n for m, n in chunk.items() if '-LAST-' in m})
        self.assertTrue(last)
        for mode, live in MODES:
            with self.subTest(mode=mode):
                db = self.fixture_copy('walhdr/cut_last_frame.db',
                                       f'cut{"".join(mode)}/cut_last_frame.db')
                result = self.run_velk(db, mode)
                self.assertEqual(result.err, f'prob reading {db}-wal: it ends inside frame '
                                 f'{LONGER_FRAMES}' + NOT_APPLIED.format(26))
                got = self.markers_by_source(result)
                if live == 'sqlite lib':
                    self.assertEqual(got[live], LONGER_SIX_COMMITS)
                # The last transaction lost its commit: its rewrites are no live row, and its
                # whole frames are carved as uncommitted, never as superseded.
                for source, found in got.items():
                    rewrites = +collections.Counter(
                        {m: n for m, n in found.items() if '-LAST-' in m})
                    self.assertEqual(rewrites, last if source == UNCOMMITTED and mode
                                     else collections.Counter(), source)
                logged = sum((c for s, c in got.items() if s.startswith('wal file')),
                             collections.Counter())
                if mode == ['-carve']:
                    self.assertEqual(logged, chunk)
                elif mode:
                    # The current frames' live cells are the library's rows.
                    self.assertEqual(+(logged - chunk), collections.Counter())
                    self.assertEqual(+(chunk - logged - got[live]), collections.Counter())

    def assert_utf16_versions_whole(self, result, what):
        """Every version the history wrote is read whole, and no row holds a value that is not
        its version's (a value no bytes prove is empty)."""
        found = set()
        for row in lr.velk_rows(result):
            marker = UTF16_MARKER.search(row.key[4])
            self.assertIsNotNone(marker, f'{what}: a row of no version: {row}')
            kind, order = marker.group(1), int(marker.group(2))
            want = utf16_version(order, kind)
            got = row.key[:4] + row.key[5:]
            for caption, value, wanted in zip(lr.CAPTIONS[:4] + lr.CAPTIONS[5:], got, want):
                self.assertIn(value, ('', wanted), f'{what}: {kind} {order} {caption}')
            if got == want:
                found.add((order, kind))
        self.assertEqual(sorted(found), fw.utf16_versions(), what)

    def test_utf16_log_never_checkpointed(self):
        for name, cause in UTF16_LOGS:
            db = self.fixture_copy(f'walhdr_utf16/{name}.db', f'utf16/{name}/{name}.db')
            said = UTF16_SAID.format(re.escape(db), re.escape(cause))
            for mode in ([], ['-incl_slack'], ['-carve']):
                with self.subTest(log=name, mode=mode):
                    result = self.velk(['-db', db, '-csv', '-all_fields', '-csv_separator',
                                        lr.SEPARATOR, '-quiet'] + mode)
                    self.assertRegex(result.err, said)
                    if not mode:
                        # No table is read: the report fails, and says the frames not applied.
                        self.assertEqual((result.status, lr.velk_rows(result)), (255, []))
                        continue
                    self.assertEqual(result.status, 0, result.err)
                    self.assert_utf16_versions_whole(result, f'{name} {mode}')
            with self.subTest(log=name, mode='-parse_chunk'):
                result = self.velk(['-db', db + '-wal', '-parse_chunk', '-csv', '-all_fields',
                                    '-csv_separator', lr.SEPARATOR, '-quiet'])
                self.assertEqual(result.status, 0, result.err)
                self.assert_utf16_versions_whole(result, f'{name} -parse_chunk')

    def test_chunk_of_the_log_read_at_its_frames_size(self):
        def chunk_records(wal):
            result = self.velk(['-db', wal, '-parse_chunk', '-csv', '-quiet'])
            self.assertEqual(result.status, 0, result.err)
            return sum(self.markers_by_source(result).values(), collections.Counter())

        whole = self.fixture_copy('walhdr/page_1024.db', 'chunk/whole/page.db') + '-wal'
        with open(whole, 'r+b') as wal:
            wal.seek(8)
            wal.write(struct.pack('>I', 4096))
        expected = chunk_records(whole)
        self.assertEqual(set(expected) & LOG, LOG)
        for word in WORDS:
            with self.subTest(word=word):
                db = self.fixture_copy(f'walhdr/page_{word}.db', f'chunk/{word}/page.db')
                self.assertEqual(chunk_records(db + '-wal'), expected)


if __name__ == '__main__':
    e2e.run_module_suite()
