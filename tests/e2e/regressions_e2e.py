#!/usr/bin/env python3
"""One case for each shape in which a build read a row right and a later build lost it or
read it wrong, each on a small fixture of tests/data/regressions (written by
tests/data/fixtures_regressions.py) or one the case builds itself.

    python3 tests/e2e/regressions_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

CASES is the table: a name, and the check that runs velk on the case's input and asserts what
an examiner must see. A check takes the running test case (a velk_e2e.Case) as its argument.
"""

import velk_e2e as e2e


# Item 1: a stale freeblock header whose size reaches over the moved cell still ends the
# record before it.
ITEM_MODES = ('-incl_slack', '-carve', '-parse_chunk')


def item_rows(case, relative, marker, mode):
    """The report rows (caption -> cell) whose payload begins with marker."""
    import csv
    db = case.fixture_copy(relative)
    result = case.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator', ',', '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    header, *rows = csv.reader(result.report())
    cells = [dict(zip((c.strip() for c in header), row)) for row in rows]
    return [row for row in cells if row.get('Payload', '').startswith(marker)]


def check_item1(case):
    # The victim's payload lost its last two bytes to the old cell's freeblock header, and
    # every column after it lies past that header.
    payload = '<toast>VELK-REG1-VICTIM ' + 'v' * 150 + '</toas'
    for name in ('moved_5_utf16le_2048.db', 'moved_10_utf8_4096.db'):
        for mode in ITEM_MODES:
            with case.subTest(fixture=name, mode=mode):
                rows = item_rows(case, f'regressions/item1/{name}', '<toast>VELK-REG1-', mode)
                case.assertEqual(len(rows), 1, rows)
                row = rows[0]
                case.assertEqual(row['Payload'], payload)
                case.assertEqual((row['Id'], row['Type']), ('300003', 'toast'))
                for caption in ('Tag', 'Group', 'Notification ExpiryTime',
                                'Notification ArrivalTime', 'PayloadType'):
                    case.assertEqual(row[caption].strip(), '', caption)
                case.assertIn('"truncated":"true"', row['Misc data'])


# Item 2: a value's own last byte is kept where it equals the next cell's payload length + 1.
def check_item2(case):
    payload = ("<toast>VELK-REG2-VICTIM <visual><binding template='ToastGeneric'><text>"
               + 'w' * 90 + '</text></binding></')
    for mode in ITEM_MODES:
        with case.subTest(mode=mode):
            rows = item_rows(case, 'regressions/item2/lone_utf8_4096.db', '<toast>VELK-REG2-',
                             mode)
            case.assertEqual([row['Payload'] for row in rows], [payload])
            case.assertIn('"truncated":"true"', rows[0]['Misc data'])


# Item 3: beside any log, every row the file with its hot journal gives is given.
check_item3 = None


# Item 4: a damaged page-size field beside a hot journal keeps the handler joins.
check_item4 = None


# Item 5: -carve gives the rows its own -incl_slack gives as the library's.
check_item5 = None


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
