"""Fixture set `overflow`: notifications whose payload runs onto overflow pages.

    python3 tests/data/make_fixtures.py overflow

Orders 1 to 4 are recovery-shaped rows (marker `VELK-OVERFLOW-ROW-<Order>`); Order 5 carries
a long payload that begins with `VELK-OVERFLOW-LONG-5` and ends with `END-OF-LONG-PAYLOAD`
and the closing tag.

- long_wal.db + long_wal.db-wal: WAL mode. Orders 1 to 4 checkpointed into the main file,
  then Order 5 (a 9020-byte payload) committed in the log and not checkpointed: its cell and
  its two overflow pages are current frames of the log.
- long_main.db: the same five rows, all in the main file (rollback mode).
- chain_loop.db, chain_self.db, chain_past_end.db, chain_short.db: rollback mode, Order 5
  with a 30,000-byte payload on seven overflow pages, its chain damaged by hand: the third
  page's next-page number points back to the second (a loop), the second's to itself, the
  second's past the end of the file, and the third's is 0 (the chain ends before the
  stored length). The library reads the loops as far as the stored length asks (the same
  pages again) and fails on the other two when it reads the payload.
- zero_wal.db + zero_wal.db-wal: WAL mode. Orders 1 to 4 checkpointed, Order 3's payload
  holding a zero byte after `before-zero`; then Order 4's ExpiryTime changed in the log
  (not checkpointed): the main file's leaf is a page the log replaces, and Order 3's stale
  copy there holds the zero byte as its live copy in the log does.

The WAL files differ from run to run in their salts and checksums only.
"""

import shutil
import sqlite3
import struct

import make_fixtures as mf

PAGE_SIZE = mf.PAGE_SIZE
HANDLER_IDS = [2, 6, 7, 9]
LONG_ORDER = 5
WAL_LONG_SIZE = 9020
CHAIN_LONG_SIZE = 30000
LONG_END = b'END-OF-LONG-PAYLOAD</toast>'
ZERO_ORDER = 3


def marker(order):
    return f'VELK-OVERFLOW-ROW-{order}'


def short_rows():
    return [mf.recovery_notification(o, 'toast', marker(o), HANDLER_IDS[o % 4])
            for o in range(1, 5)]


def long_payload(size):
    """A toast of exactly `size` bytes: its marker first, then numbered words, then the end."""
    head = b"<toast><visual><binding template='ToastGeneric'><text id='1'>VELK-OVERFLOW-LONG-5 "
    body = b''.join(b'w%05d ' % i for i in range(size // 7 + 1))
    fill = size - len(head) - len(LONG_END)
    payload = head + body[:fill] + LONG_END
    mf.expect(len(payload) == size, f'overflow: long payload of {len(payload)} bytes')
    return payload


def long_row(size):
    row = list(mf.recovery_notification(LONG_ORDER, 'toast', 'unused', HANDLER_IDS[1]))
    row[5] = long_payload(size)
    return tuple(row)


def filled(path, journal_mode, rows):
    con = mf.create_database(path, journal_mode)
    if journal_mode == 'WAL':
        con.execute('PRAGMA wal_autocheckpoint=0')
    mf.fill_recovery(con, rows, 200)
    return con


def checkpoint(con, label):
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, f'overflow: {label}: checkpoint was blocked')


def copy_pair(db, out_dir, name):
    shutil.copyfile(db, out_dir / name)
    shutil.copyfile(f'{db}-wal', out_dir / f'{name}-wal')


def build_long(work, out_dir):
    db = work / 'long_wal.db'
    con = filled(db, 'WAL', short_rows())
    checkpoint(con, 'long_wal')
    con.execute('BEGIN')
    mf.insert_notifications(con, [long_row(WAL_LONG_SIZE)])
    con.execute('COMMIT')
    copy_pair(db, out_dir, 'long_wal.db')
    con.close()
    filled(out_dir / 'long_main.db', 'DELETE', short_rows() + [long_row(WAL_LONG_SIZE)]).close()


def varint(data, at):
    value = 0
    for i in range(9):
        b = data[at + i]
        if i == 8:
            return (value << 8) | b, at + 9
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, at + i + 1
    return value, at + 9


def overflow_chain(data, leaf, rowid):
    """The overflow page numbers of the table leaf cell with this rowid, in chain order."""
    start, body = mf.page_slice(data, leaf)
    count = struct.unpack_from('>H', body, 3)[0]
    for i in range(count):
        cell = struct.unpack_from('>H', body, 8 + 2 * i)[0]
        size, at = varint(body, cell)
        key, at = varint(body, at)
        if key != rowid:
            continue
        usable = PAGE_SIZE
        least = (usable - 12) * 32 // 255 - 23
        local = least + (size - least) % (usable - 4)
        if local > usable - 35:
            local = least
        pages = [struct.unpack_from('>I', body, at + local)[0]]
        while True:
            nxt = struct.unpack_from('>I', data, (pages[-1] - 1) * PAGE_SIZE)[0]
            if nxt == 0:
                return pages
            pages.append(nxt)
    mf.fail(f'overflow: no cell with rowid {rowid} on page {leaf}')
    return []


def set_next(data, page, target):
    struct.pack_into('>I', data, (page - 1) * PAGE_SIZE, target)


def build_chains(work, out_dir):
    db = work / 'chain.db'
    filled(db, 'DELETE', short_rows() + [long_row(CHAIN_LONG_SIZE)]).close()
    data = db.read_bytes()
    root = mf.root_page(db, 'Notification')
    leaves = mf.table_leaves(data, root)
    mf.expect(len(leaves) == 1, f'overflow: {len(leaves)} notification leaves')
    chain = overflow_chain(data, leaves[0], LONG_ORDER)
    mf.expect(len(chain) == 7, f'overflow: a chain of {len(chain)} pages')
    pages = len(data) // PAGE_SIZE
    damage = {'chain_loop.db': (chain[2], chain[1]), 'chain_self.db': (chain[1], chain[1]),
              'chain_past_end.db': (chain[1], pages + 1000), 'chain_short.db': (chain[2], 0)}
    for name, (page, target) in damage.items():
        damaged = bytearray(data)
        set_next(damaged, page, target)
        (out_dir / name).write_bytes(bytes(damaged))


def zero_row():
    row = list(mf.recovery_notification(ZERO_ORDER, 'toast', marker(ZERO_ORDER), HANDLER_IDS[3]))
    row[5] = mf.toast('Zero', f'{marker(ZERO_ORDER)} before-zero').replace(
        b'before-zero', b'before-zero\x00after-zero')
    return tuple(row)


def build_zero(work, out_dir):
    db = work / 'zero_wal.db'
    rows = [zero_row() if r[0] == ZERO_ORDER else r for r in short_rows()]
    con = filled(db, 'WAL', rows)
    checkpoint(con, 'zero_wal')
    con.execute('BEGIN')
    con.execute('UPDATE Notification SET ExpiryTime = ExpiryTime + 1 WHERE [Order] = 4')
    con.execute('COMMIT')
    copy_pair(db, out_dir, 'zero_wal.db')
    con.close()


def payload_of(files, scratch, order):
    con = mf.open_copy(files, scratch)
    try:
        return con.execute('SELECT Payload FROM Notification WHERE [Order] = ?',
                           (order,)).fetchone()[0]
    except sqlite3.DatabaseError:
        return None
    finally:
        con.close()


def check(out_dir, work):
    got = payload_of([out_dir / 'long_wal.db', out_dir / 'long_wal.db-wal'], work / 'c1',
                     LONG_ORDER)
    mf.expect(got == long_payload(WAL_LONG_SIZE), 'overflow: long_wal does not read whole')
    mf.expect(LONG_END not in (out_dir / 'long_wal.db').read_bytes(),
              'overflow: the long payload reached the main file')
    got = payload_of([out_dir / 'long_main.db'], work / 'c2', LONG_ORDER)
    mf.expect(got == long_payload(WAL_LONG_SIZE), 'overflow: long_main does not read whole')
    # The library follows a loop as far as the stored length asks, the same pages again; a
    # page past the end or an early 0 it refuses.
    whole = long_payload(CHAIN_LONG_SIZE)
    for name in ('chain_loop.db', 'chain_self.db'):
        got = payload_of([out_dir / name], work / name, LONG_ORDER)
        mf.expect(got is not None and len(got) == len(whole) and got != whole,
                  f'overflow: the library reads {name} as stored')
    for name in ('chain_past_end.db', 'chain_short.db'):
        mf.expect(payload_of([out_dir / name], work / name, LONG_ORDER) is None,
                  f'overflow: the library reads {name}')
    got = payload_of([out_dir / 'zero_wal.db', out_dir / 'zero_wal.db-wal'], work / 'c3',
                     ZERO_ORDER)
    mf.expect(got is not None and b'before-zero\x00after' in got, 'overflow: zero_wal payload')
    main = (out_dir / 'zero_wal.db').read_bytes()
    mf.expect(b'before-zero\x00after' in main, 'overflow: the zero byte is not in the main file')


def write_overflow(out_dir, work):
    build_long(work, out_dir)
    build_chains(work, out_dir)
    build_zero(work, out_dir)
    check(out_dir, work)


SETS = {'overflow': write_overflow}
