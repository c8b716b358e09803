"""Fixture set `ownvalues`: deleted notifications whose values must come from their own
record's bytes although the bytes that place the record are gone, and a hot journal whose
records lie between the words a journal keeps around each page image.

    python3 tests/data/make_fixtures.py ownvalues

- added_1024.db, added_4096.db, added_65536.db: Orders 1 to 4 written with the platform's 14
  columns, then `[Priority] INTEGER DEFAULT 0` and `[Note] TEXT` added, then Order 5 with
  all 16. Order 3 (Type `raw`, Id 100003, Tag `tag3`, Group `grp3`, a payload beginning
  `<raw>VELK-OWNVALUES-ADDED-3`) is deleted between Orders 2 and 4: its payload length takes
  two bytes and its rowid one, so the freeblock header SQLite writes over the freed cell
  takes both and the record's header-size byte too, and the record holds 14 of the table's
  16 columns.
- rowid_1024.db, rowid_4096.db, rowid_65536.db: Orders 20001 to 20004, Order 20003 (Id
  120003, `VELK-OWNVALUES-ROWID-20003`) deleted between its neighbours: its rowid takes three
  bytes and its payload length two, so the freeblock header takes the length and the rowid's
  first two bytes and leaves its last one before the record's header.
- freed_cells.json: for each of those six, the deleted row's Id and the file offset where its
  cell began (the page's start plus the cell pointer read before the delete), which is where
  the freeblock begins.

Those six are in WAL mode, checkpointed (no -wal is left); the 65536-byte ones hold the
Notification table alone (its CREATE text the platform's), so that the file stays at three
pages.

- hot_1024.journal, hot_2048.journal: the hot -journal of a database in rollback mode
  (DELETE), kept alone, as a chunk cut from an image, and hot_1024/, hot_2048/: the same
  journal beside its database (wpndatabase.db): handler 2, Orders 1 to 80
  (`VELK-OWNVALUES-JOURNAL-<Order>` at the start of a toast payload, every ninth long enough
  to spill onto overflow pages), Orders 6, 17, ... (11k + 6) deleted; then a transaction,
  open while the files were copied, deleted the Orders 7k + 3 and rewrote the payload of the
  Orders 4k + 1 under a page cache of one page, so the journal holds the leaves as they were
  and the main file the changed ones. Rolled back, the committed rows. The journal is
  copied under a fixed nonce (fixtures_hotjournal.with_nonce).

Comes out byte for byte the same on every run.
"""

import json
import pathlib
import shutil
import struct

import fixtures_hotjournal as hj
import fixtures_overflow as overflow
import make_fixtures as mf

COLUMNS = ('[Order], Id, HandlerId, ActivityId, Type, Payload, Tag, [Group], ExpiryTime, '
           'ArrivalTime, DataVersion, PayloadType, BootId, ExpiresOnReboot')
ADDED_COLUMNS = ['[Priority] INTEGER DEFAULT 0', '[Note] TEXT']
FREED_PAGE_SIZES = [1024, 4096, 65536]
# Past this page size the platform's 21 root pages would make a file of megabytes.
WHOLE_SCHEMA_UP_TO = 4096
OFFSETS_FILE = 'freed_cells.json'
LEAF_TABLE = 0x0D
INTERIOR_TABLE = 0x05

ADDED_ORDERS = [1, 2, 3, 4]
ADDED_LATER = 5
ADDED_DELETED = 3
ROWID_ORDERS = [20001, 20002, 20003, 20004]
ROWID_DELETED = 20003

JOURNAL_PAGE_SIZES = [1024, 2048]
JOURNAL_ROWS = 80
JOURNAL_NONCE = 0x0517A1E5
T0 = mf.filetime(2024, 2, 5, 8, 15, 0, 3_141_592)


def raw_row(order, nid, mark):
    """A raw notification: a short payload of the app's own text after its marker, Tag and
    Group named by its Order."""
    t = T0 + order * mf.MINUTE
    payload = f'<raw>{mark} sync={order};folder=Inbox;unread={order % 97}</raw>'.encode()
    return (order, nid, 2, mf.ZERO_GUID, 'raw', payload, f'tag{order}', f'grp{order}',
            t + mf.DAY, t, 0, 'FALSE', mf.BOOT_ID, 0)


def added_mark(order):
    return f'VELK-OWNVALUES-ADDED-{order}'


def rowid_mark(order):
    return f'VELK-OWNVALUES-ROWID-{order}'


def added_row(order):
    # About 150 bytes a record: a two-byte payload length, and five cells fit a 1024-byte
    # page, so the table stays one leaf and no stale copy of a row lies elsewhere.
    return raw_row(order, 100000 + order, added_mark(order))


def rowid_row(order):
    return raw_row(order, 100000 + order, rowid_mark(order))


def journal_mark(order):
    return f'VELK-OWNVALUES-JOURNAL-{order:04d}'


def journal_row(order):
    """A toast of varied length; every ninth spills onto overflow pages at both page sizes."""
    count = 150 + order * 13 % 200 if order % 9 == 4 else 3 + order * 7 % 23
    words = ' '.join(f'w{order:03d}{i:03d}' for i in range(count))
    payload = f'<toast>{journal_mark(order)} {words}</toast>'.encode()
    t = mf.filetime(2024, 2, 7, 9, 0, 0, 2_718_281) + order * mf.MINUTE
    return mf.notification(order, 3000 + order, 2, 'toast', payload, t, mf.DAY,
                           tag=f'jt{order}', group=f'jg{order % 5}')


def journal_rows():
    return [journal_row(order) for order in range(1, JOURNAL_ROWS + 1)]


JOURNAL_SWEPT = [o for o in range(1, JOURNAL_ROWS + 1) if o % 11 == 6]
JOURNAL_OPEN_DELETED = [o for o in range(1, JOURNAL_ROWS + 1) if o % 7 == 3]
JOURNAL_OPEN_UPDATED = [o for o in range(1, JOURNAL_ROWS + 1) if o % 4 == 1]


# ---- Pages --------------------------------------------------------------------------------

def varint(data, at):
    """(value, length) of the SQLite varint at `at`."""
    value, end = overflow.varint(data, at)
    return value, end - at


def page_of(data, page, page_size):
    return data[(page - 1) * page_size:page * page_size]


def leaf_cell_of(data, root, page_size, rowid):
    """(page, cell pointer, payload length, its bytes, the rowid's bytes, the record's column
    count) of the table leaf cell holding rowid, found from the root down."""
    todo, seen = [root], set()
    while todo:
        page = todo.pop()
        mf.expect(page not in seen and len(seen) < 64, f'ownvalues: b-tree loop at {page}')
        seen.add(page)
        body = page_of(data, page, page_size)
        hdr = 100 if page == 1 else 0
        kind, count = body[hdr], struct.unpack_from('>H', body, hdr + 3)[0]
        first = hdr + (8 if kind == LEAF_TABLE else 12)
        pointers = [struct.unpack_from('>H', body, first + 2 * i)[0] for i in range(count)]
        if kind == INTERIOR_TABLE:
            todo += [struct.unpack_from('>I', body, p)[0] for p in pointers]
            todo.append(struct.unpack_from('>I', body, hdr + 8)[0])
            continue
        for pointer in pointers:
            payload, n = varint(body, pointer)
            value, m = varint(body, pointer + n)
            if value == rowid:
                record = pointer + n + m
                columns, at = 0, record + 1
                while at < record + body[record]:  # the serial types, after the header size
                    at += varint(body, at)[1]
                    columns += 1
                return page, pointer, payload, n, m, columns
    mf.fail(f'ownvalues: no cell holds rowid {rowid}')
    return None


def freeblocks_of(data, page, page_size):
    """{start: size} of a leaf page's freeblocks."""
    body = page_of(data, page, page_size)
    hdr = 100 if page == 1 else 0
    blocks, at = {}, struct.unpack_from('>H', body, hdr + 1)[0]
    while at:
        mf.expect(at not in blocks and at + 4 <= page_size, f'ownvalues: freeblocks of {page}')
        blocks[at] = struct.unpack_from('>H', body, at + 2)[0]
        at = struct.unpack_from('>H', body, at)[0]
    return blocks


# ---- Freed cells ---------------------------------------------------------------------------

def create(path, page_size):
    if page_size <= WHOLE_SCHEMA_UP_TO:
        con = mf.create_database(path, 'WAL', page_size)
        con.execute('BEGIN')
        mf.insert_handlers(con, mf.HANDLERS[:3])
        con.execute('COMMIT')
        return con
    con = mf.connect(path)
    con.execute(f'PRAGMA page_size={page_size}')
    con.execute('PRAGMA auto_vacuum=NONE')
    mf.expect(con.execute('PRAGMA journal_mode=WAL').fetchone()[0] == 'wal',
              'ownvalues: no WAL mode')
    con.execute('BEGIN')
    con.execute(next(sql for _, name, sql in mf.SCHEMA if name == 'Notification'))
    con.execute('PRAGMA user_version=7')
    con.execute('COMMIT')
    return con


def insert(con, rows, added=()):
    names = ''.join(f', {column.split()[0]}' for column in added)
    width = 14 + len(added)
    con.execute('BEGIN')
    con.executemany(f'INSERT INTO Notification ({COLUMNS}{names}) '
                    f'VALUES ({", ".join("?" * width)})', rows)
    con.execute('COMMIT')


def delete_freed(con, path, page_size, rowid):
    """Deletes the row and checkpoints: returns the cell as leaf_cell_of read it before."""
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'ownvalues: the checkpoint was blocked')
    root = mf.root_page(path, 'Notification')
    cell = leaf_cell_of(path.read_bytes(), root, page_size, rowid)
    # One leaf: no copy of the row is left on a page a split emptied.
    mf.expect(cell[0] == root, f'{path.name}: the table is more than its root leaf')
    mf.delete_orders(con, [rowid])
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'ownvalues: the checkpoint was blocked')
    con.close()
    mf.expect(not pathlib.Path(f'{path}-wal').exists(), 'ownvalues: a -wal is left')
    return cell


def check_freed(path, page_size, cell, varint_lengths, columns, mark):
    """The freed cell is a freeblock of its own, its head the lengths planned; returns its
    file offset."""
    page, pointer, payload, n, m, held = cell
    mf.expect((n, m) == varint_lengths, f'{path.name}: cell head of {n} + {m} bytes')
    mf.expect(held == columns, f'{path.name}: the record holds {held} columns')
    data = path.read_bytes()
    blocks = freeblocks_of(data, page, page_size)
    # Its own freeblock, not merged with a neighbour's: it begins where the cell did and is
    # as long as the cell was.
    mf.expect(blocks.get(pointer) == n + m + payload,
              f'{path.name}: no freeblock of the cell alone at {pointer}: {blocks}')
    offset = (page - 1) * page_size + pointer
    mf.expect(mark.encode() in data[offset:offset + blocks[pointer]],
              f'{path.name}: the freeblock does not hold {mark}')
    return offset


def build_added(path, page_size):
    con = create(path, page_size)
    insert(con, [added_row(order) for order in ADDED_ORDERS])
    for column in ADDED_COLUMNS:
        con.execute(f'ALTER TABLE Notification ADD COLUMN {column}')
    insert(con, [added_row(ADDED_LATER) + (1, 'synced')], ADDED_COLUMNS)
    mf.expect(len(con.execute('PRAGMA table_info(Notification)').fetchall()) == 16,
              f'{path.name}: the columns were not added')
    cell = delete_freed(con, path, page_size, ADDED_DELETED)
    # The freeblock header covers the payload length, the rowid and the header-size byte.
    return check_freed(path, page_size, cell, (2, 1), 14, added_mark(ADDED_DELETED))


def build_rowid(path, page_size):
    con = create(path, page_size)
    insert(con, [rowid_row(order) for order in ROWID_ORDERS])
    cell = delete_freed(con, path, page_size, ROWID_DELETED)
    # The freeblock header covers the payload length and two of the rowid's three bytes.
    return check_freed(path, page_size, cell, (2, 3), 14, rowid_mark(ROWID_DELETED))


def write_freed(out_dir, work):
    offsets = {}
    for page_size in FREED_PAGE_SIZES:
        for name, build, deleted in (('added', build_added, added_row(ADDED_DELETED)),
                                     ('rowid', build_rowid, rowid_row(ROWID_DELETED))):
            file_name = f'{name}_{page_size}.db'
            offset = build(work / file_name, page_size)
            shutil.copyfile(work / file_name, out_dir / file_name)
            offsets[file_name] = {'Id': deleted[1], 'offset': offset}
    (out_dir / OFFSETS_FILE).write_text(json.dumps(offsets, indent=2, sort_keys=True) + '\n')


# ---- Hot journal ---------------------------------------------------------------------------

def build_hot(out_dir, work, page_size):
    name = f'hot_{page_size}.db'
    db = work / name
    con = mf.create_database(db, 'DELETE', page_size)
    con.execute('BEGIN')
    mf.insert_handlers(con, mf.HANDLERS[1:2])
    mf.insert_notifications(con, journal_rows())
    con.execute('COMMIT')
    mf.delete_orders(con, JOURNAL_SWEPT)
    before = db.read_bytes()
    # One page of cache: each changed page reaches the file once its old image is safe in
    # the journal, as a long transaction of the platform's leaves it.
    con.execute('PRAGMA cache_size=1')
    con.execute('BEGIN')
    con.executemany('DELETE FROM Notification WHERE [Order] = ?',
                    [(o,) for o in JOURNAL_OPEN_DELETED])
    con.executemany("UPDATE Notification SET Payload = CAST('<toast>changed ' || [Order] || "
                    "'</toast>' AS BLOB), DataVersion = 1 WHERE [Order] = ?",
                    [(o,) for o in JOURNAL_OPEN_UPDATED])
    # Reading every page needs cache room: the dirty pages still held are spilled for it.
    for table in mf.TABLES:
        con.execute(f'SELECT * FROM [{table}]').fetchall()
    kept = work / 'kept'
    kept.mkdir(exist_ok=True)
    hj.copy_hot(db, pathlib.Path(f'{db}-journal').read_bytes(), kept / name, JOURNAL_NONCE,
                page_size)
    con.execute('ROLLBACK')
    con.close()
    check_hot(kept / name, before, work / 'check')
    # The journal alone is read as a chunk cut from an image would be; beside its database,
    # as the hot journal it is.
    shutil.copyfile(kept / f'{name}-journal', out_dir / f'hot_{page_size}.journal')
    pair = out_dir / f'hot_{page_size}'
    pair.mkdir(exist_ok=True)
    shutil.copyfile(kept / name, pair / 'wpndatabase.db')
    shutil.copyfile(kept / f'{name}-journal', pair / 'wpndatabase.db-journal')


def check_hot(db, before, scratch):
    journal = pathlib.Path(f'{db}-journal')
    main, saved = db.read_bytes(), journal.read_bytes()
    mf.expect(saved[:8] == mf.JOURNAL_MAGIC, f'{db.name}: the journal is not hot')
    mf.expect(main != before, f'{db.name}: no changed page reached the file')
    in_journal = [o for o in range(1, JOURNAL_ROWS + 1) if journal_mark(o).encode() in saved]
    mf.expect(len(in_journal) >= JOURNAL_ROWS // 2,
              f'{db.name}: the journal saved the leaves of only {len(in_journal)} rows')
    con = mf.open_copy([db, journal], scratch)
    orders = [r[0] for r in con.execute('SELECT [Order] FROM Notification ORDER BY 1')]
    con.close()
    mf.expect(orders == [o for o in range(1, JOURNAL_ROWS + 1) if o not in JOURNAL_SWEPT],
              f'{db.name}: rolling back does not give the committed rows')
    mf.expect((scratch / db.name).read_bytes() == before,
              f'{db.name}: rolling back does not give the database before the transaction')


def write_ownvalues(out_dir, work):
    write_freed(out_dir, work)
    for page_size in JOURNAL_PAGE_SIZES:
        build_hot(out_dir, work, page_size)


SETS = {'ownvalues': write_ownvalues}
