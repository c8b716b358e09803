"""Fixture set `interrupted`: a hot journal whose interrupted transaction added a column.

    python3 tests/data/make_fixtures.py interrupted

added_column/wpndatabase.db + wpndatabase.db-journal: a push database in rollback mode
(DELETE, 4096-byte pages) with handlers 2, 7, 9 and 10 and Orders 10 to 400 (step 10,
`VELK-JGEN-KEPT-<Order>`), grown to 1 MiB. Then a transaction ran `ALTER TABLE Notification
ADD COLUMN Extra TEXT` and inserted Orders 1000 to 1029 (`VELK-JGEN-ADDED-<Order>`, Extra
`extra-<Order>`) and committed, but its journal's deletion was lost, as a crash between the
commit's writes and the deletion leaves it: page 1 in the file declares the column, the
journal's saved page 1 does not. Rolled back, the 40 committed rows; the 30 rows the
rollback undoes lie in the file with 15 columns each. The journal is copied under a fixed
nonce.

Comes out byte for byte the same on every run with the same SQLite.
"""

import os
import pathlib

import fixtures_hotjournal as hj
import fixtures_journalgen as jg
import make_fixtures as mf

FOLDER = 'interrupted'
COMMITTED = list(range(10, 401, 10))
ADDED = list(range(1000, 1030))
NONCE = 0x61646463
PAGE_SIZE = 4096


def added_row(order):
    return jg.row(order, 'ADDED') + (f'extra-{order}',)


def write_added_column(out_dir, work):
    db = work / 'wpndatabase.db'
    con = jg.new_database(db, 'DELETE', PAGE_SIZE)
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in COMMITTED])
    con.execute('COMMIT')
    jg.hj_pad(db)
    con.execute('BEGIN')
    con.execute('ALTER TABLE Notification ADD COLUMN Extra TEXT')
    rows = [added_row(o) for o in ADDED]
    insert = f'INSERT INTO Notification VALUES ({", ".join("?" * len(rows[0]))})'
    con.execute(insert, rows[0])
    # A second name keeps the journal when COMMIT deletes the first, as a crash between the
    # commit's database writes and the deletion would.
    kept = work / 'kept-journal'
    os.link(f'{db}-journal', kept)
    con.executemany(insert, rows[1:])
    con.execute('COMMIT')
    con.close()
    target = out_dir / 'added_column'
    target.mkdir(parents=True, exist_ok=True)
    hj.copy_hot(db, kept.read_bytes(), target / 'wpndatabase.db', NONCE, PAGE_SIZE)
    check_added_column(target / 'wpndatabase.db', work / 'check')


def check_added_column(db, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, f'{db}: the journal is not hot')
    mf.expect(b'Extra' in main[:PAGE_SIZE], f'{db}: page 1 in the file lacks the column')
    saved_page_1 = journal.find(b'SQLite format 3\0')
    mf.expect(saved_page_1 > 0 and b'Extra' not in journal[saved_page_1:saved_page_1 + PAGE_SIZE],
              f'{db}: the journal saved no page 1 without the column')
    mf.expect(jg.markers_in(main, 'ADDED', ADDED) == ADDED,
              f'{db}: not every added row is in the file')
    con = mf.open_copy([db, pathlib.Path(f'{db}-journal')], scratch)
    orders = [r[0] for r in con.execute('SELECT [Order] FROM Notification ORDER BY [Order]')]
    columns = [r[1] for r in con.execute('PRAGMA table_info(Notification)')]
    con.close()
    mf.expect(orders == COMMITTED and 'Extra' not in columns,
              f'{db}: rolled back, not the committed rows and schema')


def write_interrupted(out_dir, work):
    write_added_column(out_dir, work)


SETS = {FOLDER: write_interrupted}
