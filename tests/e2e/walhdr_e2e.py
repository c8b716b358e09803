#!/usr/bin/env python3
"""Acceptance cases of a log whose header gives a page size its frames do not have: no
frame is lost, none is applied to the live rows, and the message counts the frames read.

    python3 tests/e2e/walhdr_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Each case runs velk on a copy of a pair of tests/data/walhdr (the log's page-size word set
to 1024, 65536, 512 or 1000 over frames of 4096 bytes) and compares what it recovers from
the log with what it recovers from the same log with its word put right.
"""

import collections
import re
import struct

import velk_e2e as e2e

MAIN = [f'VELK-WALHDR-MAIN-{o}' for o in range(1, 9)]
LOG = {f'VELK-WALHDR-LOG-{o}' for o in range(9, 69)}
FRAMES = 29
WORDS = (1024, 65536, 512, 1000)
SUPERSEDED = 'wal file page superceded by new page'

# (mode, the label of the live rows); every mode says the frames not applied
MODES = [([], 'sqlite lib'), (['-incl_slack'], 'sqlite lib'), (['-carve'], 'carve main')]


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
