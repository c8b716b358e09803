"""Fixture sets `regressions/itemN`: one small case for each shape in which a row an earlier
build read right was lost or read wrong. Each folder is its own set, so one can be rewritten
without touching the others' log salts and journal nonces:

    python3 tests/data/make_fixtures.py regressions/item1

tests/e2e/regressions_e2e.py holds the table of cases that reads them. Each writer below
documents its shape; a slot whose writer is None has no fixture of its own.
"""

import pathlib
import struct

import make_fixtures as mf  # noqa: F401  (the writers share its helpers)


# Item 1: the newest row deleted, its space taken by an insert that an update then shrinks.
write_item1 = None


# Item 2: the last own byte of a value before a cell equals that cell's payload length + 1.
write_item2 = None


# Item 3: a log of the database's WAL period beside a hot journal of its rollback period.
# wpndatabase.db (1024-byte pages) was in WAL mode while Orders 10 to 400 (step 10, KEPT)
# were inserted and then two transactions changed handler settings; the log of those two
# (-wal, settings pages, two commits) was kept, and the file, its log checkpointed, went back
# to rollback mode. There 150 to 260 were deleted, and a last transaction inserted 20 rows (CRASH,
# Orders 5 past each of 10 to 190 and 401 to 410), partly on the free leaves the delete left,
# and committed, but its journal's deletion was lost: the -journal is hot. SQLite rolls it
# back and then reads the log over the rolled-back file: the committed rows, with the log's
# settings. The leaves the transaction took from the freelist have no image in the journal,
# and no frame holds them.
ITEM3_PAGE_SIZE = 1024
ITEM3_NONCE = 0x69746D33
ITEM3_KEPT = list(range(10, 401, 10))
ITEM3_SWEPT = list(range(150, 261, 10))
ITEM3_CRASH = [o + 5 for o in range(10, 200, 20)] + list(range(401, 411))


def write_item3(out_dir, work):
    import os
    import fixtures_hotjournal as hj
    import fixtures_journalgen as jg
    db = work / 'wpndatabase.db'
    con = jg.new_database(db, 'WAL', ITEM3_PAGE_SIZE)
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in ITEM3_KEPT])
    con.execute('COMMIT')
    mf.expect(con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0] == 0,
              'item3: the checkpoint was blocked')
    for handler in jg.HANDLER_IDS[:2]:
        con.execute('UPDATE HandlerSettings SET Value = Value + 1 WHERE HandlerId = ?',
                    (handler,))
    stale_log = pathlib.Path(f'{db}-wal').read_bytes()
    mf.expect(con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0] == 0,
              'item3: the checkpoint was blocked')
    mf.expect(con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
              'item3: the database did not leave WAL mode')
    con.execute('BEGIN')
    jg.delete(con, ITEM3_SWEPT)
    con.execute('COMMIT')
    rows = [jg.row(o, 'CRASH', 2) for o in ITEM3_CRASH]
    con.execute('BEGIN')
    mf.insert_notifications(con, rows[:1])
    # A second name keeps the journal when COMMIT deletes the first, as a crash between
    # the commit's database writes and the deletion would.
    kept = work / 'kept-journal'
    os.link(f'{db}-journal', kept)
    mf.insert_notifications(con, rows[1:])
    con.execute('COMMIT')
    con.close()
    hj.copy_hot(db, kept.read_bytes(), out_dir / 'wpndatabase.db', ITEM3_NONCE,
                ITEM3_PAGE_SIZE)
    (out_dir / 'wpndatabase.db-wal').write_bytes(stale_log)
    check_item3(out_dir / 'wpndatabase.db', work / 'check')


def check_item3(db, scratch):
    import fixtures_journalgen as jg
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    log = pathlib.Path(f'{db}-wal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, 'item3: the journal is not hot')
    mf.expect(main[18:20] == b'\x01\x01', 'item3: the file is not in rollback mode')
    frames = [struct.unpack_from('>II', log, at)
              for at in range(32, len(log), 24 + ITEM3_PAGE_SIZE)]
    mf.expect(frames and any(size for _, size in frames), 'item3: the log holds no commit')
    con = mf.open_copy([db, pathlib.Path(f'{db}-journal'), pathlib.Path(f'{db}-wal')], scratch)
    orders = [o for (o,) in con.execute('SELECT [Order] FROM Notification ORDER BY 1')]
    mf.expect(orders == sorted(set(ITEM3_KEPT) - set(ITEM3_SWEPT)),
              'item3: beside the log, the library does not read the committed rows')
    mf.expect(con.execute('PRAGMA journal_mode').fetchone()[0] == 'wal',
              'item3: the library does not read the log')
    con.close()
    mf.expect(jg.markers_in(main, 'CRASH', ITEM3_CRASH) == ITEM3_CRASH,
              'item3: not every inserted row is in the file')
    data, _ = jg.rolled_back(db, scratch)
    saved = {number for number, _ in jg.journal_images(journal, ITEM3_PAGE_SIZE)}
    logged = {number for number, _ in frames}
    reused = jg.pages_of(main, 'CRASH', ITEM3_CRASH, ITEM3_PAGE_SIZE) & \
        set(jg.free_pages(data, ITEM3_PAGE_SIZE))
    # A freelist leaf taken back has no image in the journal, and the log never held it.
    mf.expect(reused - saved - logged, f'item3: no free leaf reused ({reused}, saved {saved})')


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
