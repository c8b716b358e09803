#!/usr/bin/env python3
"""Acceptance cases of the live rows of "-carve": read through the live view as the library
reads them, whatever Type, added columns, length or width they hold, each once and whole,
labelled by where its cell lies; and nothing that is no live cell with a live label.

    python3 tests/e2e/livecarve_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

The fixtures are tests/data/livecarve (fixtures_livecarve.py) and the other WAL fixtures.
"""

import collections
import shutil
import sqlite3

import labels_e2e as labels
import velk_e2e as e2e

LIVE_CARVE = {labels.MAIN, labels.WAL_VALID, 'carve main from wal data'}
# tests/data/fixtures_livecarve.py
CASES = ['types', 'altered', 'long', 'wide', 'reals', 'quoted', 'refused']
LONG_PAYLOAD = 9200
QUOTED_ID = '9001'
REFUSED_MARKER = 'VELK-REFUSED-INSERT'


def library_rows(db, scratch):
    """{Order: (Id, Type)} as the SQLite library reads a copy of db and its log."""
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(db.rsplit('/', 1)[0], scratch)
    con = sqlite3.connect(f'{scratch}/{db.rsplit("/", 1)[1]}')
    rows = con.execute('SELECT [Order], Id, Type FROM Notification').fetchall()
    con.close()
    return {str(order): (nid, kind) for order, nid, kind in rows}


class LiveRowsOfCarve(labels.LabelCase):
    def live_rows(self, db, mode, live_labels):
        rows = self.run_velk(db, mode)
        return rows, [r for r in rows if labels.source_of(r) in live_labels]

    def test_each_library_row_once_with_a_live_label(self):
        for name in CASES:
            db = self.fixture_copy(f'livecarve/{name}/wpndatabase.db', f'{name}/wpndatabase.db')
            library = library_rows(db, self.path('library', name))
            for mode, live_labels in [('-carve', LIVE_CARVE), ('-incl_slack', {labels.LIB})]:
                with self.subTest(f'{name} {mode}'):
                    rows, live = self.live_rows(db, mode, live_labels)
                    orders = collections.Counter(r['Order'] for r in live)
                    self.assertEqual(orders, collections.Counter(library.keys()))
                    for r in live:
                        self.assertEqual(r['Type'], library[r['Order']][1])
                        self.assertNotIn('truncated', r['Misc data'])
                    if mode == '-carve':
                        # A live row of the log's current frames names the log.
                        for r in live:
                            self.assertEqual(r['DB'].endswith('-wal'),
                                             labels.source_of(r) == labels.WAL_VALID, r['DB'])

    def test_a_long_row_of_an_altered_table_is_whole(self):
        db = self.fixture_copy('livecarve/long/wpndatabase.db', 'long/wpndatabase.db')
        _, live = self.live_rows(db, '-carve', LIVE_CARVE)
        long = [r for r in live if r['Order'] == '100']
        self.assertEqual(len(long), 1)
        self.assertEqual(labels.source_of(long[0]), labels.WAL_VALID)
        self.assertGreater(len(long[0]['Payload']), LONG_PAYLOAD)
        self.assertTrue(long[0]['Payload'].endswith('</toast>'))

    def test_a_record_quoted_in_a_payload_is_no_row(self):
        db = self.fixture_copy('livecarve/quoted/wpndatabase.db', 'quoted/wpndatabase.db')
        for mode in ['-carve', '-incl_slack']:
            with self.subTest(mode):
                rows = self.run_velk(db, mode)
                self.assertEqual([r for r in rows if r['Id'] == QUOTED_ID], [])

    def test_frames_past_the_live_end_hold_no_live_row(self):
        # The refused insert's pages lie past the size the log's page 1 gives: its row, and
        # the copies of the live rows a page split wrote there, are no live rows.
        db = self.fixture_copy('livecarve/refused/wpndatabase.db', 'refused/wpndatabase.db')
        for mode, live_labels in [('-carve', LIVE_CARVE), ('-incl_slack', {labels.LIB})]:
            with self.subTest(mode):
                rows, live = self.live_rows(db, mode, live_labels)
                self.assertEqual(sorted(int(r['Order']) for r in live), [1, 2, 3, 4, 5, 6])
                refused = [r for r in rows if REFUSED_MARKER in r['Payload']]
                self.assertTrue(refused)
                self.assertEqual({labels.source_of(r) for r in refused},
                                 {'wal file page superceded by new page'})


if __name__ == '__main__':
    e2e.run_module_suite()
