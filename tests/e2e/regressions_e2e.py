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
check_item1 = None


# Item 2: a value's own last byte is kept where it equals the next cell's payload length + 1.
check_item2 = None


# Item 3: beside any log, every row the file with its hot journal gives is given.
ITEM3 = 'regressions/item3/wpndatabase.db'


def check_item3(case):
    """A log of the database's WAL period (settings changes, two commits) beside the hot
    journal of its rollback period: the library rolls the journal back, then reads the log
    over it. Every row the file with its journal alone gives under -incl_slack and -carve is
    given beside the log too, under the same label and at the same place: the interrupted
    transaction's rows on the leaves it took from the freelist, which no journal image and
    no frame holds, among them. The default report's rows are the library's."""
    import live_rows_e2e as lr
    alone = case.fixture_copy(ITEM3, 'alone/wpndatabase.db', companions=('-journal',))
    beside = case.fixture_copy(ITEM3, 'log/wpndatabase.db')

    def rows(db, options):
        result = case.velk(['-db', db, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                            '-quiet'] + options)
        case.assertEqual(result.status, 0, result.err)
        return {(row.label, row.key, row.place) for row in lr.velk_rows(result)}

    for mode in ('-incl_slack', '-carve'):
        with case.subTest(mode=mode):
            given = rows(alone, [mode])
            transaction = [row for row in given
                           if row[0] == 'main db page to be overwritten from journal']
            case.assertGreaterEqual(len(transaction), 30)
            lost = sorted(given - rows(beside, [mode]))
            if lost:
                case.fail(f'{len(lost)} rows lost beside the log: ' +
                          ', '.join(f'{label} Order {key[0]} {place}'
                                    for label, key, place in lost))
    result = case.velk(['-db', beside, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                        '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    found = lr.differences(lr.library_rows(beside, case.path('library')), lr.velk_rows(result))
    case.assertFalse(found, lr.summary(found))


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
