#!/usr/bin/env python3
"""Recovered rows whose values are their own record's although the bytes that place the
record are gone (tests/data/fixtures_ownvalues.py):

- A row deleted after two columns were added to Notification, its record holding the 14
  columns it was written with, whose payload length, rowid and header-size byte the
  freeblock header took: recovered under -incl_slack with the values written, not read one
  column over.
- A row whose rowid took three bytes, two of them under the freeblock header: reported at
  the freeblock's start (the cell pointer it had), not at the rowid's surviving byte.
- A hot journal read alone under -parse_chunk: each page image lies between a page number
  and a checksum, and no row takes those words or the next image's bytes for its values.

Each row is held to the values the fixture wrote: equal, or empty in a row marked cut (its
payload then a prefix of the one written).

    python3 tests/e2e/ownvalues_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import csv
import json
import os
import pathlib
import re
import sys

import velk_e2e as e2e

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'data'))
import fixtures_ownvalues as fo  # noqa: E402
import own_bytes_e2e as ob  # noqa: E402

TRUNCATED = '"truncated":"true"'
OFFSET = re.compile(r'"record offset":"(0x[0-9a-f]+)"')
# The values a row must show as written, or empty when it is marked cut.
CHECKED = ['Id', 'HandlerId', 'Type', 'Tag', 'Group', 'PayloadType', 'Notification ArrivalTime',
           'Notification ExpiryTime']


def report_rows(result):
    """The report's rows, each by caption."""
    table = list(csv.reader(result.report()))
    if not table:
        return []
    header, *rows = table
    at = {caption.strip(): i for i, caption in enumerate(header)}
    return [{caption: row[i] for caption, i in at.items() if i < len(row)} for row in rows]


def written(row):
    """A row as the fixture wrote it (a tuple in INSERT order), by the report's captions."""
    return {'Order': str(row[0]), 'Id': str(row[1]), 'HandlerId': str(row[2]), 'Type': row[4],
            'Payload': row[5].decode(), 'Tag': row[6], 'Group': row[7],
            'Notification ExpiryTime': ob.shown_time(row[8]),
            'Notification ArrivalTime': ob.shown_time(row[9]), 'PayloadType': row[11]}


def differences(shown, wanted):
    """What a row shows that its record does not hold, as texts; none for a row of its own
    values."""
    cut = TRUNCATED in shown['Misc data']
    found = []
    payload = shown['Payload']
    for marker in ob.MARKERS:
        payload = payload.removesuffix(marker)
    if payload != wanted['Payload'] and not (
            (cut or payload != shown['Payload']) and wanted['Payload'].startswith(payload)):
        found.append(f"Payload {shown['Payload'][-50:]!r}")
    # The Order is the rowid, which a freeblock header may have taken.
    for caption in CHECKED + ['Order']:
        if shown[caption] != wanted[caption] and not (
                shown[caption] == '' and (cut or caption == 'Order')):
            found.append(f'{caption} {shown[caption]!r}, written {wanted[caption]!r}')
    return found


class FreedCells(e2e.Case):
    """A deleted row whose cell's first bytes a freeblock header took, each database a page
    size of 1024, 4096 or 65536 bytes: -incl_slack gives it once, with the values written,
    at the file offset where its cell began (tests/data/ownvalues/freed_cells.json)."""

    # (database, the deleted row as written, its marker)
    ADDED = [(f'added_{size}.db', fo.added_row(fo.ADDED_DELETED), fo.added_mark(fo.ADDED_DELETED))
             for size in fo.FREED_PAGE_SIZES]
    ROWID = [(f'rowid_{size}.db', fo.rowid_row(fo.ROWID_DELETED), fo.rowid_mark(fo.ROWID_DELETED))
             for size in fo.FREED_PAGE_SIZES]

    def check_cases(self, cases):
        with open(os.path.join(e2e.DATA, 'ownvalues', fo.OFFSETS_FILE), encoding='utf-8') as f:
            cells = json.load(f)
        for name, row, mark in cases:
            with self.subTest(db=name):
                db = self.fixture_copy(os.path.join('ownvalues', name))
                result = self.velk(['-db', db, '-incl_slack', '-csv', '-all_fields', '-quiet'])
                self.assertEqual(result.status, 0, result.err)
                wanted = written(row)
                found = [r for r in report_rows(result) if mark in r['Payload']]
                self.assertEqual(len(found), 1, result.out)
                self.assertEqual(differences(found[0], wanted), [], found[0])
                self.assertEqual(cells[name]['Id'], row[1])
                offset = OFFSET.search(found[0]['Misc data'])
                self.assertIsNotNone(offset, found[0])
                self.assertEqual(int(offset.group(1), 16), cells[name]['offset'], found[0])

    def test_record_older_than_added_columns(self):
        """Its payload length, rowid and header-size byte under the freeblock header, 14 of
        the table's 16 columns in its record."""
        self.check_cases(self.ADDED)

    def test_three_byte_rowid_placed_at_its_cell(self):
        """Its two-byte payload length and the first two bytes of its rowid under the
        freeblock header, the rowid's last byte kept."""
        self.check_cases(self.ROWID)


class JournalAsChunk(e2e.Case):
    """A hot journal of 1024- and 2048-byte pages read alone under -parse_chunk: every row
    it gives is a row the fixture wrote, with that row's values (or, marked cut, empty ones
    and a prefix of its payload), and every row whose text the journal holds whole is
    given."""

    def test_rows_hold_their_own_values(self):
        rows = {str(r[1]): written(r) for r in fo.journal_rows()}
        for size in fo.JOURNAL_PAGE_SIZES:
            with self.subTest(page_size=size):
                journal = self.fixture_copy(os.path.join('ownvalues', f'hot_{size}.journal'))
                with open(journal, 'rb') as f:
                    saved = f.read()
                result = self.velk(['-db', journal, '-parse_chunk', '-csv',
                                    '-all_fields', '-quiet'])
                self.assertEqual(result.status, 0, result.err)
                faults, given = [], set()
                for shown in report_rows(result):
                    wanted = rows.get(shown['Id'])
                    where = f"Id {shown['Id']} {shown['Misc data']}"
                    if wanted is None:
                        faults.append(f"{where}: no row written {shown['Payload'][:40]!r}")
                        continue
                    faults += [f'{where}: {d}' for d in differences(shown, wanted)]
                    given.add(shown['Id'])
                self.assertEqual(faults, [])
                whole = {str(r[1]) for r in fo.journal_rows() if r[5] in saved}
                self.assertGreater(len(whole), fo.JOURNAL_ROWS // 2)
                self.assertEqual(whole - given, set())


if __name__ == '__main__':
    e2e.run_module_suite()
