"""Fixture set `chains`: a live row whose overflow chain runs into a page that is not its own.

    python3 tests/data/make_fixtures.py chains

The base database holds Orders 1 to 299 (recovery-shaped rows, Order 299 with a payload on two
overflow pages), Order 300 with a payload of OWN_SIZE bytes on seven overflow pages (marker
`VELK-CHAIN-OWN-300` first, then words `o00000 ...`), and Order 301 with a payload on two
overflow pages (`VELK-CHAIN-GONE-301`, words `x00000 ...`, its record ending "XmlFALSE"),
deleted with secure delete off: its first overflow page became the freelist's trunk, its second
(the record's tail) a freelist leaf, both keeping its bytes. Handler 9 carries a
SystemDataPropertySet blob on two overflow pages (`VELK-CHAIN-HANDLER-9`).

Each fixture is the base database with one next-page number of Order 300's chain changed: the
fifth overflow page's, so that its own bytes end after the local part and five pages (21,848
payload bytes) and the chain goes on into

- free_leaf.db: the freelist leaf holding Order 301's record tail;
- free_trunk.db: the freelist trunk holding Order 301's first overflow bytes;
- other_table.db: the last overflow page of handler 9's blob (a page of the
  NotificationHandler b-tree);
- other_cell.db: the last overflow page of Order 299's payload (another cell of the same
  table);
- free_leaf_wal.db + free_leaf_wal.db-wal: WAL mode; every row checkpointed into the main
  file, then Order 301 deleted in the log (not checkpointed), and the main file's fifth page
  of Order 300's chain naming Order 301's last overflow page: a free page of the live
  database, still Order 301's in the main file as it stands.

Each chain ends there on a next-page number of 0, short of the stored length: the library
refuses the row. The WAL file differs from run to run in its salts and checksums only.
"""

import shutil
import struct

import fixtures_overflow as fo
import make_fixtures as mf

FOLDER = 'chains'
PAGE_SIZE = mf.PAGE_SIZE
OWN_ORDER = 300
GONE_ORDER = 301
NEIGHBOUR_ORDER = 299
HANDLER_ID = 9
# Order 300's record keeps 1,429 bytes on its page (489 + (30,073 - 489) % 4,092), 41 of them
# its header and earlier columns: 1,388 payload bytes, then 4,092 on each overflow page.
OWN_SIZE = 30005
OWN_LOCAL = 1388
OWN_PAGES = 7
CUT_AFTER = 5  # the chain's own pages before it goes astray
GONE_SIZE = 9800
NEIGHBOUR_SIZE = 9000
BLOB_SIZE = 9000
OWN_MARKER = 'VELK-CHAIN-OWN-300'
GONE_MARKER = 'VELK-CHAIN-GONE-301'
NEIGHBOUR_MARKER = 'VELK-CHAIN-NEIGHBOUR-299'
BLOB_MARKER = 'VELK-CHAIN-HANDLER-9'
HANDLERS = [2, 6, 7, 9]


def words(marker, letter, size):
    """A toast of exactly `size` bytes: the marker, then numbered words, then the end."""
    head = f"<toast><visual><binding template='ToastGeneric'><text id='1'>{marker} ".encode()
    end = b'</text></binding></visual></toast>'
    body = b''.join(b'%s%05d ' % (letter, i) for i in range(size // 7 + 1))
    payload = head + body[:size - len(head) - len(end)] + end
    mf.expect(len(payload) == size, f'chains: payload of {len(payload)} bytes')
    return payload


def own_payload():
    return words(OWN_MARKER, b'o', OWN_SIZE)


def long_row(order, marker, letter, size):
    row = list(mf.recovery_notification(order, 'toast', 'unused', HANDLERS[order % 4]))
    row[5] = words(marker, letter, size)
    if order == GONE_ORDER:
        row[12], row[13] = 0, 'FALSE'  # BootId, ExpiresOnReboot: the record ends "XmlFALSE"
    return tuple(row)


def rows():
    short = [mf.recovery_notification(o, 'toast', f'VELK-CHAIN-ROW-{o}', HANDLERS[o % 4])
             for o in range(1, NEIGHBOUR_ORDER)]
    return short + [long_row(NEIGHBOUR_ORDER, NEIGHBOUR_MARKER, b'n', NEIGHBOUR_SIZE),
                    long_row(OWN_ORDER, OWN_MARKER, b'o', OWN_SIZE),
                    long_row(GONE_ORDER, GONE_MARKER, b'x', GONE_SIZE)]


def fill(path, journal_mode):
    con = mf.create_database(path, journal_mode)
    if journal_mode == 'WAL':
        con.execute('PRAGMA wal_autocheckpoint=0')
    mf.fill_recovery(con, rows(), 400)
    blob = BLOB_MARKER.encode() + bytes(range(1, 256)) * (BLOB_SIZE // 255)
    con.execute('UPDATE NotificationHandler SET SystemDataPropertySet = ? WHERE RecordId = ?',
                (blob, HANDLER_ID))
    return con


def delete_gone(con):
    con.execute('BEGIN')
    con.execute('DELETE FROM Notification WHERE [Order] = ?', (GONE_ORDER,))
    con.execute('COMMIT')


def payload_offset(body, record):
    """Where the Payload value (the sixth column) starts in the record at `record`."""
    header, at = fo.varint(body, record)
    end, offset = record + header, header
    for _ in range(5):
        kind, at = fo.varint(body, at)
        offset += ((kind - 12) // 2 if kind >= 12 else (0, 1, 2, 3, 4, 6, 8, 8, 0, 0)[kind])
    mf.expect(at < end, 'chains: record header')
    return offset


def cell_chain(data, root, rowid):
    """(the Payload value's bytes on the page, overflow pages in chain order) of the table
    cell with this rowid below root (the first page of the handler's blob for a handler)."""
    for leaf in mf.table_leaves(data, root):
        _, body = mf.page_slice(data, leaf)
        count = struct.unpack_from('>H', body, 3)[0]
        for i in range(count):
            cell = struct.unpack_from('>H', body, 8 + 2 * i)[0]
            size, at = fo.varint(body, cell)
            key, at = fo.varint(body, at)
            if key != rowid:
                continue
            least = (PAGE_SIZE - 12) * 32 // 255 - 23
            local = least + (size - least) % (PAGE_SIZE - 4)
            if local > PAGE_SIZE - 35:
                local = least
            pages = [struct.unpack_from('>I', body, at + local)[0]]
            payload_local = local - payload_offset(body, at)
            while True:
                nxt = struct.unpack_from('>I', data, (pages[-1] - 1) * PAGE_SIZE)[0]
                mf.expect(nxt not in pages and len(pages) < 64, 'chains: chain loop')
                if nxt == 0:
                    return payload_local, pages
                pages.append(nxt)
    mf.fail(f'chains: no cell with rowid {rowid} below page {root}')
    return 0, []


def redirected(data, chain, target):
    damaged = bytearray(data)
    struct.pack_into('>I', damaged, (chain[CUT_AFTER - 1] - 1) * PAGE_SIZE, target)
    return bytes(damaged)


def build_rollback(work, out_dir):
    db = work / 'base.db'
    con = fill(db, 'DELETE')
    data = db.read_bytes()
    _, gone = cell_chain(data, mf.root_page(db, 'Notification'), GONE_ORDER)
    delete_gone(con)
    con.close()
    data = db.read_bytes()
    local, own = cell_chain(data, mf.root_page(db, 'Notification'), OWN_ORDER)
    mf.expect(local == OWN_LOCAL and len(own) == OWN_PAGES,
              f'chains: Order 300 keeps {local} payload bytes on {len(own)} overflow pages')
    _, neighbour = cell_chain(data, mf.root_page(db, 'Notification'), NEIGHBOUR_ORDER)
    _, blob = cell_chain(data, mf.root_page(db, 'NotificationHandler'), HANDLER_ID)
    mf.expect(len(gone) == 2 and len(neighbour) == 2 and len(blob) == 2,
              f'chains: chains of {len(gone)}, {len(neighbour)} and {len(blob)} pages')
    trunk = struct.unpack_from('>I', data, 32)[0]
    free = mf.freelist_pages(data, PAGE_SIZE)
    mf.expect(trunk == gone[0] and gone[1] in free, f'chains: freelist {free}, gone {gone}')
    for name, target in (('free_leaf.db', gone[1]), ('free_trunk.db', gone[0]),
                         ('other_table.db', blob[1]), ('other_cell.db', neighbour[1])):
        (out_dir / name).write_bytes(redirected(data, own, target))


def build_wal(work, out_dir):
    db = work / 'free_leaf_wal.db'
    con = fill(db, 'WAL')
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'chains: checkpoint was blocked')
    data = db.read_bytes()
    _, gone = cell_chain(data, mf.root_page(db, 'Notification'), GONE_ORDER)
    _, own = cell_chain(data, mf.root_page(db, 'Notification'), OWN_ORDER)
    delete_gone(con)
    shutil.copyfile(f'{db}-wal', out_dir / 'free_leaf_wal.db-wal')
    con.close()
    (out_dir / 'free_leaf_wal.db').write_bytes(redirected(data, own, gone[1]))


def check(out_dir, work):
    for name in ('free_leaf.db', 'free_trunk.db', 'other_table.db', 'other_cell.db'):
        mf.expect(fo.payload_of([out_dir / name], work / name, OWN_ORDER) is None,
                  f'chains: the library reads Order 300 of {name}')
        got = fo.payload_of([out_dir / name], work / f'{name}-n', NEIGHBOUR_ORDER)
        mf.expect(got == words(NEIGHBOUR_MARKER, b'n', NEIGHBOUR_SIZE),
                  f'chains: Order 299 of {name}')
    wal = [out_dir / 'free_leaf_wal.db', out_dir / 'free_leaf_wal.db-wal']
    mf.expect(fo.payload_of(wal, work / 'wal', OWN_ORDER) is None,
              'chains: the library reads Order 300 of free_leaf_wal.db')
    mf.expect(GONE_MARKER.encode() in (out_dir / 'free_leaf.db').read_bytes(),
              'chains: Order 301 left no residue')
    mf.expect(b'XmlFALSE' in (out_dir / 'free_leaf.db').read_bytes(),
              'chains: Order 301 record tail')


def write_chains(out_dir, work):
    build_rollback(work, out_dir)
    build_wal(work, out_dir)
    check(out_dir, work)


SETS = {FOLDER: write_chains}
