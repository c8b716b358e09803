#!/usr/bin/env python3
"""Acceptance cases of raw page chunks: a chunk cut anywhere gives the same records, each
once, whether its pages lie in one run or in runs at different offsets, bare records are
read whole whatever their length and lead, and a chunk of millions of tiny records is read in
memory bounded by its size.

    python3 tests/e2e/chunk_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import csv
import os
import re
import subprocess

import velk_e2e as e2e

OFFSET = re.compile(r'"record offset":"0x([0-9a-f]+)"')
# Zero bytes in front of the four pages: none, the sector multiples a partition may start
# at, and an odd cut.
LEADS = [0, 512, 1024, 2048, 3584, 1001]
PAGES_RECORDS = 60


def chunk_rows(result, name):
    """(record offset, the row with its offset and the chunk's name taken out) per row."""
    rows = []
    for row in result.report()[1:]:
        offset = OFFSET.search(row)
        rows.append((int(offset.group(1), 16) if offset else None,
                     OFFSET.sub('', row).replace(name, '')))
    return rows


def read_chunk(case, name, data):
    """velk -parse_chunk on data written as name in the case's folder: its result (status 0
    asserted) and its rows as chunk_rows gives them."""
    with open(case.path(name), 'wb') as f:
        f.write(data)
    result = case.velk(['-db', name, '-parse_chunk', '-csv', '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    return result, chunk_rows(result, name)


# The 43-byte cell SQLite writes for one notification of the platform's schema: Order 7 (the
# rowid), Id 7, HandlerId 2, ActivityId NULL, Type 'badge', an empty Payload, empty Tag and
# Group, ExpiryTime and ArrivalTime (8-byte integers), DataVersion 0, PayloadType 'Xml',
# BootId 0, ExpiresOnReboot 0.
TINY_CELL = bytes.fromhex('2907'                                # payload size, rowid
                          '0f00010100170c0d0d060608130808'       # record header
                          '0702' '6261646765'                     # Id, HandlerId, 'badge'
                          '01da6c8001a42800' '01da6bb6d73a6800'   # ExpiryTime, ArrivalTime
                          '586d6c')                               # 'Xml'


class ChunkAtAnyLead(e2e.Case):
    def test_every_record_once_whatever_the_lead(self):
        pages = os.path.join(e2e.DATA, 'chunkcut', 'pages.bin')
        with open(pages, 'rb') as f:
            data = f.read()
        aligned = None
        for lead in LEADS:
            with self.subTest(lead=lead):
                result, rows = read_chunk(self, f'lead{lead}.bin', bytes(lead) + data)
                self.assertEqual(len(rows), PAGES_RECORDS, result.out)
                self.assertEqual(len({offset for offset, _ in rows}), PAGES_RECORDS)
                orders = sorted(int(m) for m in re.findall(r'>Chunk (\d+)<', result.out))
                self.assertEqual(orders, list(range(1, PAGES_RECORDS + 1)))
                if aligned is None:
                    aligned = rows
                    continue
                # The same records with the same values, each where the lead moved it.
                self.assertEqual(rows, [(offset + lead, row) for offset, row in aligned])


def pages_chunk():
    with open(os.path.join(e2e.DATA, 'chunkcut', 'pages.bin'), 'rb') as f:
        return f.read()


class ChunkRunsAtOwnPhase(e2e.Case):
    # (zero bytes in front, zero bytes inserted after the second page): the two runs of
    # pages lie at different offsets from a 4096-byte step, and each is read at its own.
    CASES = [(0, 512), (0, 1000), (1001, 512), (3584, 1000), (512, 3584), (0, 4096 + 100)]

    def test_every_record_once_in_both_runs(self):
        data = pages_chunk()
        half = 2 * 4096
        _, aligned = read_chunk(self, 'aligned.bin', data)
        self.assertEqual(len(aligned), PAGES_RECORDS)
        for lead, inserted in self.CASES:
            with self.subTest(lead=lead, inserted=inserted):
                _, rows = read_chunk(self, f'runs{lead}_{inserted}.bin',
                                     bytes(lead) + data[:half] + bytes(inserted) + data[half:])
                # The same records with the same values (none from the bytes of two), each
                # where the lead and the inserted bytes moved it.
                moved = [(offset + lead + (inserted if offset >= half else 0), row)
                         for offset, row in aligned]
                self.assertEqual(sorted(rows), sorted(moved))


# The page size of each chunk of pages in chunkcut/.
PAGE_SIZES = {'pages512.bin': 512, 'pages1024.bin': 1024, 'pages.bin': 4096}


class RunsOfEveryPageSizeWhole(e2e.Case):
    # (zero bytes in front, the first run, zero bytes between, the second run), a run being
    # (chunk in chunkcut/, its first page, pages): runs of 512-, 1024- and 4096-byte pages
    # at offsets that are no multiple of a 4096-byte step, runs of one page, and runs of two
    # page sizes side by side. Each run must be read at its own phase and page size.
    LAYOUTS = [
        (0, ('pages512.bin', 0, 1), 97, ('pages512.bin', 1, 15)),
        (97, ('pages512.bin', 0, 2), 97, ('pages512.bin', 2, 14)),
        (3584, ('pages512.bin', 0, 3), 1000, ('pages512.bin', 3, 13)),
        (0, ('pages512.bin', 0, 8), 1000, ('pages512.bin', 8, 8)),
        (1001, ('pages512.bin', 0, 11), 1000, ('pages512.bin', 11, 5)),
        (512, ('pages512.bin', 0, 15), 97, ('pages512.bin', 15, 1)),
        (0, ('pages512.bin', 0, 5), 4196, ('pages512.bin', 5, 11)),
        (0, ('pages1024.bin', 0, 1), 97, ('pages1024.bin', 1, 15)),
        (3584, ('pages1024.bin', 0, 1), 512, ('pages1024.bin', 1, 15)),
        (3584, ('pages1024.bin', 0, 3), 1536, ('pages1024.bin', 3, 13)),
        (1001, ('pages1024.bin', 0, 5), 1000, ('pages1024.bin', 5, 11)),
        (97, ('pages1024.bin', 0, 5), 1536, ('pages1024.bin', 5, 11)),
        (0, ('pages1024.bin', 0, 11), 512, ('pages1024.bin', 11, 5)),
        (512, ('pages1024.bin', 0, 15), 97, ('pages1024.bin', 15, 1)),
        (512, ('pages.bin', 0, 1), 3584, ('pages.bin', 1, 3)),
        (3584, ('pages.bin', 0, 1), 512, ('pages.bin', 1, 3)),
        (1001, ('pages.bin', 0, 2), 1000, ('pages.bin', 2, 2)),
        (0, ('pages.bin', 0, 3), 97, ('pages.bin', 3, 1)),
        (1001, ('pages512.bin', 0, 6), 97, ('pages.bin', 0, 2)),
        (0, ('pages.bin', 0, 2), 1000, ('pages512.bin', 4, 9)),
        (512, ('pages1024.bin', 0, 2), 0, ('pages.bin', 2, 2)),
        (97, ('pages.bin', 1, 1), 0, ('pages1024.bin', 8, 6)),
        # The last run begins inside the region's last read.
        (0, ('pages512.bin', 0, 3), 97, ('pages512.bin', 3, 3)),
        (1023, ('pages1024.bin', 0, 8), 3, ('pages1024.bin', 8, 3)),
        (3584, ('pages512.bin', 0, 8), 97, ('pages512.bin', 8, 3)),
        (0, ('pages1024.bin', 0, 8), 1000, ('pages1024.bin', 8, 3)),
        # A chunk that begins with a leaf page, whose bytes where a log's first frame holds
        # its salts are zero, and where pages at a 1024- or 4096-byte stride from it hold a
        # number and zeros as a frame header would: no log with a damaged header.
        (0, ('pages512.bin', 0, 1), 3, ('pages512.bin', 1, 15)),
        (0, ('pages512.bin', 0, 2), 3, ('pages512.bin', 2, 3)),
        (0, ('pages512.bin', 0, 5), 1000, ('pages512.bin', 5, 11)),
    ]

    def run_bytes(self, run):
        fixture, first, pages = run
        size = PAGE_SIZES[fixture]
        with open(os.path.join(e2e.DATA, 'chunkcut', fixture), 'rb') as f:
            data = f.read()
        return data[first * size:(first + pages) * size]

    def test_every_record_of_each_run_whole(self):
        alone = {}
        for lead, first, gap, second in self.LAYOUTS:
            with self.subTest(lead=lead, first=first, gap=gap, second=second):
                runs = [self.run_bytes(first), self.run_bytes(second)]
                expected = []
                for run, at in zip((first, second), (lead, lead + len(runs[0]) + gap)):
                    if run not in alone:
                        _, alone[run] = read_chunk(self, 'alone.bin', self.run_bytes(run))
                        self.assertTrue(alone[run], run)
                    expected += [(offset + at, row) for offset, row in alone[run]]
                result, rows = read_chunk(self, 'runs.bin',
                                          bytes(lead) + runs[0] + bytes(gap) + runs[1])
                # Every record a run gives alone, whole and with the same values, where the
                # lead and the bytes between moved it; none cut, none from the bytes of two.
                self.assertEqual(sorted(rows), sorted(expected), result.out)
                self.assertNotIn('truncated', result.out)


class PagesLongerThanARead(e2e.Case):
    # chunkcut/interior8192.bin: an interior root of 8192-byte pages whose divider cells took
    # the last bytes of Order 1's Tag in the old leaf cells below them, then a leaf.
    ROOT_BYTES = 8192
    CUT_ID = '701'
    WHOLE = 9  # Orders 2 to 5 below the divider cells, Orders 1 to 5 in the leaf

    def test_records_end_where_the_cells_of_the_page_begin(self):
        self.check_cut(self.fixture_copy(os.path.join('chunkcut', 'interior8192.bin')),
                       self.WHOLE)

    def test_an_interior_page_alone_is_read_at_its_size(self):
        # The root alone, as a page cut out of a log frame is: no leaf after it gives its
        # page size, the file's length and its header do. Orders 2 to 5 below its cells.
        with open(os.path.join(e2e.DATA, 'chunkcut', 'interior8192.bin'), 'rb') as f:
            root = f.read(self.ROOT_BYTES)
        name = self.path('root_alone.bin')
        with open(name, 'wb') as f:
            f.write(root)
        self.check_cut(name, 4)

    def check_cut(self, name, whole_count):
        result = self.velk(['-db', name, '-parse_chunk', '-csv', '-all_fields', '-quiet'])
        self.assertEqual(result.status, 0, result.err)
        header, *rows = csv.reader(result.report())
        at = {caption.strip(): i for i, caption in enumerate(header)}
        whole, cut = [], []
        for row in rows:
            offset = int(OFFSET.search(row[at['Misc data']]).group(1), 16)
            in_root_gap = row[at['Id']] == self.CUT_ID and offset < self.ROOT_BYTES
            (cut if in_root_gap else whole).append(row)
        # The record the divider cells cut is given as far as its own bytes go: no value from
        # the bytes of the cells, the row marked cut.
        self.assertEqual(len(cut), 1, result.out)
        order = int(self.CUT_ID) - 700
        for caption, own in (('Tag', f'VELK-INTERIOR-TAG-{order:04d}'),
                             ('Group', f'Group-{order:04d}')):
            self.assertTrue(own.startswith(cut[0][at[caption]]), (caption, cut[0][at[caption]]))
        self.assertEqual(cut[0][at['Notification ArrivalTime']].strip(), '')
        self.assertIn('"truncated"', cut[0][at['Misc data']])
        # Every other record whole, with its own Tag and Group.
        self.assertEqual(len(whole), whole_count, result.out)
        for row in whole:
            order = int(row[at['Id']]) - 700
            self.assertEqual((row[at['Tag']], row[at['Group']]),
                             (f'VELK-INTERIOR-TAG-{order:04d}', f'Group-{order:04d}'))
            self.assertNotIn('truncated', row[at['Misc data']])


class BareRecordsAnyLead(e2e.Case):
    # (fixture, first Order, records, leads): records of 1500 bytes, many lying across a
    # 4096-byte step and some far past it, and records of 6000 bytes, longer than a step.
    CASES = [('bare1500.bin', 1, 30, [0, 3584, 4000, 4095, 1001, 2600]),
             ('bare6000.bin', 101, 8, [0, 3584, 100, 4090])]

    def test_every_record_whole_wherever_it_starts(self):
        for fixture, first, count, leads in self.CASES:
            with open(os.path.join(e2e.DATA, 'chunk', fixture), 'rb') as f:
                data = f.read()
            size = len(data) // count
            for lead in leads:
                with self.subTest(fixture=fixture, lead=lead):
                    result, rows = read_chunk(self, f'lead{lead}_{fixture}', bytes(lead) + data)
                    # One row per record, at its cell, with the whole payload: no record cut
                    # at a step, none read from the bytes of two.
                    self.assertEqual(sorted(offset for offset, _ in rows),
                                     [lead + i * size for i in range(count)], result.out)
                    for order in range(first, first + count):
                        whole = [row for _, row in rows
                                 if f'Bare {order}&lt;' in row or f'Bare {order}<' in row]
                        self.assertEqual(len(whole), 1, order)
                        self.assertIn('</toast>', whole[0])
                        self.assertNotIn('truncated', whole[0])


class TinyRecordsChunk(e2e.Case):
    CHUNK_BYTES = 3 << 20

    def run_peak(self, name):
        """velk -parse_chunk on the file: its report and its peak RSS in KiB. A sanitizer
        build keeps freed blocks aside (256 MiB of them by default): here it reuses them at
        once, so that the peak measures what velk holds."""
        env = dict(os.environ)
        env['ASAN_OPTIONS'] = ':'.join(filter(None, [
            env.get('ASAN_OPTIONS'), 'quarantine_size_mb=0', 'thread_local_quarantine_size_kb=0']))
        with open(self.path('report'), 'wb') as out:
            child = subprocess.Popen([os.path.abspath(e2e.VELK), '-db', name, '-parse_chunk',
                                      '-csv', '-quiet'], cwd=self.tmp, stdout=out,
                                     stderr=subprocess.DEVNULL, env=env)
            _, status, usage = os.wait4(child.pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        with open(self.path('report'), encoding='utf-8') as f:
            return e2e.Run(0, f.read(), ''), usage.ru_maxrss

    def test_many_tiny_records_same_rows_in_bounded_memory(self):
        cell = TINY_CELL
        self.assertEqual(len(cell), 43)
        with open(self.path('one.bin'), 'wb') as f:
            f.write(cell)
        one, _ = self.run_peak('one.bin')
        (_, expected), = chunk_rows(one, 'one.bin')
        # What a run takes whatever the chunk's size: a thousand records, enough for the
        # report to be written on several threads.
        with open(self.path('few.bin'), 'wb') as f:
            f.write(cell * 1000)
        _, floor = self.run_peak('few.bin')
        count = self.CHUNK_BYTES // len(cell)
        with open(self.path('tiny.bin'), 'wb') as f:
            f.write(cell * count)
        result, peak = self.run_peak('tiny.bin')
        rows = chunk_rows(result, 'tiny.bin')
        # Every cell once, in file order, each row the row of the cell alone.
        self.assertEqual(len(rows), count)
        first = rows[0][0]
        self.assertEqual([offset for offset, _ in rows],
                         [first + i * len(cell) for i in range(count)])
        self.assertEqual({row for _, row in rows}, {expected})
        # The records are held compactly: a few times the chunk above what the run of one
        # record takes (KiB); kept whole they took over thirty times.
        self.assertLess(peak, floor + 4 * self.CHUNK_BYTES // 1024)


if __name__ == '__main__':
    e2e.run_module_suite()
