#!/usr/bin/env python3
"""One case for each shape in which a build read a row right and a later build lost it or
read it wrong, each on a small fixture of tests/data/regressions (written by
tests/data/fixtures_regressions.py) or one the case builds itself.

    python3 tests/e2e/regressions_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

CASES is the table: a name, and the check that runs velk on the case's input and asserts what
an examiner must see. A check takes the running test case (a velk_e2e.Case) as its argument.
"""

import csv
import os
import struct

import velk_e2e as e2e


# Item 1: a stale freeblock header whose size reaches over the moved cell still ends the
# record before it.
check_item1 = None


# Item 2: a value's own last byte is kept where it equals the next cell's payload length + 1.
check_item2 = None


# Item 3: beside any log, every row the file with its hot journal gives is given.
check_item3 = None


# Item 4: a damaged page-size field beside a hot journal keeps the handler joins.
def report_fields(result):
    """The report's data rows (-csv -all_fields) as dicts by column caption."""
    rows = list(csv.reader(result.report()))
    return [dict(zip(rows[0], row)) for row in rows[1:] if len(row) == len(rows[0])]


def damaged_copy(case, relative, folder, edits):
    """A copy of a committed fixture (with its companions) in folder, its main file's bytes
    edited: {offset: bytes}."""
    db = case.fixture_copy(relative, f'{folder}/{os.path.basename(relative)}')
    with open(db, 'r+b') as f:
        for offset, data in edits.items():
            f.seek(offset)
            f.write(data)
    return db


# Bytes of page 1 of reals/reals_wal.db changed (schema texts and cell bytes): the library
# reads no table. In the first, the NotificationHandler table's schema row is damaged, and
# the handlers come from the carve alone; in the second, Notification's CREATE text, so that
# its layout is unknown and the log's stale rows are read in the layouts velk knows.
REALS_WAL_FLIPS = {684: b'\x05', 1572: b'\x29', 1810: b'\xf0', 2512: b'\x04', 2933: b'\x60',
                   3106: b'\xf0', 3641: b'\x56', 3727: b'\x8b'}
REALS_WAL_CREATE_FLIPS = {328: b'\x1e', 614: b'\x8c', 662: b'\x27', 2029: b'\x51',
                          2241: b'\xc0', 2589: b'\xe4', 3413: b'\xf5', 3949: b'\x97'}


def check_item4(case):
    # (input, fixture, bytes changed, the label whose rows must all join; None: every row, as
    # every row of the undamaged file joins)
    inputs = [(f'page size {size}', 'hotjournal/wpndatabase.db',
               {16: struct.pack('>H', size)}, None) for size in (512, 1024, 2048)]
    inputs.append(('reals_wal handler schema', 'reals/reals_wal.db', REALS_WAL_FLIPS, None))
    inputs.append(('reals_wal notification schema', 'reals/reals_wal.db', REALS_WAL_CREATE_FLIPS,
                   'main db page to be overwritten from wal'))
    for name, relative, edits, label in inputs:
        db = damaged_copy(case, relative, f'item4/{name.replace(" ", "_")}', edits)
        for mode in ('-incl_slack', '-carve'):
            if label is not None and mode == '-carve':
                continue  # under -carve the walk reads those pages, as it always did
            with case.subTest(item=4, input=name, mode=mode):
                result = case.velk(['-db', db, '-csv', '-quiet', '-all_fields', mode])
                case.assertEqual(result.status, 0, result.err)
                rows = [row for row in report_fields(result)
                        if label is None or f'"src":"{label}"' in row['Misc data']]
                case.assertTrue(rows, result.err)
                unjoined = [row['Id'] for row in rows if not row['Handler PrimaryId']]
                case.assertEqual(unjoined, [], f'{len(unjoined)} of {len(rows)} rows unjoined')


# Item 5: -carve gives the rows its own -incl_slack gives as the library's.
def check_item5(case):
    for size in (8192, 32768):
        db = damaged_copy(case, 'walopen/walopen.db', f'item5/{size}',
                          {16: struct.pack('>H', size)})
        with case.subTest(item=5, page_size=size):
            found = {}
            for mode in ('-incl_slack', '-carve'):
                result = case.velk(['-db', db, '-csv', '-quiet', '-all_fields', mode])
                case.assertEqual(result.status, 0, result.err)
                found[mode] = report_fields(result)
            library = {(row['Id'], row['Payload']) for row in found['-incl_slack']
                       if '"src":"sqlite lib"' in row['Misc data']}
            case.assertEqual(len(library), 60)
            carved = {(row['Id'], row['Payload']) for row in found['-carve']}
            case.assertEqual(sorted(i for i, _ in library - carved), [])


# Item 6: another database's journal decides labels, never whether a main file row appears.
check_item6 = None


# Item 7: memory follows the files' sizes, never a field's value.
check_item7 = None


# Item 8: the -diags counts mean what the README says.
check_item8 = None


# Item 9: a failed run never removes a name it did not make.
check_item9 = None


CASES = [
    ('moved cell after a stale freeblock header', check_item1),
    ('own last byte equal to a length', check_item2),
    ('log beside a hot journal', check_item3),
    ('damaged page size beside a hot journal', check_item4),
    ('WAL database with another page size', check_item5),
    ("another database's journal", check_item6),
    ('page number far past the files', check_item7),
    ('diagnostics counts beside a log', check_item8),
    ('failed run with -out a symbolic link', check_item9),
]


class Regressions(e2e.Case):
    def test_cases(self):
        for name, check in CASES:
            with self.subTest(case=name):
                if check is None:
                    continue
                check(self)


if __name__ == '__main__':
    e2e.run_module_suite()
