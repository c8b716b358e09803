#!/usr/bin/env python3
"""Acceptance cases of payloads that run onto overflow pages: a live row is read whole in
every mode, a payload whose chain goes wrong is written as far as the chain is good and says
it was cut (a chain that runs into a free page or another's page keeps its own bytes alone),
and the same stored bytes give the same value whichever mode reads them.

    python3 tests/e2e/overflow_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Each case runs velk with -csv on a copy of a fixture of tests/data/overflow, or, for a chain
that runs into a page that is not its own, of tests/data/chains.
"""

import csv

import velk_e2e as e2e

LONG = 'VELK-OVERFLOW-LONG-5'
LONG_END = 'END-OF-LONG-PAYLOAD</toast>'
CUT = ' [overflow page]'
CORRUPTED = ' [corrupted data detected]'
# The 30,000-byte payload: its record's local part holds the first 1,383 payload bytes (the
# spill rule keeps 489 + (30,067 - 489) % 4,092 = 1,423 record bytes of the 30,067 on the
# page, 40 of them header and earlier columns), each overflow page 4,092 more.
LOCAL = 1383
PAGE = 4092


def long_payload(size):
    """The fixture's long payload, as fixtures_overflow.long_payload writes it."""
    head = "<toast><visual><binding template='ToastGeneric'><text id='1'>VELK-OVERFLOW-LONG-5 "
    body = ''.join('w%05d ' % i for i in range(size // 7 + 1))
    return head + body[:size - len(head) - len(LONG_END)] + LONG_END


# The chains fixtures: Order 300's payload, whose own bytes end after its local part and five
# overflow pages, where its chain runs into a page that is not its own.
OWN = 'VELK-CHAIN-OWN-300'
OWN_SIZE = 30005
OWN_KEPT = 1388 + 5 * PAGE


def own_payload():
    """Order 300's payload, as fixtures_chains.words writes it."""
    head = f"<toast><visual><binding template='ToastGeneric'><text id='1'>{OWN} "
    end = '</text></binding></visual></toast>'
    body = ''.join('o%05d ' % i for i in range(OWN_SIZE // 7 + 1))
    return head + body[:OWN_SIZE - len(head) - len(end)] + end


class Overflow(e2e.Case):
    def rows(self, fixture, mode):
        """{source: [(payload, arrival time, truncated)]} of the rows carrying `fixture`'s
        long payload marker or the zero-byte row's, from a -csv run."""
        db = self.fixture_copy(f'overflow/{fixture}', f'{"_".join(mode) or "plain"}/{fixture}')
        result = self.velk(['-db', db, '-csv', '-quiet'] + mode)
        self.assertEqual(result.status, 0, result.err)
        header, *rows = csv.reader(result.report())
        payload = header.index('Payload')
        arrival = next(i for i, c in enumerate(header) if 'ArrivalTime' in c)
        found = {}
        for row in rows:
            line = ','.join(row)
            if LONG not in line and 'before-zero' not in line:
                continue
            source = line.split('"src":"', 1)[1].split('"', 1)[0]
            found.setdefault(source, []).append(
                (row[payload], row[arrival].strip(), '"truncated":"true"' in line))
        return found, result

    def test_a_live_row_is_read_whole_in_every_mode(self):
        whole = long_payload(9020)
        cases = [
            ('long_wal.db', [], 'sqlite lib'),
            ('long_wal.db', ['-incl_slack'], 'sqlite lib'),
            # Its cell and overflow pages are current frames of the log: the carve of the
            # frame reads the chain through the live view.
            ('long_wal.db', ['-carve'], 'wal file valid page'),
            ('long_main.db', ['-carve'], 'carve main'),
        ]
        for fixture, mode, source in cases:
            with self.subTest(fixture=fixture, mode=mode):
                found, _ = self.rows(fixture, mode)
                self.assertEqual(list(found), [source])
                [(payload, arrival, truncated)] = found[source]
                self.assertEqual(payload, whole)
                self.assertNotEqual(arrival, '')
                self.assertFalse(truncated)

    def test_a_payload_cut_short_says_so(self):
        whole = long_payload(30000)
        # (fixture, overflow pages read before the chain goes wrong)
        cases = [('chain_loop.db', 3), ('chain_self.db', 2), ('chain_past_end.db', 2),
                 ('chain_short.db', 3)]
        for fixture, pages in cases:
            for mode in (['-carve'], ['-incl_slack']):
                with self.subTest(fixture=fixture, mode=mode):
                    found, result = self.rows(fixture, mode)
                    rows = found.get('carve main', [])
                    if mode == ['-incl_slack'] and fixture in ('chain_loop.db', 'chain_self.db'):
                        # The library reads a loop as far as the stored length asks: its
                        # row is the library's, the own walk does not stand in.
                        self.assertEqual(list(found), ['sqlite lib'], result.err)
                        continue
                    self.assertEqual(list(found), ['carve main'], result.err)
                    [(payload, arrival, truncated)] = rows
                    self.assertEqual(payload, whole[:LOCAL + pages * PAGE] + CUT)
                    self.assertEqual(arrival, '')
                    self.assertTrue(truncated)

    def own_rows(self, fixture, mode):
        """{source: [(payload, truncated)]} of the rows carrying Order 300's marker."""
        db = self.fixture_copy(f'chains/{fixture}', f'{mode[0]}/{fixture}')
        result = self.velk(['-db', db, '-csv', '-quiet'] + mode)
        self.assertEqual(result.status, 0, result.err)
        header, *rows = csv.reader(result.report())
        payload = header.index('Payload')
        found = {}
        for row in rows:
            if len(row) > payload and row[payload].startswith('<toast') and OWN in row[payload]:
                line = ','.join(row)
                source = line.split('"src":"', 1)[1].split('"', 1)[0]
                found.setdefault(source, []).append(
                    (row[payload], '"truncated":"true"' in line))
        return found, result

    def test_a_chain_stops_at_a_page_not_its_own(self):
        own = own_payload()
        # (fixture, the sources of Order 300's walked rows)
        cases = [('free_leaf.db', ['carve main']), ('free_trunk.db', ['carve main']),
                 ('other_table.db', ['carve main']), ('other_cell.db', ['carve main']),
                 # The live view's freelist holds the page; the main file's own version of
                 # the leaf, read as it stands, holds Order 301, whose chain owns it.
                 ('free_leaf_wal.db',
                  ['wal file valid page', 'main db page to be overwritten from wal'])]
        for fixture, sources in cases:
            for mode in (['-carve'], ['-incl_slack']):
                with self.subTest(fixture=fixture, mode=mode):
                    found, result = self.rows_checked(fixture, mode, own)
                    # Under -incl_slack the stale leaf is the slack carve's.
                    walked = sources[:1] if mode == ['-incl_slack'] else sources
                    for source in walked:
                        self.assertEqual(found.get(source), [(own[:OWN_KEPT] + CUT, True)],
                                         result.err)

    def rows_checked(self, fixture, mode, own):
        """own_rows, each of whose payloads holds Order 300's own bytes alone."""
        found, result = self.own_rows(fixture, mode)
        for source, rows in found.items():
            for value, _ in rows:
                self.assertTrue(value.endswith(CUT), (source, value[-40:]))
                self.assertTrue(own.startswith(value[:-len(CUT)]), (source, len(value)))
        return found, result

    def test_the_same_bytes_give_the_same_value(self):
        stale = 'main db page to be overwritten from wal'
        values = {}
        for mode in (['-incl_slack'], ['-carve']):
            found, _ = self.rows('zero_wal.db', mode)
            self.assertEqual(len(found.get(stale, [])), 1, found)
            values[mode[0]] = found[stale][0][0]
            # The live copy is shown as the library shows it, up to its zero byte.
            live = found['sqlite lib' if mode == ['-incl_slack'] else 'wal file valid page']
            self.assertTrue(live[0][0].endswith('before-zero'), live)
        self.assertEqual(values['-incl_slack'], values['-carve'])
        self.assertTrue(values['-carve'].endswith('before-zero' + CORRUPTED), values)


if __name__ == '__main__':
    e2e.run_module_suite()
