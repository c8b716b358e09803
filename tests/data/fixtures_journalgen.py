"""Push databases in rollback mode whose journal holds what a transaction changed.

    python3 tests/data/make_fixtures.py journalgen

Every notification carries a marker `VELK-JGEN-<kind>-<Order>` (the Order in five digits) in
its payload; a row updated keeps its Order under a new kind. The platform's schema
(make_fixtures.SCHEMA) with handlers 2, 7, 9 and 10 and their settings, secure delete off.

- open_delete.db, open_persist.db (+ -journal), 4096-byte pages, journal_mode DELETE and
  PERSIST: Orders 10 to 1200 (step 10, COMMITTED) and 2000 to 2299 (EXPIRED), of which a
  sweep deleted 610 to 800 (SWEPT) and all of EXPIRED, emptying leaves onto the freelist
  (a persisted journal keeps the sweep's images of them past the later, shorter journal),
  the file grown to 1 MiB; then a transaction,
  open while the files were copied, deleted ten rows (OPEN_DELETED) and inserted 40
  (OPEN_INSERTED: between the committed Orders and past the last) under a page cache of one
  page, so changed pages reached the file after the journal saved their old content, and
  new leaves came off the freelist. The journal is hot; rolled back, the committed rows.
- crash_4096.db, crash_1024.db (+ -journal), journal_mode DELETE: Orders 10 to 800 (step 10)
  of which a sweep deleted 300 to 590, grown to 1 MiB; then a transaction inserted 100 rows
  (CRASH_INSERTED: between the committed Orders and past the last, on leaves the freelist
  gave back) and committed, but its journal's deletion was lost: the journal, hot, restores
  the committed rows, and the main file holds the 100 rows the rollback undoes.
- persist.db (+ -journal), journal_mode PERSIST, no transaction open (the journal's header
  zeroed): Orders 1 to 40 inserted as VERSION-1 rows, all updated in place to VERSION-2
  (same size: the cells are overwritten), then the rows of the last leaf to VERSION-3. The
  journal keeps the second transaction's records past the third's: the last leaf's page is
  saved twice, its VERSION-1 rows only in the later record.
- persist_cut.db-journal (no database beside it): three records of the persisted journal
  generate_platform writes for seed 5 in PERSIST mode (16384-byte pages, the header zeroed),
  taken behind a zeroed header sector and summed under a fixed nonce: page 7, a table
  interior page that was a leaf, in whose gap lies the cell of the version `#v000175#`
  (Order 1099511626072, Type raw, Payload 40,730 bytes: it spilled on 16384-byte pages, a
  65536-byte page would keep it whole), then two overflow pages of another payload. The
  version's Tag, Group, times and PayloadType lie on its own overflow pages, which the
  journal does not hold: read as raw bytes, the record runs on over the overflow pages'
  text into bytes that are no value of its.

SQLite draws a journal's nonce at random: each transaction's records are rewritten under a
fixed nonce (JOURNAL_NONCE plus its number) once it commits, and a hot journal copied under
JOURNAL_NONCE as fixtures_hotjournal.with_nonce does, so every byte is the same on every run
with the same SQLite.
"""

import os
import pathlib
import re
import shutil
import struct

import fixtures_hotjournal as hj
import make_fixtures as mf

FOLDER = 'journalgen'
HANDLER_IDS = [2, 7, 9, 10]
HANDLERS = [h for h in mf.HANDLERS if h[0] in HANDLER_IDS]
JOURNAL_NONCE = 0x6A67656E
MARKER = re.compile(r'VELK-JGEN-([A-Z0-9-]+?)-([0-9]{5})')

COMMITTED = list(range(10, 1201, 10))
SWEPT = list(range(610, 801, 10))
OPEN_DELETED = [20, 130, 240, 350, 460, 570, 880, 990, 1100, 1190]
OPEN_INSERTED = [o + 5 for o in range(10, 400, 20)] + list(range(1201, 1221))
EXPIRED = list(range(2000, 2300))
OPEN_CASES = {'open_delete.db': 'DELETE', 'open_persist.db': 'PERSIST'}

CRASH_COMMITTED = list(range(10, 801, 10))
CRASH_SWEPT = list(range(300, 591, 10))
CRASH_INSERTED = [o + 5 for o in range(10, 500, 10)] + list(range(801, 852))
CRASH_CASES = {'crash_4096.db': 4096, 'crash_1024.db': 1024}

PERSIST_ORDERS = list(range(1, 41))
PERSIST_NAME = 'persist.db'
CUT_NAME = 'persist_cut.db-journal'
CUT_SEED = 5
CUT_TEXT = b'#v000175#'
CUT_PAGES = [7, 246, 242]  # the journal's records kept, in its order


def marker(kind, order):
    return f'VELK-JGEN-{kind}-{order:05d}'


def row(order, kind, handler_index=0):
    """A toast of about 300 bytes: a leaf of 4096 bytes holds ten or so."""
    t = mf.filetime(2023, 6, 1, 7, 30, 0, 4_040_404) + order * mf.MINUTE
    line = f'{marker(kind, order)} reply {order}: ' + 'the meeting moved to the next room. ' * 5
    return mf.notification(order, 5000 + order, HANDLER_IDS[(order + handler_index) % 4],
                           'toast', mf.toast('Chat', line), t, 3 * mf.DAY, group='Messages')


def new_database(path, mode, page_size=mf.PAGE_SIZE):
    con = mf.create_database(path, mode, page_size)
    con.execute('BEGIN')
    mf.insert_handlers(con, HANDLERS)
    mf.insert_settings(con, HANDLER_IDS)
    mf.insert_metadata(con, 9000)
    con.execute('COMMIT')
    return con


def delete(con, orders):
    con.executemany('DELETE FROM Notification WHERE [Order] = ?', [(o,) for o in orders])


# ---- Journals -----------------------------------------------------------------------------

def page_size_of(data):
    size = struct.unpack_from('>H', data, 16)[0]
    return 65536 if size == 1 else size


def record_slots(journal, page_size, sector=512):
    """Where each record of a journal written in one segment (no sync inside its
    transaction) lies: the offset of each page number, in steps of a record from the first
    sector on."""
    record = page_size + 8
    return list(range(sector, len(journal) - record + 1, record))


def persisted(path, page_size, before, number):
    """The persisted journal at path once transaction `number` committed: the records it
    wrote (the slots whose bytes changed since `before`) under the fixed nonce of that
    transaction. Returns the journal's new bytes."""
    data = bytearray(path.read_bytes()) if path.exists() else bytearray()
    nonce = JOURNAL_NONCE + number
    for at in record_slots(data, page_size):
        if data[at:at + page_size + 8] != before[at:at + page_size + 8]:
            image = bytes(data[at + 4:at + 4 + page_size])
            struct.pack_into('>I', data, at + 4 + page_size, mf.journal_checksum(nonce, image))
    # Written by name: the writer's descriptor stays open and knows nothing of it.
    with open(path, 'r+b') as f:
        f.write(data)
    return bytes(data)


def commit(con, path, page_size, state):
    """COMMIT, and in PERSIST mode the journal's records under a fixed nonce; state holds
    the journal's bytes and the number of transactions."""
    con.execute('COMMIT')
    journal = pathlib.Path(f'{path}-journal')
    if journal.exists():
        state['number'] = state.get('number', 0) + 1
        state['bytes'] = persisted(journal, page_size, state.get('bytes', b''),
                                   state['number'])


def journal_images(journal, page_size):
    """The page images a rollback replays, in order: (page number, offset of the image), by
    the library's rules: segments from the first, each under a header with the magic, its
    record count (0xffffffff: to the end of the file), up to the first record whose checksum
    fails."""
    images, header = [], 0
    record = page_size + 8
    while header + 28 <= len(journal) and journal[header:header + 8] == mf.JOURNAL_MAGIC:
        count, nonce, _, sector, _ = struct.unpack_from('>IIIII', journal, header + 8)
        at = header + sector
        if count == 0xFFFFFFFF:
            count = (len(journal) - at) // record
        for _ in range(count):
            if at + record > len(journal):
                return images
            number = struct.unpack_from('>I', journal, at)[0]
            image = journal[at + 4:at + 4 + page_size]
            if struct.unpack_from('>I', journal, at + 4 + page_size)[0] != \
                    mf.journal_checksum(nonce, image):
                return images
            images.append((number, at + 4))
            at += record
        if count == 0:
            return images
        header = (at + sector - 1) // sector * sector
    return images


def leaf_rows(data, root, page_size):
    """Rowid -> leaf page of a table b-tree in a database's bytes."""
    found, todo, seen = {}, [root], set()
    while todo:
        page = todo.pop()
        mf.expect(page not in seen and len(seen) < 10000, f'b-tree loop at page {page}')
        seen.add(page)
        base = (page - 1) * page_size
        hdr = base + (100 if page == 1 else 0)
        kind = data[hdr]
        count = struct.unpack_from('>H', data, hdr + 3)[0]
        pointers = [struct.unpack_from('>H', data, hdr + (8 if kind == 0x0D else 12) + 2 * i)[0]
                    for i in range(count)]
        if kind == 0x05:
            todo += [struct.unpack_from('>I', data, base + p)[0] for p in pointers]
            todo.append(struct.unpack_from('>I', data, hdr + 8)[0])
            continue
        mf.expect(kind == 0x0D, f'page {page} is no table page')
        for p in pointers:
            at = base + p
            while data[at] & 0x80:  # the payload size
                at += 1
            rowid, shift = 0, 0
            for i in range(9):
                b = data[at + 1 + i]
                if i == 8:
                    rowid = (rowid << 8) | b
                    break
                rowid = (rowid << 7) | (b & 0x7F)
                if b < 0x80:
                    break
            found[rowid] = page
    return found


def rolled_back(db, scratch):
    """The library's rollback of a copy: (its bytes, Orders by marker kind)."""
    con = mf.open_copy([db, pathlib.Path(f'{db}-journal')], scratch)
    rows = con.execute('SELECT [Order], Payload FROM Notification').fetchall()
    mf.expect(con.execute('PRAGMA integrity_check').fetchone()[0] == 'ok',
              f'{db.name}: rolled back, the integrity check fails')
    con.close()
    kinds = {}
    for order, payload in rows:
        found = MARKER.search(payload.decode())
        kinds.setdefault(found.group(1), []).append(order)
    return (scratch / db.name).read_bytes(), {k: sorted(v) for k, v in kinds.items()}


def markers_in(data, kind, orders):
    return [o for o in orders if marker(kind, o).encode() in data]


def free_pages(data, page_size):
    pages, trunk = [], struct.unpack_from('>I', data, 32)[0]
    while trunk:
        mf.expect(trunk not in pages and len(pages) < 10000, 'freelist loop')
        base = (trunk - 1) * page_size
        nxt, count = struct.unpack_from('>II', data, base)
        pages.append(trunk)
        pages.extend(struct.unpack_from(f'>{count}I', data, base + 8))
        trunk = nxt
    return pages


def pages_of(data, kind, orders, page_size):
    return {data.find(marker(kind, o).encode()) // page_size + 1 for o in orders
            if marker(kind, o).encode() in data}


# ---- Open transaction ---------------------------------------------------------------------

def write_open(out_dir, work, name, mode):
    db = work / name
    con = new_database(db, mode)
    state = {}
    con.execute('BEGIN')
    mf.insert_notifications(con, [row(o, 'KEPT') for o in COMMITTED])
    commit(con, db, mf.PAGE_SIZE, state)
    con.execute('BEGIN')
    mf.insert_notifications(con, [row(o, 'EXPIRED') for o in EXPIRED])
    commit(con, db, mf.PAGE_SIZE, state)
    # The sweep saves every leaf of the expired rows: a persisted journal keeps those images
    # past the shorter journal of the open transaction.
    con.execute('BEGIN')
    delete(con, SWEPT + EXPIRED)
    commit(con, db, mf.PAGE_SIZE, state)
    hj_pad(db)
    con.execute('PRAGMA cache_size=1')
    con.execute('BEGIN')
    delete(con, OPEN_DELETED)
    mf.insert_notifications(con, [row(o, 'UNCOMMITTED', 1) for o in OPEN_INSERTED])
    # Reading every page needs cache room: the dirty pages still held are spilled for it.
    for table in mf.TABLES:
        con.execute(f'SELECT * FROM [{table}]').fetchall()
    hj.copy_hot(db, pathlib.Path(f'{db}-journal').read_bytes(), out_dir / name, JOURNAL_NONCE,
                mf.PAGE_SIZE)
    con.execute('ROLLBACK')
    con.close()
    check_open(out_dir / name, work / 'check')


def hj_pad(db):
    """The file grown to its next 1 MiB, as the platform grows it (by name: the writer's
    descriptor and locks stay)."""
    size = os.path.getsize(db)
    if size % (1 << 20):
        os.truncate(db, (size // (1 << 20) + 1) * (1 << 20))


def check_open(db, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, f'{db.name}: the journal is not hot')
    data, kinds = rolled_back(db, scratch)
    live = sorted(set(COMMITTED) - set(SWEPT))
    mf.expect(kinds == {'KEPT': live}, f'{db.name}: rolled back, not the committed rows')
    spilled = markers_in(main, 'UNCOMMITTED', OPEN_INSERTED)
    mf.expect(len(spilled) >= 30, f'{db.name}: {len(spilled)} uncommitted rows in the file')
    # Some committed rows lie on pages the journal restores, some new leaves came off the
    # freelist (the journal saves no image of them).
    saved = {number for number, _ in journal_images(journal, mf.PAGE_SIZE)}
    leaves = leaf_rows(data, mf.root_page(scratch / db.name, 'Notification'), mf.PAGE_SIZE)
    restored = [o for o in live if leaves[o] in saved and
                mf.page_slice(main, leaves[o]) != mf.page_slice(data, leaves[o])]
    mf.expect(restored, f'{db.name}: no committed row on a page the journal restores')
    reused = pages_of(main, 'UNCOMMITTED', OPEN_INSERTED, mf.PAGE_SIZE) & \
        set(free_pages(data, mf.PAGE_SIZE))
    # A freelist leaf taken back has no image in the journal (its trunk has one).
    mf.expect(reused - saved, f'{db.name}: no free leaf reused ({reused}, saved {saved})')


# ---- Lost journal deletion ----------------------------------------------------------------

def write_crash(out_dir, work, name, page_size):
    db = work / name
    con = new_database(db, 'DELETE', page_size)
    con.execute('BEGIN')
    mf.insert_notifications(con, [row(o, 'KEPT') for o in CRASH_COMMITTED])
    con.execute('COMMIT')
    con.execute('BEGIN')
    delete(con, CRASH_SWEPT)
    con.execute('COMMIT')
    hj_pad(db)
    rows = [row(o, 'CRASH', 2) for o in CRASH_INSERTED]
    con.execute('BEGIN')
    mf.insert_notifications(con, rows[:1])
    # A second name keeps the journal when COMMIT deletes the first, as a crash between
    # the commit's database writes and the deletion would.
    kept = work / f'{name}-kept'
    os.link(f'{db}-journal', kept)
    mf.insert_notifications(con, rows[1:])
    con.execute('COMMIT')
    con.close()
    hj.copy_hot(db, kept.read_bytes(), out_dir / name, JOURNAL_NONCE, page_size)
    check_crash(out_dir / name, page_size, work / 'check')


def check_crash(db, page_size, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, f'{db.name}: the journal is not hot')
    mf.expect(len(main) == 1 << 20, f'{db.name}: {len(main)} bytes, not 1 MiB')
    data, kinds = rolled_back(db, scratch)
    mf.expect(kinds == {'KEPT': sorted(set(CRASH_COMMITTED) - set(CRASH_SWEPT))},
              f'{db.name}: rolled back, not the committed rows')
    mf.expect(markers_in(main, 'CRASH', CRASH_INSERTED) == CRASH_INSERTED,
              f'{db.name}: not every inserted row is in the file')
    saved = {number for number, _ in journal_images(journal, page_size)}
    reused = pages_of(main, 'CRASH', CRASH_INSERTED, page_size) & \
        set(free_pages(data, page_size))
    # A freelist leaf taken back has no image in the journal (its trunk has one).
    mf.expect(reused - saved, f'{db.name}: no free leaf reused ({reused}, saved {saved})')


# ---- Persisted journal --------------------------------------------------------------------

def write_persist(out_dir, work):
    db = work / PERSIST_NAME
    con = new_database(db, 'PERSIST')
    state = {}
    con.execute('BEGIN')
    mf.insert_notifications(con, [row(o, 'VERSION-1') for o in PERSIST_ORDERS])
    commit(con, db, mf.PAGE_SIZE, state)
    update = 'UPDATE Notification SET Payload = ? WHERE [Order] = ?'
    con.execute('BEGIN')
    con.executemany(update, [(row(o, 'VERSION-2')[5], o) for o in PERSIST_ORDERS])
    commit(con, db, mf.PAGE_SIZE, state)
    leaves = leaf_rows(db.read_bytes(), mf.root_page(db, 'Notification'), mf.PAGE_SIZE)
    last = [o for o in PERSIST_ORDERS if leaves[o] == leaves[PERSIST_ORDERS[-1]]]
    con.execute('BEGIN')
    con.executemany(update, [(row(o, 'VERSION-3')[5], o) for o in last])
    commit(con, db, mf.PAGE_SIZE, state)
    con.close()
    for suffix in ('', '-journal'):
        shutil.copyfile(f'{db}{suffix}', out_dir / f'{PERSIST_NAME}{suffix}')
    check_persist(out_dir / PERSIST_NAME, last)


def check_persist(db, last):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:28] == bytes(28), f'{db.name}: the journal header is not zeroed')
    numbers = [struct.unpack_from('>I', journal, at)[0]
               for at in record_slots(journal, mf.PAGE_SIZE)]
    leaf = leaf_rows(main, mf.root_page(db, 'Notification'), mf.PAGE_SIZE)[last[0]]
    mf.expect(numbers.count(leaf) == 2, f'{db.name}: page {leaf} saved {numbers.count(leaf)} '
                                        f'times ({numbers})')
    first = record_slots(journal, mf.PAGE_SIZE)[numbers.index(leaf)]
    for o in last:
        old = marker('VERSION-1', o).encode()
        mf.expect(old not in main and journal.find(old) > first,
                  f'{db.name}: {old} is not in the later image alone')


def write_persist_cut(out_dir, work):
    import generate_platform  # noqa: E402  (slow to load; only this fixture needs it)
    db = generate_platform.generate(work / 'persist_cut', CUT_SEED, journal='PERSIST')
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    page_size = page_size_of(pathlib.Path(db).read_bytes())
    mf.expect(journal[:28] == bytes(28), f'{CUT_NAME}: the journal header is not zeroed')
    slots = {struct.unpack_from('>I', journal, at)[0]: at
             for at in reversed(record_slots(journal, page_size))}
    mf.expect(all(page in slots for page in CUT_PAGES), f'{CUT_NAME}: pages {CUT_PAGES} not '
                                                        'all saved')
    record = page_size + 8
    data = bytearray(512)
    nonce = JOURNAL_NONCE
    for page in CUT_PAGES:
        image = journal[slots[page] + 4:slots[page] + 4 + page_size]
        checksum = mf.journal_checksum(nonce, image)
        data += struct.pack('>I', page) + image + struct.pack('>I', checksum)
    at = data.find(CUT_TEXT)
    mf.expect(512 + 4 < at < 512 + record and data[512 + 4] == 0x05,
              f'{CUT_NAME}: {CUT_TEXT} not in the interior page\'s image')
    (out_dir / CUT_NAME).write_bytes(bytes(data))


def write_journalgen(out_dir, work):
    (work / 'check').mkdir(exist_ok=True)
    for name, mode in OPEN_CASES.items():
        write_open(out_dir, work, name, mode)
    for name, page_size in CRASH_CASES.items():
        write_crash(out_dir, work, name, page_size)
    write_persist(out_dir, work)
    write_persist_cut(out_dir, work)


SETS = {FOLDER: write_journalgen}
