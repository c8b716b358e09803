#!/usr/bin/env python3
"""Acceptance cases of payloads that run onto overflow pages: a live row is read whole in
every mode, a payload whose chain goes wrong is written as far as the chain is good and says
it was cut, and the same stored bytes give the same value whichever mode reads them.

    python3 tests/e2e/overflow_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

Each case runs velk with -csv on a copy of a fixture of tests/data/overflow.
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
