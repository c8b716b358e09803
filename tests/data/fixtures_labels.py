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

labels/interrupted_grown/wpndatabase.db + wpndatabase.db-journal: as labels/interrupted in a
file grown in 1 MiB steps, as the platform grows it: the file holds GROWN_FILE_PAGES pages
before the transaction while its header counts fewer, so the journal's saved size is the
whole file and cuts nothing off; the restored page 1's count is the size the rollback
leaves. The transaction inserted GROWN_ROWS notifications (GROWN_MARKER): GROWN_MID of them
into leaves it changed, the rest onto pages past the original count.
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
GROWN_FILE_PAGES = 256  # 1 MiB of 4096-byte pages
GROWN_COMMITTED = 160
GROWN_ROWS = 100
GROWN_MID = 5
GROWN_MARKER = 'VELK-GROWN'
GROWN_LINES = 4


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
    page of the original database that the commit changed, under a synced header that saves
    the original file's size. A page the commit added past the original header's count was
    taken without its content and is not saved, even inside the file."""
    size = mf.PAGE_SIZE
    pages = [p for p in range(header_pages(before))
             if p == 0 or before[p * size:(p + 1) * size] != after[p * size:(p + 1) * size]]
    header = mf.JOURNAL_MAGIC + struct.pack('>IIIII', len(pages), INTERRUPTED_NONCE,
                                            pages_of(before), SECTOR_SIZE, size)
    data = bytearray(header.ljust(SECTOR_SIZE, b'\0'))
    for p in pages:
        page = before[p * size:(p + 1) * size]
        data += struct.pack('>I', p + 1) + page
        data += struct.pack('>I', mf.journal_checksum(INTERRUPTED_NONCE, page))
    return bytes(data), [p + 1 for p in pages]


INTERRUPTED_ARRIVAL = mf.filetime(2023, 4, 3, 8, 0, 0, 4_040_404)


def committed_database(out_dir, work, name, kept, next_id):
    """The output folder and, in rollback mode, the database holding the kept rows (handlers
    2, 7 and 9) and its connection."""
    out = out_dir / name
    out.mkdir()
    db = work / 'wpndatabase.db'
    con = mf.create_database(db, 'DELETE')
    con.execute('BEGIN')
    mf.insert_handlers(con, [h for h in mf.HANDLERS if h[0] in (2, 7, 9)])
    mf.insert_notifications(con, kept)
    mf.insert_metadata(con, next_id)
    con.execute('COMMIT')
    return out, db, con


def write_interrupted(out_dir, work):
    t = INTERRUPTED_ARRIVAL
    out, db, con = committed_database(
        out_dir, work, 'interrupted',
        interrupted_rows(INTERRUPTED_COMMITTED, 10, 10, 'VELK-KEPT', t), 1000)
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


def grown_rows(orders, marker, lines):
    """Rows whose payloads hold a few status lines: a dozen or so fit a leaf."""
    t = mf.filetime(2023, 4, 4, 8, 0, 0, 5_050_505)
    return [mf.notification(order, 5000 + order, 9, 'toast',
                            mf.toast('Report', f'{marker}-{i:03d} ' + 'status line; ' * lines),
                            t + i * mf.SECOND, 3 * mf.DAY, group='Messages')
            for i, order in enumerate(orders)]


def live_journal(db):
    """The saved size in the header of the journal SQLite is writing beside db, and the pages
    its records save so far (every record to the end of the file: it is not synced yet)."""
    data = (db.parent / f'{db.name}-journal').read_bytes()
    saved, sector, page_size = struct.unpack_from('>III', data, 16)
    record = page_size + 8
    pages = {struct.unpack_from('>I', data, at)[0]
             for at in range(sector, len(data) - record + 1, record)}
    return saved, pages


def write_interrupted_grown(out_dir, work):
    t = INTERRUPTED_ARRIVAL
    # Orders 10 to 1600 step 10; the last one's payload fills its leaf, so that no row
    # appended after it fits there.
    kept = interrupted_rows(GROWN_COMMITTED, 10, 10, 'VELK-KEPT', t)
    last = list(kept[-1])
    last[5] = mf.toast('Report', 'VELK-KEPT-LAST ' + 'status line; ' * 290)
    kept[-1] = tuple(last)
    out, db, con = committed_database(out_dir, work, 'interrupted_grown', kept, 3000)
    con.close()
    # The platform extends the file a chunk at a time: zeros past the header's count.
    db.write_bytes(db.read_bytes().ljust(GROWN_FILE_PAGES * mf.PAGE_SIZE, b'\0'))
    before = db.read_bytes()
    con = mf.connect(db)
    con.execute('BEGIN')
    # Orders between the committed ones of the first leaf, then past them all.
    mf.insert_notifications(con, grown_rows(range(15, 15 + 10 * GROWN_MID, 10), GROWN_MARKER,
                                            GROWN_LINES))
    mf.insert_notifications(con, grown_rows(range(2000, 2000 + GROWN_ROWS - GROWN_MID),
                                            f'{GROWN_MARKER}-LATE', GROWN_LINES))
    saved, saved_pages = live_journal(db)
    con.execute('COMMIT')
    con.close()
    after = db.read_bytes()
    mf.expect(saved == pages_of(before) == GROWN_FILE_PAGES,
              f'labels/interrupted_grown: the journal saved {saved} pages')
    journal, restored = hot_journal(before, after)
    mf.expect(saved_pages == set(restored),
              f'labels/interrupted_grown: SQLite saved pages {sorted(saved_pages)}')
    (out / 'wpndatabase.db').write_bytes(after)
    (out / 'wpndatabase.db-journal').write_bytes(journal)
    original, grown = header_pages(before), header_pages(after)
    mf.expect(original < grown < pages_of(after) == GROWN_FILE_PAGES,
              f'labels/interrupted_grown: header {original} then {grown} pages')
    size = mf.PAGE_SIZE
    on_restored = sum(after[(p - 1) * size:p * size].count(GROWN_MARKER.encode())
                      for p in restored)
    on_added = after[original * size:grown * size].count(GROWN_MARKER.encode())
    mf.expect(on_restored == GROWN_MID and on_added == GROWN_ROWS - GROWN_MID,
              f'labels/interrupted_grown: {on_restored} rows on restored pages, '
              f'{on_added} on added ones')
    con = mf.open_copy([out / 'wpndatabase.db', out / 'wpndatabase.db-journal'], work / 'check')
    count = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
    con.close()
    mf.expect(count == GROWN_COMMITTED, f'labels/interrupted_grown: rollback gives {count} rows')
    rolled = (work / 'check' / 'wpndatabase.db').read_bytes()
    mf.expect(rolled[:original * size] == before[:original * size] and
              len(rolled) == len(before),
              'labels/interrupted_grown: rolling back does not give the database before')


def write_labels(out_dir, work):
    (work / 'vacuum').mkdir()
    write_vacuum(out_dir, work / 'vacuum')
    (work / 'freed').mkdir()
    write_vacuum(out_dir, work / 'freed', vacuum=False)
    (work / 'interrupted').mkdir()
    write_interrupted(out_dir, work / 'interrupted')
    (work / 'interrupted_grown').mkdir()
    write_interrupted_grown(out_dir, work / 'interrupted_grown')


SETS = {FOLDER: write_labels}
