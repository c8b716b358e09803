#!/usr/bin/env python3
"""Acceptance cases of the live view: every notification whose bytes survive is reported
once per place it survives, labelled by that place, and a live row is never reported as
recovered.

    python3 tests/e2e/liveimage_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Each case runs velk on a copy of a fixture of tests/data/liveimage (or dbproc) and checks
the status, what standard error says, and the exact count of each notification marker
under each record source.
"""

import collections
import re

import velk_e2e as e2e

ALL = range(1, 33)  # the log fixtures' notifications: 1 to 24 in the main file, 25 to 32 logged
ROOT_RESIDUE = range(1, 10)  # rows the root kept in its gap from when it was the table's leaf
OLD_LAST_LEAF = range(19, 25)  # the main file's last leaf, which the log holds anew
OVERWRITTEN = [*ROOT_RESIDUE, *OLD_LAST_LEAF]
NO_MARKER = '(no marker)'


def live(*ranges, kind='LIVE'):
    """A count of 1 for the marker of every Order in the ranges."""
    return collections.Counter(f'VELK-LIVEIMAGE-{kind}-{o}' for r in ranges for o in r)


# (name, fixture, mode, status, {record source: Counter of markers}, fragments of standard
#  error, each after "prob reading <db>: ", as regular expressions)
CASES = [
    # The main file's Notification root has lost its type byte; the log holds the root whole.
    ('wal_root', 'liveimage/wal_root.db', [], 0, {'sqlite lib': live(ALL)}, []),
    # The leaves below the root are reached through the log's root: no "carve main" copy of
    # a live row. The main file's old root and last leaf, which the log replaces, and the
    # slack of the log's root still hold copies of their own.
    ('wal_root_slack', 'liveimage/wal_root.db', ['-incl_slack'], 0,
     {'sqlite lib': live(ALL), 'main db page to be overwritten from wal': live(OVERWRITTEN),
      'wal file slack in valid page': live(ROOT_RESIDUE)}, []),
    # "-carve" walks the tables through the live view, as the library reads them: every live
    # row once, labelled by where its cell lies (the main file's leaves, the log's current
    # ones). The main file's old root and last leaf, which the log replaces, keep their own
    # copies; the residue in the gap of the log's root is that page's slack.
    ('wal_root_carve', 'liveimage/wal_root.db', ['-carve'], 0,
     {'carve main': live(range(1, 19)),
      'main db page to be overwritten from wal': live(OVERWRITTEN),
      'wal file valid page': live(range(19, 33)),
      'wal file slack in valid page': live(ROOT_RESIDUE)}, []),
    # Page 1 of the main file has lost its b-tree type byte; the log holds page 1 whole.
    ('wal_page1', 'liveimage/wal_page1.db', [], 0, {'sqlite lib': live(ALL)}, []),
    ('wal_page1_slack', 'liveimage/wal_page1.db', ['-incl_slack'], 0,
     {'sqlite lib': live(ALL), 'main db page to be overwritten from wal': live(OVERWRITTEN),
      'wal file slack in valid page': live(ROOT_RESIDUE)}, []),
    # No schema without the log: the rows of the main file's leaves were found through the
    # log's schema ("carve main from wal data"); those of the log's current leaves lie in the
    # log.
    ('wal_page1_carve', 'liveimage/wal_page1.db', ['-carve'], 0,
     {'carve main from wal data': live(range(1, 19)),
      'wal file valid page': live(range(19, 33)),
      'main db page to be overwritten from wal': live(OVERWRITTEN),
      'wal file slack in valid page': live(ROOT_RESIDUE)}, []),
    # The root's right child is the root itself. The library goes round the loop until it
    # notices: each row it gave is reported once, and the run fails. Its last leaf (Orders
    # 37 to 39) no walk reaches; the carve finds it.
    ('cycle', 'liveimage/cycle.db', [], 255, {'sqlite lib': live(range(1, 37))},
     [r'database disk image is malformed',
      r'the library gave \d+ of its \d+ Notification rows again before it failed: each row is '
      r'reported once',
      r'the report is partial: it holds the 36 Notification rows the library gave before it '
      r'failed']),
    ('cycle_slack', 'liveimage/cycle.db', ['-incl_slack'], 0,
     {'carve main': live(range(1, 40)), 'main db slack': live(ROOT_RESIDUE)},
     [r'database disk image is malformed',
      r"the library failed on the Notification table after \d+ rows: velk's own walk read the "
      r'table in their place \(36 rows\)']),
    ('cycle_carve', 'liveimage/cycle.db', ['-carve'], 0,
     {'carve main': live(range(1, 40)), 'main db slack': live(ROOT_RESIDUE)}, []),
    # Commits at frames 10, 11 and 20, the chain broken at frame 15: frames 12 to 20 are
    # left out, and the live rows are the library's after the commit at frame 11.
    ('chain_break', 'liveimage/chain_break.db', [], 0,
     {'sqlite lib': collections.Counter({NO_MARKER: 9, 'VELK-WAL-INSERTED-NOTIFICATION-1': 1,
                                         'VELK-WAL-UPDATE-AFTER-1': 1,
                                         'VELK-WAL-DELETED-NOTIFICATION-1': 1})},
     [r'its checksum chain breaks at frame 15: 9 frames not applied to the live rows '
      r'\(-carve and -incl_slack read them\)']),
    # A transaction spilled to the log and never committed: none of its 13 frames is
    # applied; its pages are carved as uncommitted, updated copies of Orders 1 to 12
    # included (those past the rewritten frame too, which SQLite left without salts). The
    # frame rewritten in place breaks the chain, yet no commit follows: no break is named.
    ('spilled', 'liveimage/spilled.db', [], 0, {'sqlite lib': live(range(1, 21))},
     [r'13 frames before any commit \(never committed\) not applied to the live rows']),
    ('spilled_slack', 'liveimage/spilled.db', ['-incl_slack'], 0,
     {'sqlite lib': live(range(1, 21)), 'main db slack': live(ROOT_RESIDUE),
      'wal file uncommitted page': live(range(1, 21)) + live(range(21, 51), kind='SPILLED')},
     [r'13 frames before any commit \(never committed\) not applied to the live rows']),
    # A database without the handler or the channel table: its notifications are reported
    # all the same, with those cells empty, in every mode.
    ('no_handler', 'dbproc/no_handler.db', [], 0, {'sqlite lib': {NO_MARKER: 6}},
     [r'no NotificationHandler table: the notifications are reported without their handler']),
    ('no_handler_slack', 'dbproc/no_handler.db', ['-incl_slack'], 0,
     {'sqlite lib': {NO_MARKER: 6}}, [r'no NotificationHandler table']),
    ('no_handler_carve', 'dbproc/no_handler.db', ['-carve'], 0,
     {'carve main': {NO_MARKER: 6}}, [r'no NotificationHandler table']),
    ('no_channel', 'dbproc/no_channel.db', [], 0, {'sqlite lib': {NO_MARKER: 6}},
     [r'no WNSPushChannel table: the notifications are reported without their channel']),
    ('no_channel_slack', 'dbproc/no_channel.db', ['-incl_slack'], 0,
     {'sqlite lib': {NO_MARKER: 6}}, [r'no WNSPushChannel table']),
    ('no_channel_carve', 'dbproc/no_channel.db', ['-carve'], 0,
     {'carve main': {NO_MARKER: 6}}, [r'no WNSPushChannel table']),
]

# Logs that a checkpoint restarted (tests/data/walgen): what the line says of each, the same
# in every mode, or None where it says nothing. Frames 1 to 27 are the current generation,
# committed at frames 9, 18 and 27; 47 frames of the earlier one follow.
TAIL = ' not applied to the live rows (-carve and -incl_slack read them)'
RESTARTED_LOGS = [
    # Nothing of the current generation is left out.
    ('walgen/restarted.db', None),
    # Copied while a transaction was open: its 10 frames follow the last commit, the one
    # rewritten in place breaking their chain, and the earlier generation's 37 follow them.
    ('walgen/open.db',
     '10 frames after its last commit (never committed) and 37 frames of an earlier generation'
     + TAIL),
    # The chain broken at frame 12 keeps the commits at 18 and 27 from frames 10 to 27.
    ('walgen/broken.db',
     'its checksum chain breaks at frame 12: 18 frames and 47 frames of an earlier generation'
     + TAIL),
]

# The cells that stay empty when a table is missing: its captions' prefix.
EMPTY_CELLS = {'no_handler': ['Handler ', 'Source of '], 'no_channel': ['Channel ']}


class LiveView(e2e.Case):
    def markers_by_source(self, result):
        """{source: Counter of the first VELK marker of each report line (or none)}."""
        found = collections.defaultdict(collections.Counter)
        for line in result.report()[1:]:
            source = re.search(r'"src":"([^"]*)"', line)
            self.assertIsNotNone(source, line)
            marker = re.search(r'VELK-[A-Z0-9-]+', line)
            found[source.group(1)][marker.group(0) if marker else NO_MARKER] += 1
        return found

    def assert_empty_cells(self, name, result):
        header, *rows = result.report()
        captions = header.split(',')
        prefixes = EMPTY_CELLS.get(name.split('_slack')[0].split('_carve')[0], [])
        columns = [i for i, c in enumerate(captions) if any(c.startswith(p) for p in prefixes)]
        self.assertEqual(bool(columns), bool(prefixes), header)
        for row in rows:
            cells = row.split(',')
            for i in columns:
                self.assertEqual(cells[i], '', f'{captions[i]}: {row[:200]}')

    def test_each_notification_once_per_place(self):
        for name, fixture, mode, status, expected, said in CASES:
            with self.subTest(name):
                db = self.fixture_copy(fixture, f'{name}/{fixture.split("/")[-1]}')
                result = self.velk(['-db', db, '-csv', '-quiet'] + mode)
                self.assertEqual(result.status, status, result.err)
                got = self.markers_by_source(result)
                self.assertEqual({k: dict(v) for k, v in got.items()},
                                 {k: dict(v) for k, v in expected.items()})
                for fragment in said:
                    self.assertRegex(result.err, f'prob reading {re.escape(db)}(-wal)?: {fragment}')
                if not said:
                    self.assertNotIn('prob', result.err)
                self.assert_empty_cells(name, result)

    def test_restarted_log_names_each_kind_of_frame_left_out(self):
        for fixture, said in RESTARTED_LOGS:
            for mode in ([], ['-incl_slack'], ['-carve']):
                with self.subTest(fixture, mode=mode):
                    db = self.fixture_copy(fixture, f'{"".join(mode) or "live"}/{fixture}')
                    result = self.velk(['-db', db, '-csv', '-quiet'] + mode)
                    self.assertEqual(result.status, 0, result.err)
                    lines = [line for line in result.err.splitlines() if 'prob' in line]
                    self.assertEqual(lines, [f'prob reading {db}-wal: {said}'] if said else [])

    def test_missing_table_is_named_in_every_input_mode(self):
        db = self.fixture_copy('dbproc/no_handler.db')
        listed = self.velk(['-pipe', '-csv', '-quiet'], stdin=(db + '\n').encode())
        self.assertEqual(listed.status, 0, listed.err)
        self.assertEqual(len(self.data_rows(listed, '"src":"sqlite lib"')), 6)
        self.assertIn(f'prob reading {db}: no NotificationHandler table', listed.err)


if __name__ == '__main__':
    e2e.run_module_suite()
