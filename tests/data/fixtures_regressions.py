"""Fixture sets `regressions/itemN`: one small case for each shape in which a row an earlier
build read right was lost or read wrong. Each folder is its own set, so one can be rewritten
without touching the others' log salts and journal nonces:

    python3 tests/data/make_fixtures.py regressions/item1

tests/e2e/regressions_e2e.py holds the table of cases that reads them. Each writer below
documents its shape; a slot whose writer is None has no fixture of its own.
"""

import make_fixtures as mf  # noqa: F401  (the writers share its helpers)


# Item 1: the newest row deleted, its space taken by an insert that an update then shrinks.
write_item1 = None


# Item 2: the last own byte of a value before a cell equals that cell's payload length + 1.
write_item2 = None


# Item 3: a log of the database's WAL period beside a hot journal of its rollback period.
write_item3 = None


# Item 4: a hot journal beside a file whose page-size field was damaged.
write_item4 = None


# Item 5: a WAL database whose page-size field names another size.
write_item5 = None


# Item 6: another database's journal beside the file.
write_item6 = None


# Item 7: a log frame that names a page number far past the files' sizes.
write_item7 = None


# Item 8: the -diags counts of a run beside a log.
write_item8 = None


# Item 9: a failed run whose -out names a symbolic link.
write_item9 = None


SETS = {f'regressions/item{n}': writer
        for n, writer in enumerate((write_item1, write_item2, write_item3, write_item4,
                                    write_item5, write_item6, write_item7, write_item8,
                                    write_item9), start=1)
        if writer is not None}
