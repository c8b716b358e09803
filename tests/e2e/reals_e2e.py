#!/usr/bin/env python3
"""Acceptance cases of reals of every magnitude stored in ActivityId, live and deleted, in
the main file and in a write-ahead log: every real velk recovers, in every mode and from
every source, reads as the SQLite library writes the same stored value.

    python3 tests/e2e/reals_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import collections
import re
import sqlite3

import velk_e2e as e2e

# tests/data/fixtures_reals.py: the k-th real is stored in Orders 2k+1 (kept) and 2k+2
# (deleted); written as SELECT CAST(x AS TEXT) gives it (SQLite 3.40.1), a NaN as NULL.
REALS = ['0.0', '0.0', '2.0', '1.0e+15', '1.0e+16', '123456789012345.0', '0.1',
         '0.333333333333333', '3.14159265358979', '1.0e-05', '2.5e-300',
         '4.94065645841247e-324', '1.79769313486232e+308', '1.0e+21', 'Inf', '-Inf', '']
ACTIVITY = {order: text for k, text in enumerate(REALS) for order in (2 * k + 1, 2 * k + 2)}
KEPT = {o for o in ACTIVITY if o % 2 == 1}
DELETED = {o for o in ACTIVITY if o % 2 == 0}


def report_rows(result):
    """Each report row's cells by caption (written with '|' as the separator)."""
    header, *rows = result.report()
    captions = [c.strip() for c in header.split('|')]
    return [dict(zip(captions, (c.strip() for c in row.split('|')))) for row in rows]


def activity_by_order(result):
    """Marker Order -> the set of ActivityId texts its rows show, and the sources seen."""
    shown, sources = collections.defaultdict(set), collections.defaultdict(set)
    for row in report_rows(result):
        marker = re.search(r'VELK-REAL-([0-9]+)', row.get('Payload', ''))
        if not marker:
            continue
        source = re.search(r'"src":"([^"]*)"', row.get('Misc data', ''))
        order = int(marker.group(1))
        shown[order].add(row['ActivityId'])
        sources[order].add(source.group(1) if source else '?')
    return dict(shown), dict(sources)


class RecoveredReals(e2e.Case):
    def run_velk(self, fixture, mode):
        db = self.fixture_copy(f'reals/{fixture}.db')
        args = ['-db', db] + ([mode] if mode else []) + [
            '-csv', '-all_fields', '-csv_separator', '|', '-quiet']
        result = self.velk(args)
        self.assertEqual(result.status, 0, result.err)
        return activity_by_order(result)

    def test_the_library_writes_the_fixture_reals_so(self):
        # The table below is the library's own text of the stored bytes.
        db = self.fixture_copy('reals/reals.db')
        con = sqlite3.connect(f'file:{db}?immutable=1', uri=True)
        got = dict(con.execute('SELECT [Order], CAST(ActivityId AS TEXT) '
                               'FROM Notification NOT INDEXED'))
        con.close()
        self.assertEqual({o: got[o] or '' for o in got}, {o: ACTIVITY[o] for o in KEPT})

    def test_every_mode_and_source_writes_the_librarys_text(self):
        # (fixture, mode, Orders that must be reported at least once)
        cases = [
            ('reals', None, KEPT),
            ('reals', '-incl_slack', KEPT | DELETED),
            ('reals', '-carve', KEPT | DELETED),
            ('reals', '-parse_chunk', KEPT | DELETED),
            ('reals_wal', None, KEPT),
            ('reals_wal', '-incl_slack', KEPT | DELETED),
            ('reals_wal', '-carve', KEPT | DELETED),
        ]
        for fixture, mode, wanted in cases:
            with self.subTest(fixture=fixture, mode=mode):
                shown, sources = self.run_velk(fixture, mode)
                self.assertTrue(wanted <= set(shown), sorted(wanted - set(shown)))
                self.assertEqual(shown, {o: {ACTIVITY[o]} for o in shown})
                if mode:
                    # The deleted rows come from the carver, not the library.
                    self.assertNotIn('sqlite lib',
                                     set().union(*(sources[o] for o in DELETED)))


if __name__ == '__main__':
    e2e.run_module_suite()
