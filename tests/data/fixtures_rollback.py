"""Fixture set `rollback`: hot rollback journals whose header a test damages, and journals
whose rollback changes the database's size or page size.

    python3 tests/data/make_fixtures.py rollback

Every notification carries `VELK-JGEN-<kind>-<Order>` (fixtures_journalgen.row: a toast of
about 300 bytes); handlers 2, 7, 9 and 10 and their settings, secure delete off, 4096-byte
pages unless said.

segments/wpndatabase.db + wpndatabase.db-journal: a small push database in rollback mode
(DELETE) copied while a transaction was open. Committed: Orders 10 to 400 (step 10, KEPT).
The transaction, under a page cache of ten pages, deleted Orders 20 and 50 and inserted
Orders 15 to 375 (step 40) and 401 to 430 (UNCOMMITTED), so SQLite synced the journal twice
to write changed pages into the file: the journal holds a first segment (header at 0, 9
records: pages 15 to 8 and 22), a second (header at 37888, SECOND_HEADER; 4 records: pages
7, 23, 24 and 1) and a third not yet synced (its magic and count zero, 2 records). The
header states 26 pages (INITIAL_PAGES); the main file holds 30 (FILE_PAGES), those past 26
written by the transaction. Rolled back, the committed rows and the file as it was before
the transaction. tests/e2e/journal_damage_e2e.py damages this journal's header.

autovacuum/wpndatabase.db + wpndatabase.db-journal: a push database with auto_vacuum FULL
in rollback mode (DELETE): Orders 10 to 400 (step 10, KEPT) and 1000 to 1099 (SWEPT)
committed (38 pages), the file then grown to 1 MiB as the platform grows it. The last
transaction, under a page cache of ten pages, inserted Orders 5000 to 5499 (BATCH), which
grew the database by 80 pages, written into the file before the commit, then deleted SWEPT
(every fifth first, so that SQLite saves each of their leaves before it merges them) and
BATCH and committed: the auto-vacuum moved the pages left and the commit truncated the file
to 27 pages, fewer than the database had when the transaction began. The journal was kept
as a crash between the commit and the journal's deletion keeps it. Its header states the
file's 256 pages at the start, more than the main file's 27 pages and the journal's 11
images past them together: the pages past the database's 38 were never in use, so no image
of them is needed (the script checks that the header states more). Rolled back, the file as
it was before the transaction: KEPT and SWEPT.

lost_chain/wpndatabase.db + wpndatabase.db-journal: a push database with auto_vacuum FULL in
rollback mode (DELETE): Orders 10 to 110 (step 10, KEPT) and 115 and 125 (LONG: a payload of
about 8 KB, each row's local part on a leaf and the rest on two overflow pages) committed, the
file grown to 1 MiB. The last transaction, under a page cache of ten pages, deleted the LONG
rows and committed: their overflow pages were freed unchanged, so never saved, and the
auto-vacuum truncated the file to 24 pages (LOST_CHAIN_PAGES); the journal was kept as for
autovacuum. Rolled back, the leaf holds both LONG cells again, but of Order 115's chain only
the first page comes back (an image past the file's end): its last page lies past the file
and no image holds it, so the library reads it as zeros and gives the row with its payload
cut and its later columns empty; Order 125's first page is lost too, and the library fails
there ("database disk image is malformed") after 12 rows.

vacuum_4096_to_8192/wpndatabase.db + wpndatabase.db-journal, vacuum_8192_to_1024/...: a
push database in rollback mode (DELETE) with Orders 10 to 200 (step 10, KEPT) of which 60
to 100 were deleted, whose `PRAGMA page_size` and VACUUM rewrote it from 4096-byte pages to
8192 (and from 8192 to 1024). The journal was kept as a crash before its deletion keeps it
(a name made for it before the VACUUM opened it): its header and images are of the old page
size, the main file of the new one. Rolled back, the database of the old page size, as it
was.

large_pages/wpndatabase.db-journal: the hot journal of a push database of 8192-byte pages
(DELETE) with Orders 10 to 300 (step 10, LARGE), whose open transaction rewrote the payload
of Order 150 in place (same length) under a page cache of one page: the journal saves that
leaf alone, not page 1. Laid beside a database of 4096-byte pages (another database's
journal), the library writes the image over two of its pages and reads the file at its own
page size: its rows elsewhere stay live.

Each journal is copied under a fixed nonce (fixtures_hotjournal.with_nonce), so every file
comes out byte for byte the same on every run with the same SQLite.
"""

import os
import pathlib
import sqlite3
import struct

import fixtures_hotjournal as hj
import fixtures_journalgen as jg
import make_fixtures as mf

FOLDER = 'rollback'
PAGE_SIZE = 4096

SEGMENTS_NONCE = 0x7365676D
SEGMENTS_KEPT = list(range(10, 401, 10))
SEGMENTS_DELETED = [20, 50]
SEGMENTS_INSERTED = list(range(15, 400, 40)) + list(range(401, 431))
SECOND_HEADER = 37888
INITIAL_PAGES = 26
FILE_PAGES = 30
# (header offset, record count, page numbers) of the two synced segments.
SEGMENTS = [(0, 9, [15, 14, 13, 12, 11, 10, 9, 8, 22]), (SECOND_HEADER, 4, [7, 23, 24, 1])]

AUTOVACUUM_NONCE = 0x61757476
AUTOVACUUM_KEPT = list(range(10, 401, 10))
AUTOVACUUM_SWEPT = list(range(1000, 1100))
AUTOVACUUM_BATCH = list(range(5000, 5500))

LOST_CHAIN_NONCE = 0x6c6f7374
LOST_CHAIN_KEPT = list(range(10, 111, 10))
LOST_CHAIN_LONG = [115, 125]
LOST_CHAIN_PAGES = 24

LARGE_NONCE = 0x6c617267
LARGE_PAGE_SIZE = 8192
LARGE_KEPT = list(range(10, 301, 10))
LARGE_CHANGED = 150

VACUUM_NONCE = 0x76616375
VACUUM_KEPT = list(range(10, 201, 10))
VACUUM_DELETED = list(range(60, 101, 10))
VACUUMS = {'vacuum_4096_to_8192': (4096, 8192), 'vacuum_8192_to_1024': (8192, 1024)}


def synced_segments(journal, page_size):
    """(header offset, record count, page numbers) of each segment under a header with the
    magic, from the first on."""
    found, header, sector = [], 0, struct.unpack_from('>I', journal, 20)[0]
    while header + 28 <= len(journal) and journal[header:header + 8] == mf.JOURNAL_MAGIC:
        count = struct.unpack_from('>I', journal, header + 8)[0]
        at = header + sector
        pages = [struct.unpack_from('>I', journal, at + i * (page_size + 8))[0]
                 for i in range(count)]
        found.append((header, count, pages))
        at += count * (page_size + 8)
        header = (at + sector - 1) // sector * sector
    return found


def rolled_back(files, scratch):
    """The library's rollback of a copy: (Orders by marker kind, page size, the file's bytes,
    the integrity check's verdict)."""
    con = mf.open_copy(files, scratch)
    kinds = {}
    for order, payload in con.execute('SELECT [Order], Payload FROM Notification'):
        kinds.setdefault(jg.MARKER.search(payload.decode()).group(1), []).append(order)
    page_size = con.execute('PRAGMA page_size').fetchone()[0]
    verdict = con.execute('PRAGMA integrity_check').fetchone()[0]
    con.close()
    return ({k: sorted(v) for k, v in kinds.items()}, page_size,
            (scratch / files[0].name).read_bytes(), verdict)


def kept_journal(db, work):
    """A second name for the journal SQLite writes beside db: it keeps the journal when the
    commit deletes the first, as a crash between the commit's writes and the deletion
    would."""
    kept = work / f'{db.name}-kept'
    os.link(f'{db}-journal', kept)
    return kept


def copy_out(db, journal, target, nonce, page_size):
    target.mkdir(parents=True, exist_ok=True)
    return hj.copy_hot(db, journal.read_bytes(), target / 'wpndatabase.db', nonce, page_size)


def with_companion(db):
    return [db, pathlib.Path(f'{db}-journal')]


# ---- Segments -------------------------------------------------------------------------------

def write_segments(out_dir, work):
    db = work / 'segments.db'
    con = jg.new_database(db, 'DELETE')
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in SEGMENTS_KEPT])
    con.execute('COMMIT')
    before = db.read_bytes()
    con.execute('PRAGMA cache_size=10')
    con.execute('BEGIN')
    jg.delete(con, SEGMENTS_DELETED)
    mf.insert_notifications(con, [jg.row(o, 'UNCOMMITTED', 1) for o in SEGMENTS_INSERTED])
    # Reading every page needs cache room: the dirty pages still held are spilled for it.
    for table in mf.TABLES:
        con.execute(f'SELECT * FROM [{table}]').fetchall()
    target = copy_out(db, pathlib.Path(f'{db}-journal'), out_dir / 'segments', SEGMENTS_NONCE,
                      PAGE_SIZE)
    con.execute('ROLLBACK')
    con.close()
    check_segments(target, before, work / 'check')


def check_segments(db, before, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    segments = synced_segments(journal, PAGE_SIZE)
    mf.expect(segments == SEGMENTS, f'segments: the journal holds {segments}')
    count, nonce, initial, sector, page_size = struct.unpack_from('>IIIII', journal, 8)
    mf.expect((nonce, initial, sector, page_size) == (SEGMENTS_NONCE, INITIAL_PAGES, 512,
                                                      PAGE_SIZE), 'segments: the header')
    third = SECOND_HEADER + 512 + 4 * (PAGE_SIZE + 8)
    mf.expect(journal[third:third + 12] == bytes(12) and len(journal) > third + 512 + PAGE_SIZE,
              'segments: no unsynced third segment after the second')
    mf.expect(len(main) == FILE_PAGES * PAGE_SIZE, f'segments: {len(main)} bytes in the file')
    kinds, _, data, verdict = rolled_back(with_companion(db), scratch)
    mf.expect(kinds == {'KEPT': SEGMENTS_KEPT} and verdict == 'ok',
              f'segments: rolled back, {kinds} ({verdict})')
    mf.expect(data == before, 'segments: rolling back does not give the file as it was')
    restored = [p for _, _, pages in SEGMENTS for p in pages
                if mf.page_slice(main, p) != mf.page_slice(data, p)]
    mf.expect(len(restored) >= 6, f'segments: the rollback restores only pages {restored}')
    past = jg.markers_in(main[INITIAL_PAGES * PAGE_SIZE:], 'UNCOMMITTED', SEGMENTS_INSERTED)
    mf.expect(past, 'segments: no uncommitted row past the initial size')


# ---- Auto-vacuum ----------------------------------------------------------------------------

def new_autovacuum_database(db):
    con = mf.connect(db)
    con.execute(f'PRAGMA page_size={PAGE_SIZE}')
    con.execute('PRAGMA auto_vacuum=FULL')
    mf.expect(con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
              f'{db.name}: journal mode')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    con.execute('PRAGMA user_version=7')
    mf.insert_handlers(con, jg.HANDLERS)
    mf.insert_settings(con, jg.HANDLER_IDS)
    mf.insert_metadata(con, 9000)
    con.execute('COMMIT')
    return con


def write_autovacuum(out_dir, work):
    db = work / 'autovacuum.db'
    con = new_autovacuum_database(db)
    for kind, orders in (('KEPT', AUTOVACUUM_KEPT), ('SWEPT', AUTOVACUUM_SWEPT)):
        con.execute('BEGIN')
        mf.insert_notifications(con, [jg.row(o, kind) for o in orders])
        con.execute('COMMIT')
    jg.hj_pad(db)
    before = db.read_bytes()
    start = con.execute('PRAGMA page_count').fetchone()[0]
    con.execute('PRAGMA cache_size=10')
    con.execute('BEGIN')
    batch = [jg.row(o, 'BATCH', 1) for o in AUTOVACUUM_BATCH]
    mf.insert_notifications(con, batch[:1])
    kept = kept_journal(db, work)
    mf.insert_notifications(con, batch[1:])
    for table in mf.TABLES:
        con.execute(f'SELECT * FROM [{table}]').fetchall()
    grown = con.execute('PRAGMA page_count').fetchone()[0]
    written = db.read_bytes()
    # Every fifth row first: each leaf is changed, so saved, before a merge frees it. A leaf
    # freed unchanged is not saved; the truncation would lose it and the rollback with it.
    fifth = AUTOVACUUM_SWEPT[::5]
    jg.delete(con, fifth)
    jg.delete(con, [o for o in AUTOVACUUM_SWEPT if o not in fifth] + AUTOVACUUM_BATCH)
    con.execute('COMMIT')
    con.close()
    target = copy_out(db, kept, out_dir / 'autovacuum', AUTOVACUUM_NONCE, PAGE_SIZE)
    mf.expect(grown - start >= 75, f'autovacuum: the database grew from {start} to {grown} pages')
    mf.expect(len(jg.markers_in(written, 'BATCH', AUTOVACUUM_BATCH)) > 300,
              'autovacuum: the new pages did not reach the file before the commit')
    check_autovacuum(target, before, start, work / 'check')


def check_autovacuum(db, before, start, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, 'autovacuum: the journal is not hot')
    mf.expect(struct.unpack_from('>I', main, 52)[0] != 0, 'autovacuum: auto_vacuum is off')
    pages = len(main) // PAGE_SIZE
    mf.expect(pages < start, f'autovacuum: {pages} pages in the file, {start} at the start')
    initial = struct.unpack_from('>I', journal, 16)[0]
    past = {number for number, _ in jg.journal_images(journal, PAGE_SIZE) if number > pages}
    mf.expect(initial == len(before) // PAGE_SIZE and initial > pages + len(past),
              f'autovacuum: the header states {initial} pages, the file holds {pages}, the '
              f'journal {len(past)} past them')
    kinds, _, data, verdict = rolled_back(with_companion(db), scratch)
    mf.expect(kinds == {'KEPT': AUTOVACUUM_KEPT, 'SWEPT': AUTOVACUUM_SWEPT} and verdict == 'ok',
              f'autovacuum: rolled back, {sorted(kinds)} ({verdict})')
    mf.expect(data == before, 'autovacuum: rolling back does not give the file as it was')


# ---- An overflow chain the truncation took ------------------------------------------------

def long_row(order):
    """A toast of about 8 KB: 489 bytes on its leaf and two overflow pages (1.7)."""
    t = mf.filetime(2023, 6, 1, 7, 30, 0, 4_040_404) + order * mf.MINUTE
    line = f'{jg.marker("LONG", order)} report {order}: ' + ''.join(
        f'line {i:04d} of the long report. ' for i in range(269))
    return mf.notification(order, 5000 + order, jg.HANDLER_IDS[order % 4], 'toast',
                           mf.toast('Report', line), t, 3 * mf.DAY, tag=f'report-{order}',
                           group='Reports')


def write_lost_chain(out_dir, work):
    db = work / 'lost_chain.db'
    con = new_autovacuum_database(db)
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in LOST_CHAIN_KEPT] +
                            [long_row(o) for o in LOST_CHAIN_LONG])
    con.execute('COMMIT')
    jg.hj_pad(db)
    con.execute('PRAGMA cache_size=10')
    con.execute('BEGIN')
    jg.delete(con, LOST_CHAIN_LONG[:1])
    kept = kept_journal(db, work)
    jg.delete(con, LOST_CHAIN_LONG[1:])
    con.execute('COMMIT')
    con.close()
    target = copy_out(db, kept, out_dir / 'lost_chain', LOST_CHAIN_NONCE, PAGE_SIZE)
    check_lost_chain(target, work / 'check')


def check_lost_chain(db, scratch):
    main = db.read_bytes()
    mf.expect(len(main) == LOST_CHAIN_PAGES * PAGE_SIZE,
              f'lost_chain: {len(main) // PAGE_SIZE} pages in the file')
    con = mf.open_copy(with_companion(db), scratch)
    read, failures = {}, []
    # Row by row: the module's cursor steps past the row it hands out and loses it when the
    # next step fails.
    for order in LOST_CHAIN_KEPT + LOST_CHAIN_LONG:
        try:
            read[order] = con.execute('SELECT Payload, Tag FROM Notification WHERE [Order] = ?',
                                      (order,)).fetchone()
        except sqlite3.DatabaseError:
            failures.append(order)
    con.close()
    mf.expect(sorted(read) == LOST_CHAIN_KEPT + LOST_CHAIN_LONG[:1] and
              failures == LOST_CHAIN_LONG[1:],
              f'lost_chain: the library read {sorted(read)} and failed on {failures}')
    payload, tag = read[LOST_CHAIN_LONG[0]]
    whole = long_row(LOST_CHAIN_LONG[0])[5]
    cut = payload.find(b'\0')
    mf.expect(whole.startswith(payload[:cut]) and 0 < cut < len(whole) and
              tag.strip('\0') == '',
              f'lost_chain: Order {LOST_CHAIN_LONG[0]} read with {cut} of its {len(whole)} '
              f'payload bytes and tag {tag!r}')


# ---- Page size changed by a VACUUM ---------------------------------------------------------

def write_vacuum(out_dir, work, name, old, new):
    db = work / f'{name}.db'
    con = jg.new_database(db, 'DELETE', old)
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in VACUUM_KEPT])
    con.execute('COMMIT')
    con.execute('BEGIN')
    jg.delete(con, VACUUM_DELETED)
    con.execute('COMMIT')
    before = db.read_bytes()
    # The VACUUM is one statement: the name is made before it, empty (so not hot), and
    # SQLite writes its journal into that file.
    pathlib.Path(f'{db}-journal').write_bytes(b'')
    kept = kept_journal(db, work)
    con.execute(f'PRAGMA page_size={new}')
    con.execute('VACUUM')
    con.close()
    mf.expect(not pathlib.Path(f'{db}-journal').exists(), f'{name}: the journal stayed')
    target = copy_out(db, kept, out_dir / name, VACUUM_NONCE, old)
    check_vacuum(target, before, name, old, new, work / 'check')


def check_vacuum(db, before, name, old, new, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, f'{name}: the journal is not hot')
    mf.expect(jg.page_size_of(main) == new and struct.unpack_from('>I', journal, 24)[0] == old,
              f'{name}: the file is not of {new}-byte pages or the journal of {old}')
    live = sorted(set(VACUUM_KEPT) - set(VACUUM_DELETED))
    kinds, page_size, data, verdict = rolled_back(with_companion(db), scratch)
    mf.expect(kinds == {'KEPT': live} and page_size == old and verdict == 'ok',
              f'{name}: rolled back, {kinds} in {page_size}-byte pages ({verdict})')
    mf.expect(data == before, f'{name}: rolling back does not give the file as it was')


# ---- A journal of larger pages, without page 1 ------------------------------------------

def write_large_pages(out_dir, work):
    db = work / 'large.db'
    con = jg.new_database(db, 'DELETE', LARGE_PAGE_SIZE)
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'LARGE') for o in LARGE_KEPT])
    con.execute('COMMIT')
    con.execute('PRAGMA cache_size=1')
    con.execute('BEGIN')
    payload = con.execute('SELECT Payload FROM Notification WHERE [Order] = ?',
                          (LARGE_CHANGED,)).fetchone()[0]
    changed = payload.replace(b'meeting', b'MEETING')
    mf.expect(len(changed) == len(payload) and changed != payload, 'large: no change in place')
    con.execute('UPDATE Notification SET Payload = ? WHERE [Order] = ?', (changed, LARGE_CHANGED))
    for table in mf.TABLES:
        con.execute(f'SELECT * FROM [{table}]').fetchall()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    target = out_dir / 'large_pages'
    target.mkdir(parents=True, exist_ok=True)
    (target / 'wpndatabase.db-journal').write_bytes(
        hj.with_nonce(journal, LARGE_NONCE, LARGE_PAGE_SIZE))
    con.execute('ROLLBACK')
    con.close()
    saved = jg.record_slots(journal, LARGE_PAGE_SIZE)
    pages = [struct.unpack_from('>I', journal, at)[0] for at in saved]
    mf.expect(pages and 1 not in pages, f'large: the journal saves page 1 or nothing: {pages}')


def write_rollback(out_dir, work):
    (work / 'check').mkdir(exist_ok=True)
    write_segments(out_dir, work)
    write_autovacuum(out_dir, work)
    write_lost_chain(out_dir, work)
    for name, (old, new) in VACUUMS.items():
        write_vacuum(out_dir, work, name, old, new)
    write_large_pages(out_dir, work)


SETS = {FOLDER: write_rollback}
