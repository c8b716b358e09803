"""The labels set: where a recovered row stands against the live database.

    python3 tests/data/make_fixtures.py labels

labels/vacuum/wpndatabase.db + wpndatabase.db-wal: a push database in WAL mode whose
VACUUM_ROWS notifications were checkpointed into the main file; then all but VACUUM_KEPT
of them were deleted and the database vacuumed inside the log, which was not checkpointed.
The log's last commit makes the database smaller than the main file's header says: the
main-file pages past the log's size hold the deleted rows (VACUUM_MARKER) and are past the
live database's end.

labels/freed/wpndatabase.db + wpndatabase.db-wal: as labels/vacuum without the VACUUM: the
deletion inside the log freed the leaves of the deleted rows, which the main file's tree
still reaches; the log's freelist names them.

labels/interrupted/wpndatabase.db + wpndatabase.db-journal: a push database in rollback mode
caught after a commit wrote its pages (page 1 included: the header counts the grown file)
and before it deleted its journal. The journal is the one that commit wrote: the original
of every page it changed and the original size. The transaction inserted INTERRUPTED_ROWS
notifications (INTERRUPTED_MARKER), some into pages it changed, the rest into pages past
the original size; rolling back restores the former and cuts the latter off.
"""

import struct

import make_fixtures as mf

FOLDER = 'labels'
VACUUM_ROWS = 120
VACUUM_KEPT = 3
VACUUM_MARKER = 'VELK-VACUUMED'
INTERRUPTED_COMMITTED = 30
INTERRUPTED_ROWS = 60
INTERRUPTED_MARKER = 'VELK-INTERRUPTED'
INTERRUPTED_NONCE = 0x1ABE15ED
SECTOR_SIZE = 512


def padded_toast(marker, i):
    # Long enough that a leaf holds a handful: the rows fill a few dozen pages.
    return mf.toast('Report', f'{marker}-{i:03d} ' + 'status line; ' * 40)


def vacuum_rows():
    t = mf.filetime(2023, 4, 2, 10, 0, 0, 3_030_303)
    return [mf.notification(i + 1, 500 + i, 7, 'toast', padded_toast(VACUUM_MARKER, i),
                            t + i * mf.SECOND, 3 * mf.DAY, group='Reports')
            for i in range(VACUUM_ROWS)]


def pages_of(data):
    return len(data) // mf.PAGE_SIZE


def header_pages(data):
    return struct.unpack_from('>I', data, 28)[0]


def last_commit_pages(wal):
    """The database size the log's last commit frame gives."""
    page_size = struct.unpack_from('>I', wal, 8)[0]
    size, at = 0, mf.WAL_HEADER_SIZE
    while at + mf.WAL_FRAME_HEADER_SIZE + page_size <= len(wal):
        commit = struct.unpack_from('>I', wal, at + 4)[0]
        size = commit or size
        at += mf.WAL_FRAME_HEADER_SIZE + page_size
    return size


def write_vacuum(out_dir, work, vacuum=True):
    out = out_dir / ('vacuum' if vacuum else 'freed')
    out.mkdir()
    db = work / 'wpndatabase.db'
    con = mf.create_database(db, 'WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    mf.insert_handlers(con, [h for h in mf.HANDLERS if h[0] in (2, 7, 9)])
    mf.insert_notifications(con, vacuum_rows())
    mf.insert_metadata(con, 500 + VACUUM_ROWS)
    con.execute('COMMIT')
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'labels/vacuum: the checkpoint was blocked')
    con.execute(f'DELETE FROM Notification WHERE [Order] > {VACUUM_KEPT}')
    if vacuum:
        con.execute('VACUUM')
    # Copied while this connection holds the frames: closing it would checkpoint them.
    for suffix in ('', '-wal'):
        (out / f'wpndatabase.db{suffix}').write_bytes((work / f'wpndatabase.db{suffix}').read_bytes())
    con.close()
    main = (out / 'wpndatabase.db').read_bytes()
    live = last_commit_pages((out / 'wpndatabase.db-wal').read_bytes())
    if vacuum:
        mf.expect(0 < live < header_pages(main) == pages_of(main),
                  f'labels/vacuum: log size {live}, main header {header_pages(main)}')
        past_end = main[live * mf.PAGE_SIZE:]
        mf.expect(f'{VACUUM_MARKER}-{VACUUM_ROWS - 1:03d}'.encode() in past_end,
                  'labels/vacuum: no deleted row past the live end')
    else:
        mf.expect(live == header_pages(main) == pages_of(main),
                  f'labels/freed: log size {live}, main header {header_pages(main)}')
    con = mf.open_copy([out / 'wpndatabase.db', out / 'wpndatabase.db-wal'], work / 'check')
    count = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
    con.close()
    mf.expect(count == VACUUM_KEPT, f'labels/vacuum: the library sees {count} rows')


def interrupted_rows(count, first_order, step, marker, arrival):
    return [mf.notification(first_order + i * step, 700 + first_order + i * step, 9, 'toast',
                            padded_toast(marker, i), arrival + i * mf.SECOND, 3 * mf.DAY,
                            group='Messages')
            for i in range(count)]


def hot_journal(before, after):
    """The journal a commit from before to after writes: the original of page 1 and of every
    page of the original file that the commit changed, under a synced header."""
    size = mf.PAGE_SIZE
    pages = [p for p in range(pages_of(before))
             if p == 0 or before[p * size:(p + 1) * size] != after[p * size:(p + 1) * size]]
    header = mf.JOURNAL_MAGIC + struct.pack('>IIIII', len(pages), INTERRUPTED_NONCE,
                                            pages_of(before), SECTOR_SIZE, size)
    data = bytearray(header.ljust(SECTOR_SIZE, b'\0'))
    for p in pages:
        page = before[p * size:(p + 1) * size]
        data += struct.pack('>I', p + 1) + page
        data += struct.pack('>I', mf.journal_checksum(INTERRUPTED_NONCE, page))
    return bytes(data), [p + 1 for p in pages]


def write_interrupted(out_dir, work):
    out = out_dir / 'interrupted'
    out.mkdir()
    db = work / 'wpndatabase.db'
    con = mf.create_database(db, 'DELETE')
    con.execute('BEGIN')
    mf.insert_handlers(con, [h for h in mf.HANDLERS if h[0] in (2, 7, 9)])
    t = mf.filetime(2023, 4, 3, 8, 0, 0, 4_040_404)
    mf.insert_notifications(con, interrupted_rows(INTERRUPTED_COMMITTED, 10, 10, 'VELK-KEPT', t))
    mf.insert_metadata(con, 1000)
    con.execute('COMMIT')
    before = db.read_bytes()
    # Orders between the committed ones and past them: the transaction changes pages of the
    # original file and grows it.
    uncommitted = (interrupted_rows(INTERRUPTED_COMMITTED, 15, 10, INTERRUPTED_MARKER,
                                    t + mf.DAY) +
                   interrupted_rows(INTERRUPTED_ROWS - INTERRUPTED_COMMITTED, 1000, 1,
                                    f'{INTERRUPTED_MARKER}-LATE', t + 2 * mf.DAY))
    con.execute('BEGIN')
    mf.insert_notifications(con, uncommitted)
    con.execute('COMMIT')
    con.close()
    after = db.read_bytes()
    journal, saved = hot_journal(before, after)
    (out / 'wpndatabase.db').write_bytes(after)
    (out / 'wpndatabase.db-journal').write_bytes(journal)
    mf.expect(header_pages(after) == pages_of(after) > pages_of(before),
              'labels/interrupted: the commit did not grow the file')
    mf.expect(len(saved) > 1, 'labels/interrupted: the commit changed no page of the file')
    con = mf.open_copy([out / 'wpndatabase.db', out / 'wpndatabase.db-journal'], work / 'check')
    count = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
    con.close()
    mf.expect(count == INTERRUPTED_COMMITTED, f'labels/interrupted: rollback gives {count} rows')
    mf.expect((work / 'check' / 'wpndatabase.db').read_bytes() == before,
              'labels/interrupted: rolling back does not give the file before the commit')


def write_labels(out_dir, work):
    (work / 'vacuum').mkdir()
    write_vacuum(out_dir, work / 'vacuum')
    (work / 'freed').mkdir()
    write_vacuum(out_dir, work / 'freed', vacuum=False)
    (work / 'interrupted').mkdir()
    write_interrupted(out_dir, work / 'interrupted')


SETS = {FOLDER: write_labels}
