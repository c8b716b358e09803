#!/usr/bin/env python3
"""Acceptance cases of reals of every magnitude stored in ActivityId, live and deleted, in
the main file and in a write-ahead log: every real velk recovers, in every mode and from
every source, reads as the SQLite library writes the same stored value. And ids stored as
reals: a real in an integer column shows as the library shows it, in every mode and output
form, and joins a handler or a channel only where it equals an integer id.

    python3 tests/e2e/reals_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import collections
import csv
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


# tests/data/fixtures_reals.py, realids: Order -> (Id, HandlerId, DataVersion, the joined
# handler's PrimaryId, the joined channel's Uri), as the library shows and joins them.
DEFENDER = 'Windows.Defender'
MAIL = 'microsoft.windowscommunicationsapps_8wekyb3d8bbwe!microsoft.windowslive.mail'
SKYPE = 'Microsoft.SkypeApp_kzf8qxf38zg5c!App'
INT_CHANNEL = 'https://velk.invalid/VELK-CHANNEL-INT'
REAL_IDS = {
    1: ('2.5', '2.5', '2.5', '', ''),  # no handler, nor the channel of HandlerId 2.75
    2: ('12', '2', '', DEFENDER, ''),  # the channel of 2.75 is not handler 2's
    3: ('13', '7', '', MAIL, INT_CHANNEL),
    4: ('14', '2.0', '', DEFENDER, ''),  # a whole real equals its integer
    5: ('15.5', '7.5', '1.5', '', ''),  # deleted
    6: ('16', '7', '', MAIL, INT_CHANNEL),  # ArrivalTime 2.5, ExpiryTime 3.5
    7: ('17', '7', '', MAIL, INT_CHANNEL),  # deleted
    8: ('18', '9', '', SKYPE, ''),
}
REAL_TIMES = {6: ('2.5', '3.5')}
# tests/data/fixtures_livecarve.py, livecarve/reals: Orders 1 to 6 (Ids 21 to 26) in the
# main file, Order 100 of reals in the log's commit and 101 to 107 (Ids 301 to 307) beside
# it, all of handler 7; no channels.
LIVECARVE_IDS = {100: ('2.5', '2.5', '2.5', '', '')}
LIVECARVE_IDS.update({o: (str(20 + o), '7', '', MAIL, '') for o in range(1, 7)})
LIVECARVE_IDS.update({o: (str(200 + o), '7', '', MAIL, '') for o in range(101, 108)})

REALID_LIVE = {1, 2, 3, 4, 6, 8}
LIVECARVE_LIVE = set(LIVECARVE_IDS)
# The record finder, which alone reads -parse_chunk, matches integer serial types in the
# integer columns: rows holding a real there (1, 4, 5, 6) are not found.
REALID_FOUND_IN_CHUNK = {2, 3, 7, 8}
# A row whose times are no FILETIME has no event on a timeline.
TIMELESS = {6}


def table_rows(lines, separator):
    """Each row's cells by caption."""
    rows = list(csv.reader(lines, delimiter=separator)) if separator == ',' else \
        [line.split(separator) for line in lines]
    if not rows:
        return []
    header, *rest = rows
    captions = [c.strip() for c in header]
    return [dict(zip(captions, (c.strip() for c in row))) for row in rest]


def by_marker(rows, marker, text_of):
    """Marker Order -> the list of rows whose text holds the marker."""
    found = collections.defaultdict(list)
    for row in rows:
        hit = re.search(marker + r'-([0-9]+)\b', text_of(row))
        if hit:
            found[int(hit.group(1))].append(row)
    return found


# Output forms: the arguments, and how a report row gives its marker and what it shows.
# shown(row) -> (Id, HandlerId, DataVersion, PrimaryId, channel Uri) with None for what the
# form does not show; the timeline and the body file name the handler's PrimaryId alone.
def table_shown(row):
    return (row['Id'], row['HandlerId'], row['DataVersion'], row['Handler PrimaryId'],
            row['Channel Uri'])


def primary_of(text):
    hit = re.search(r'PrimaryID: ([^;]*)', text)
    return hit.group(1).strip() if hit else ''


FORMS = {
    'csv': (['-csv', '-all_fields', '-csv_separator', '|'], '|', lambda r: r['Payload'],
            table_shown),
    'text': (['-all_fields'], '|', lambda r: r['Payload'], table_shown),
    'csvl2t': (['-csvl2t'], ',', lambda r: r['desc'],
               lambda r: (None, None, None, primary_of(r['notes']), None)),
    'bodyfile': (['-bodyfile'], '|', lambda r: r['name'],
                 lambda r: (None, None, None, primary_of(r['name']), None)),
}


class RealIds(e2e.Case):
    def report(self, fixture, mode, form):
        args, separator, text_of, shown = FORMS[form]
        db = self.fixture_copy(fixture)
        result = self.velk(['-db', db] + ([mode] if mode else []) + args + ['-quiet'])
        self.assertEqual(result.status, 0, result.err)
        marker = 'VELK-REALID' if 'realids' in fixture else 'VELK-LIVECARVE'
        rows = by_marker(table_rows(result.report(), separator), marker, text_of)
        return {order: [shown(r) for r in found] for order, found in rows.items()}, rows

    def test_ids_show_and_join_as_the_library_does(self):
        # (fixture, mode, Orders that must be reported, the table they are checked against)
        cases = [
            ('realids/realids.db', None, REALID_LIVE, REAL_IDS),
            ('realids/realids.db', '-incl_slack', REALID_LIVE | {7}, REAL_IDS),
            ('realids/realids.db', '-carve', REALID_LIVE | {7}, REAL_IDS),
            ('realids/realids.db', '-parse_chunk', REALID_FOUND_IN_CHUNK, REAL_IDS),
            ('livecarve/reals/wpndatabase.db', None, LIVECARVE_LIVE, LIVECARVE_IDS),
            ('livecarve/reals/wpndatabase.db', '-incl_slack', LIVECARVE_LIVE, LIVECARVE_IDS),
            ('livecarve/reals/wpndatabase.db', '-carve', LIVECARVE_LIVE, LIVECARVE_IDS),
        ]
        for fixture, mode, wanted, expected in cases:
            for form in FORMS:
                with self.subTest(fixture=fixture, mode=mode, form=form):
                    shown, _ = self.report(fixture, mode, form)
                    if form == 'csvl2t':
                        wanted = wanted - TIMELESS
                    self.assertTrue(wanted <= set(shown), sorted(wanted - set(shown)))
                    for order, values in shown.items():
                        want = expected[order]
                        for got in values:
                            self.assertEqual([g for g in got if g is not None],
                                             [w for g, w in zip(got, want) if g is not None],
                                             f'Order {order}')

    def test_real_times_show_as_stored(self):
        for mode in [None, '-incl_slack', '-carve']:
            with self.subTest(mode=mode):
                _, rows = self.report('realids/realids.db', mode, 'csv')
                for order, (arrival, expiry) in REAL_TIMES.items():
                    self.assertEqual([(r['Notification ArrivalTime'],
                                       r['Notification ExpiryTime']) for r in rows[order]],
                                     [(arrival, expiry)])


if __name__ == '__main__':
    e2e.run_module_suite()
