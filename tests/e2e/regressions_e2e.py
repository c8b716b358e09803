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
check_item3 = None


# Item 4: a damaged page-size field beside a hot journal keeps the handler joins.
check_item4 = None


# Item 5: -carve gives the rows its own -incl_slack gives as the library's.
check_item5 = None


# Item 6: another database's journal decides labels, never whether a main file row appears.
# ownvalues/hot_2048 (2048-byte pages, its own hot journal) beside the hot journals of other
# databases (4096- and 8192-byte pages, played over the file's pages they cover): the deleted
# row at 0x102d5 (Id 3039, on a page no tree or freelist of the file names) is still given,
# under the interrupted transaction's label, in -incl_slack and -carve; and where the library
# cannot read the database the rollback leaves, no row whose page the file's own journal gives
# to its interrupted transaction is live (the walk of that database reads such rows from the
# file as it stands, which proves nothing then). Nor is a row of no proven value live.
ITEM6_DB = 'ownvalues/hot_2048/wpndatabase.db'
# Journal -> whether the library reads the database its rollback leaves. The one of 8192-byte
# pages saves a page past the file's end: the library reads the file as it stands, and its
# rows, the interrupted transaction's included, are live in every mode.
ITEM6_JOURNALS = {'hotjournal/wpndatabase.db-journal': False,
                  'journal/wpndatabase.db-journal': False,
                  'rollback/large_pages/wpndatabase.db-journal': True}
ITEM6_ROW = ('db@0x102d5', '3039')
ITEM6_TRANSACTION = 'main db page to be overwritten from journal'
ITEM6_LIVE = {'sqlite lib', 'carve main', 'carve main from wal data', 'wal file valid page',
              'journal file valid page'}


def item6_rows(case, db, mode):
    import live_rows_e2e as lr  # here, so the other slots' imports stay as they are
    result = case.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                        '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    return lr.velk_rows(result)


def check_item6(case):
    own = case.fixture_copy(ITEM6_DB, 'own/wpndatabase.db')
    # The places of the file that its own journal gives to the interrupted transaction.
    written = {row.place for row in item6_rows(case, own, '-carve')
               if row.label == ITEM6_TRANSACTION}
    case.assertIn(ITEM6_ROW[0], written)
    for n, (journal, library_reads) in enumerate(ITEM6_JOURNALS.items()):
        db = case.fixture_copy(ITEM6_DB, f'other{n}/wpndatabase.db', companions=())
        e2e.copy_writable(f'{e2e.DATA}/{journal}', db + '-journal')
        for mode in ('-incl_slack', '-carve'):
            with case.subTest(journal=journal, mode=mode):
                rows = item6_rows(case, db, mode)
                kept = [row.label for row in rows
                        if row.place == ITEM6_ROW[0] and row.key[1] == ITEM6_ROW[1]]
                case.assertEqual(kept, [ITEM6_TRANSACTION])
                live = [f'{row.label} {row.place}' for row in rows
                        if row.label in ITEM6_LIVE and row.place in written]
                if not library_reads:
                    case.assertEqual(live, [])
                unproven = [row.place for row in rows if row.label in ITEM6_LIVE and
                            row.key[:2] == ('0', '0') and not any(row.key[2:])]
                case.assertEqual(unproven, [])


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
