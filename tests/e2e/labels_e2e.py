#!/usr/bin/env python3
"""Acceptance cases of the label a recovered row takes: the place's, decided from the live
database in every mode. A deleted row in a current -wal frame's slack is no live row under
-carve; the rows past the end that the log's last commit gives are past the end, not table
rows; the rows of a commit caught before it deleted its journal are all reported, as the
interrupted transaction's.

    python3 tests/e2e/labels_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import collections
import os
import re

import velk_e2e as e2e

LIB = 'sqlite lib'
MAIN = 'carve main'
SLACK = 'main db slack'
PAST_END = 'main db past end'
FROM_JOURNAL = 'main db page to be overwritten from journal'
REPLACED = 'main db page to be overwritten from wal'
WAL_VALID = 'wal file valid page'
WAL_SLACK = 'wal file slack in valid page'

# tests/data/fixtures_labels.py
VACUUM_ROWS = 120
VACUUM_KEPT = 3
INTERRUPTED_ROWS = 60
GROWN_COMMITTED = 160
GROWN_ROWS = 100


def report_rows(result):
    """Each report row's cells by caption (written with '|' as the separator)."""
    header, *rows = result.report()
    captions = [c.strip() for c in header.split('|')]
    return [dict(zip(captions, (c.strip() for c in row.split('|')))) for row in rows]


def source_of(row):
    found = re.search(r'"src":"([^"]*)"', row.get('Misc data', ''))
    return found.group(1) if found else '?'


def offset_of(row):
    found = re.search(r'"record offset":"(0x[0-9a-f]+)"', row.get('Misc data', ''))
    return found.group(1) if found else None


def file_bytes(paths):
    result = {}
    for path in paths:
        with open(path, 'rb') as f:
            result[path] = f.read()
    return result


class LabelCase(e2e.Case):
    def run_velk(self, db, mode):
        result = self.velk(['-db', db, '-csv', '-all_fields', '-csv_separator', '|', '-quiet'] +
                           ([mode] if mode else []))
        self.assertEqual(result.status, 0, result.err)
        rows = report_rows(result)
        # One row per place: no record offset of a file is reported twice.
        places = collections.Counter((r['DB'], offset_of(r)) for r in rows if offset_of(r))
        self.assertEqual([p for p, n in places.items() if n > 1], [])
        return rows


class WalFrameSlack(LabelCase):
    """A row deleted inside a current log frame takes the frame's slack label in every mode;
    the cells the frame's pointers name keep the live frame's label under -carve."""

    def test_slack_and_cells_of_a_current_frame(self):
        sample = self.fixture_copy('sample/wpndatabase.db')
        cases = [
            # (name, database, mode, the row's key, its label, label of the frame's cells)
            ('sample_carve', sample, '-carve', ('Offset', '0xbdfb'), WAL_SLACK, WAL_VALID),
            ('sample_incl_slack', sample, '-incl_slack', ('Offset', '0xbdfb'), WAL_SLACK, None),
            ('real_carve', 'real', '-carve', ('Id', '5'), WAL_SLACK, WAL_VALID),
            ('real_incl_slack', 'real', '-incl_slack', ('Id', '5'), WAL_SLACK, None),
        ]
        real = None
        for name, db, mode, (key, value), label, cells in cases:
            with self.subTest(name):
                if db == 'real':
                    real = real or self.real_wal_copy()
                    db = real
                rows = self.run_velk(db, mode)
                in_log = [r for r in rows if r['DB'].endswith('-wal')]
                if key == 'Offset':
                    hit = [r for r in in_log if offset_of(r) == value]
                else:
                    hit = [r for r in in_log if r['Id'] == value and source_of(r) != LIB]
                self.assertEqual([source_of(r) for r in hit], [label])
                if cells:
                    # Every other row of the current frames is a cell its pointers name.
                    valid = [r for r in in_log if source_of(r) == WAL_VALID]
                    self.assertTrue(valid)
                    self.assertNotIn(value, [r.get(key) for r in valid])


class DeletedInTheLog(LabelCase):
    """Rows deleted inside an uncheckpointed log, then vacuumed or not: the main file's pages
    past the log's last commit are past the live end, and the leaves the log freed are free,
    in every mode, though the main file's own tree still reaches them."""

    def test_rows_the_log_dropped(self):
        deleted = {str(o) for o in range(VACUUM_KEPT + 1, VACUUM_ROWS + 1)}
        for fixture, label, mode in [(f, l, m) for f, l in [('vacuum', PAST_END),
                                                            ('freed', SLACK)]
                                     for m in ['', '-incl_slack', '-carve']]:
            with self.subTest(f'{fixture} {mode or "default"}'):
                db = self.fixture_copy(f'labels/{fixture}/wpndatabase.db', f'{fixture}/x.db')
                rows = self.run_velk(db, mode)
                main = [r for r in rows if r['DB'] == db and 'VELK-VACUUMED' in r['Payload']]
                labels = collections.Counter(source_of(r) for r in main)
                self.assertEqual(labels[MAIN], 0, labels)
                if not mode:
                    self.assertEqual(labels, {LIB: VACUUM_KEPT})
                    continue
                # Each deleted row the main file still holds takes its page's label; the
                # few whose leaf the log rewrote are that page's stale version.
                by_page = {r['Order'] for r in main if source_of(r) == label}
                stale = {r['Order'] for r in main if source_of(r) == REPLACED}
                self.assertLessEqual(deleted, by_page | stale)
                self.assertEqual(labels.keys() - {label, REPLACED, LIB}, set())
                live = [r for r in rows if source_of(r) in (LIB, WAL_VALID)]
                self.assertEqual(sorted(r['Order'] for r in live), ['1', '2', '3'])


class InterruptedCommit(LabelCase):
    """A commit caught after it wrote its pages (page 1 too) and before it deleted its
    journal: every uncommitted row is reported, labelled as the interrupted transaction's,
    and the evidence stays as it was."""

    def test_every_uncommitted_row(self):
        db = self.fixture_copy('labels/interrupted/wpndatabase.db')
        evidence = file_bytes([db, db + '-journal'])
        for mode in ['', '-incl_slack', '-carve']:
            with self.subTest(mode or 'default'):
                rows = self.run_velk(db, mode)
                uncommitted = [r for r in rows if 'VELK-INTERRUPTED' in r['Payload']]
                kept = [r for r in rows if 'VELK-KEPT' in r['Payload']]
                if not mode:
                    self.assertEqual(uncommitted, [])
                    self.assertEqual(collections.Counter(source_of(r) for r in kept), {LIB: 30})
                else:
                    self.assertEqual(len({r['Order'] for r in uncommitted}), INTERRUPTED_ROWS)
                    self.assertEqual({source_of(r) for r in uncommitted}, {FROM_JOURNAL})
                self.assertEqual(file_bytes([db, db + '-journal']), evidence)
                self.assertEqual(sorted(os.listdir(os.path.dirname(db))),
                                 ['wpndatabase.db', 'wpndatabase.db-journal'])

    def test_every_uncommitted_row_of_a_grown_file(self):
        """The file was grown to 1 MiB before the transaction: the journal saved the whole
        file's size, and the restored page 1's count is where the rolled-back database ends.
        The library reads the rolled-back copy: the committed rows alone."""
        db = self.fixture_copy('labels/interrupted_grown/wpndatabase.db')
        evidence = file_bytes([db, db + '-journal'])
        for mode in ['', '-incl_slack', '-carve']:
            with self.subTest(mode or 'default'):
                rows = self.run_velk(db, mode)
                uncommitted = [r for r in rows if 'VELK-GROWN' in r['Payload']]
                kept = [r for r in rows if 'VELK-KEPT' in r['Payload']]
                if not mode:
                    self.assertEqual(uncommitted, [])
                    self.assertEqual(collections.Counter(source_of(r) for r in kept),
                                     {LIB: GROWN_COMMITTED})
                else:
                    # Each once: the place check of run_velk, and one row per Order.
                    self.assertEqual(len(uncommitted), GROWN_ROWS)
                    self.assertEqual(len({r['Order'] for r in uncommitted}), GROWN_ROWS)
                    self.assertEqual({source_of(r) for r in uncommitted}, {FROM_JOURNAL})
                self.assertEqual(file_bytes([db, db + '-journal']), evidence)
                self.assertEqual(sorted(os.listdir(os.path.dirname(db))),
                                 ['wpndatabase.db', 'wpndatabase.db-journal'])


if __name__ == '__main__':
    e2e.run_module_suite()
