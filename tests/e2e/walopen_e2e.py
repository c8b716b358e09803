#!/usr/bin/env python3
"""Acceptance cases of a log whose last transaction was written to it and never committed:
its frames are carved as "wal file uncommitted page", never as superseded, in every mode that
carves; the committed frames of the same pages stay current.

    python3 tests/e2e/walopen_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Each case runs velk on a copy of tests/data/walopen (Orders 1 to 40 checkpointed, two
commits in the log rewriting Orders 1 to 6 and adding 41 to 60, then Orders 1 to 6 rewritten
again and Order 100 added, uncommitted) and counts each notification marker under each
record source.
"""

import collections
import re

import velk_e2e as e2e

UNCOMMITTED = 'wal file uncommitted page'
EDITS = collections.Counter(f'VELK-WALOPEN-UNCOMMITTED-EDIT-{o}' for o in [*range(1, 7), 100])
LIVE = collections.Counter([*(f'VELK-WALOPEN-LOG-{o}' for o in range(1, 7)),
                            *(f'VELK-WALOPEN-MAIN-{o}' for o in range(7, 41)),
                            *(f'VELK-WALOPEN-LOG-{o}' for o in range(41, 61))])


class UncommittedTransaction(e2e.Case):
    def markers_by_source(self, result):
        found = collections.defaultdict(collections.Counter)
        for line in result.report()[1:]:
            source = re.search(r'"src":"([^"]*)"', line).group(1)
            marker = re.search(r'VELK-WALOPEN-[A-Z-]+-\d+', line)
            found[source][marker.group(0) if marker else 'no marker'] += 1
        return found

    def run_mode(self, mode):
        db = self.fixture_copy('walopen/walopen.db', f'{"".join(mode) or "default"}/walopen.db')
        result = self.velk(['-db', db, '-csv', '-quiet'] + mode)
        self.assertEqual(result.status, 0, result.err)
        # A whole log whose last transaction is still open: nothing is damaged, nothing said.
        self.assertNotIn('prob', result.err)
        return db, result

    def test_uncommitted_frames_have_their_own_label(self):
        for mode in ([], ['-incl_slack'], ['-carve']):
            with self.subTest(mode=mode):
                db, result = self.run_mode(mode)
                got = self.markers_by_source(result)
                # Each uncommitted edit once, under its own label alone; none in default mode.
                edits = {source: +collections.Counter({m: n for m, n in found.items()
                                                       if m in EDITS})
                         for source, found in got.items()}
                edits = {source: found for source, found in edits.items() if found}
                self.assertEqual(edits, {UNCOMMITTED: EDITS} if mode else {})
                # The committed frames of the same pages stay current: the live rows are the
                # library's, or under -carve the current frames' cells.
                if mode == ['-carve']:
                    self.assertEqual(got['wal file valid page'] + got['carve main'], LIVE)
                    for o in range(1, 7):
                        self.assertEqual(got['wal file valid page'][f'VELK-WALOPEN-LOG-{o}'], 1)
                else:
                    self.assertEqual(got['sqlite lib'], LIVE)
                # An uncommitted row names the log it lies in.
                for line in self.data_rows(result, f'"src":"{UNCOMMITTED}"'):
                    self.assertIn(f',{db}-wal,', line)


if __name__ == '__main__':
    e2e.run_module_suite()
