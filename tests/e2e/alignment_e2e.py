#!/usr/bin/env python3
"""Deleted rows read at their own record's place and up to its own end
(tests/data/fixtures_alignment.py, tests/data/alignment/truth.json):

- A record whose cell head (and the first bytes of its record header) a freeblock header
  took, its record older than three added columns: read at its own first column.
- A record whose bytes a later cell took from its Tag on, that cell freed again (a freeblock
  header where its head began, then its record header), in UTF-8, UTF-16le and UTF-16be at
  512- and 4096-byte pages: the record ends where the later cell begins.
- The same at the record's end, the later row written after one to three columns were added
  (or of a Type not reported), its payload length one byte or two, in UTF-8 and UTF-16le,
  under -incl_slack, -carve and -parse_chunk; and such a cell that begins just after a whole
  value and runs on past the victim's end: the value is shown whole; and a second later cell
  taken from inside the first one's bytes, freed too: the record ends at the first.
- A record cut by a later cell inside its payload, in a page's gap read as a chunk, and
  beside a live later cell under -incl_slack, -carve and in the -wal read as a chunk: no
  column after the cut shows the later cell's bytes.
- A freed cell of three-byte payload length and rowid at 1024-, 4096- and 65536-byte pages,
  and one at 65536-byte pages whose freeblock took in the next one and then lost its end to
  a new cell: its record offset is the cell's first byte, where the freeblock begins, under
  -incl_slack and in the whole database read as a chunk, and the latter's leaf alone too.
- A record cut a few bytes before its end (a chunk's end): every value whose bytes all lie
  before the cut is shown.
- A record cut by an older cell's head whose row moved 6 bytes on when it was updated (3
  bytes, a one-byte payload length, and deleted after): the payload stops before that head.
- A short later cell (freed or live) after whole values of which two bytes read as a
  freeblock's pointer and two more as a size reaching that cell's end (UTF-16 text at 1024-
  and 4096-byte pages, a time at 65536): the values stay whole.
- An updated row's old head that kept its rowid, header-size byte and serial types up to
  the one the update changed, just before the moved cell (moved 1 to 14 bytes on), over a
  Payload's end or inside a Tag or Group: no value shows its bytes.
- The first 4096 bytes of a run of 1024-byte pages that begins with a table leaf whose
  payload spilled: read at its pages, no value shows the overflow pages' bytes.

Each row is held to the values written: equal, or, in a row marked truncated, empty (a text
or the payload a prefix of its own); a value whose bytes all lie before the cut is shown
whole.

    python3 tests/e2e/alignment_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import csv
import json
import os
import re

import velk_e2e as e2e
import own_bytes_e2e as ob

TRUNCATED = '"truncated":"true"'
OFFSET = re.compile(r'"record offset":"(0x[0-9a-f]+)"')
MARK = re.compile(r'VELK-ALIGN-\S+ ')
# (report caption, truth key, a text a cut may leave a prefix of)
CHECKED = [('Id', 'Id', False), ('HandlerId', 'HandlerId', False), ('Type', 'Type', True),
           ('Tag', 'Tag', True), ('Group', 'Group', True),
           ('Notification ExpiryTime', 'ExpiryTime', False),
           ('Notification ArrivalTime', 'ArrivalTime', False),
           ('DataVersion', 'DataVersion', False), ('PayloadType', 'PayloadType', True),
           ('ActivityId', None, False)]

SHIFTED = ['shifted_4096_8300_3_toast.db', 'shifted_1024_2000_3_badge.db',
           'shifted_1024_2000_2_raw.db', 'shifted_4096_8300_2_tile.db',
           'shifted_4096_200_2_raw.db']
LATER_HEADS = [f'laterhead_{size}_{encoding}.db' for size in (512, 4096)
               for encoding in ('utf8', 'utf16le', 'utf16be')] + \
    [f'laterkind_4096_{encoding}.db' for encoding in ('utf8', 'utf16be')]
# A later row of columns added after the fourteen (or of a Type not reported), its cell at
# the victim's end freed again under a freeblock header.
LATER_WIDE = [f'laterwide_{columns}_{encoding}.db' for columns in (15, 16, 17)
              for encoding in ('utf8', 'utf16le')] + \
    ['laterwide_14_cloud_utf8.db', 'laterwide_15_cloud_utf16le.db',
     'laterwide_after_tag_utf8.db', 'laterwide_after_group_utf8.db',
     'laterwide_after_payloadtype_utf8.db', 'laterwide_after_arrivaltime_utf8.db']
# The same, a second later cell taken from inside the first one's bytes and freed too.
LATER_STACKED = [f'laterstack_4096_{encoding}.db' for encoding in ('utf8', 'utf16le')]
PAST_THE_CUT = [('gap_4096.chunk', '-parse_chunk'), ('cutgroup_4096.db', '-incl_slack'),
                ('cutgroup_4096.db', '-carve'), ('cutgroup_4096.wal', '-parse_chunk')]
FREED_HEADS = [f'freedhead_{size}.db' for size in (1024, 4096, 65536)] + \
    ['freedmerged_65536.db']
CUT_ENDS = ['cutend_bootid.chunk', 'cutend_arrival.chunk']
OLD_HEADS = [('oldhead_4096.db', '-incl_slack'), ('oldhead_4096.db', '-carve')] + \
    [(f'oldshort_4096_{encoding}.db', mode) for encoding in ('utf8', 'utf16le')
     for mode in ('-incl_slack', '-carve', '-parse_chunk')]


# Text or time bytes that read as a freeblock header whose size reaches a short later cell's
# end, no older cell having lain there: the whole values before that cell stay whole.
TEXT_SIZES = [f'textsize_{shape}.db' for shape in ('1024_utf16be_freed', '4096_utf16le_freed',
                                                    '4096_utf16le_live', '65536_utf8_freed',
                                                    '65536_utf8_live')]


# An updated row's old head, its record header kept up to the serial type the update
# changed, just before the moved cell: no value shows its bytes.
OLD_KEPT = ['oldkept_1_utf8_107.db', 'oldkept_8_utf8_155.db', 'oldkept_11_utf16le_121.db',
            'oldkept_14_utf16be_178.db']


def report_rows(result):
    lines = result.report()
    start = next((i for i, line in enumerate(lines) if 'ArrivalTime' in line), None)
    if start is None:
        return []
    header, *rows = csv.reader(lines[start:], delimiter='\t')
    at = [caption.strip() for caption in header]
    return [dict(zip(at, row)) for row in rows]


def wanted_text(key, wanted):
    value = wanted[key]
    if key in ('ExpiryTime', 'ArrivalTime'):
        return ob.shown_time(value)
    if key == 'DataVersion':
        return str(value) if value else ''
    return str(value)


def faults(shown, wanted):
    """What a row shows that its record does not hold, as texts."""
    cut = TRUNCATED in shown['Misc data']
    head, fill, length = wanted['Payload']
    payload = head + fill * (length - len(head))
    found = []
    value = shown['Payload']
    for marker in ob.MARKERS:
        value = value.removesuffix(marker)
    if value != payload and not ((cut or value != shown['Payload']) and payload.startswith(value)):
        found.append(f"Payload {shown['Payload'][:30]!r}...{shown['Payload'][-30:]!r}")
    for caption, key, text in CHECKED:
        own = wanted_text(key, wanted) if key else ''  # every ActivityId written is zero
        value = shown[caption]
        if value == own:
            continue
        if key in wanted['whole']:
            found.append(f'{caption} {value!r}: its bytes lie before the cut, written {own!r}')
        elif not (cut and (value == '' or text and own.startswith(value))):
            found.append(f'{caption} {value!r}, written {own!r}')
    # The Order is the rowid, which a freeblock header may have taken.
    if shown['Order'] not in ('', str(wanted['Order'])):
        found.append(f"Order {shown['Order']!r}")
    if 'offset' in wanted:
        offset = OFFSET.search(shown['Misc data'])
        if offset is None or int(offset.group(1), 16) != wanted['offset']:
            found.append(f"record offset {offset and offset.group(1)}, "
                         f"its cell at {wanted['offset']:#x}")
    return found


class OwnPlaceAndEnd(e2e.Case):
    """The deleted row of each fixture, found by the marker its payload begins with, shows
    its own values only (truth.json)."""

    @classmethod
    def setUpClass(cls):
        with open(os.path.join(e2e.DATA, 'alignment', 'truth.json'), encoding='utf-8') as f:
            cls.truth = json.load(f)

    def check(self, cases):
        for name, mode in cases:
            with self.subTest(fixture=name, mode=mode):
                source = self.fixture_copy(os.path.join('alignment', name))
                result = self.velk(['-db', source, mode, '-csv', '-all_fields',
                                    '-csv_separator', '\t', '-quiet'])
                self.assertEqual(result.status, 0, result.err)
                wanted = self.truth[name]
                mark = MARK.search(wanted['Payload'][0]).group(0)
                rows = [r for r in report_rows(result) if mark in r['Payload']]
                self.assertTrue(rows, f'no row holds {mark!r}')
                found = [f"{r['Misc data']}: {fault}" for r in rows for fault in faults(r, wanted)]
                self.assertEqual(found, [])

    def test_record_whose_head_a_freeblock_took(self):
        self.check([(name, '-incl_slack') for name in SHIFTED])

    def test_record_ends_at_a_later_freed_head(self):
        self.check([(name, '-incl_slack') for name in LATER_HEADS])

    def test_record_ends_at_a_freed_later_cell_of_any_width(self):
        self.check([(name, mode) for name in LATER_WIDE
                    for mode in ('-incl_slack', '-carve', '-parse_chunk')])

    def test_record_ends_at_the_first_of_two_freed_later_cells(self):
        self.check([(name, mode) for name in LATER_STACKED
                    for mode in ('-incl_slack', '-carve', '-parse_chunk')])

    def test_no_value_past_the_cut(self):
        self.check(PAST_THE_CUT)

    def test_offset_of_a_three_byte_head_is_its_cell(self):
        self.check([(name, mode) for name in FREED_HEADS
                    for mode in ('-incl_slack', '-parse_chunk')] +
                   [('freedmerged_65536.chunk', '-parse_chunk')])

    def test_whole_values_before_the_cut_are_kept(self):
        self.check([(name, '-parse_chunk') for name in CUT_ENDS])

    def test_payload_ends_before_an_older_head(self):
        self.check(OLD_HEADS)

    def test_whole_values_before_bytes_that_only_read_as_a_freeblock_header(self):
        self.check([(name, mode) for name in TEXT_SIZES
                    for mode in ('-incl_slack', '-carve', '-parse_chunk')])

    def test_values_end_before_an_old_head_that_kept_its_record_header(self):
        self.check([(name, mode) for name in OLD_KEPT
                    for mode in ('-incl_slack', '-carve', '-parse_chunk')])

    def test_cluster_of_small_pages_is_read_at_its_pages(self):
        self.check([('cluster_1024.chunk', '-parse_chunk')])


if __name__ == '__main__':
    e2e.run_module_suite()
