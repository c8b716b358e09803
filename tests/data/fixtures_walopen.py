"""Fixture set `walopen`: a log whose last transaction was written to it and never
committed.

    python3 tests/data/make_fixtures.py walopen

A WAL database (4096-byte pages): Orders 1 to 40 checkpointed into the main file (kind
MAIN); then two transactions committed in the log, the first rewriting the payload of Orders
1 to 6 (kind LOG) and inserting Orders 41 to 50, the second inserting Orders 51 to 60 (both
LOG); then a transaction that rewrites Orders 1 to 6 once more and inserts Order 100 (kind
UNCOMMITTED-EDIT), written to the log whole but without its commit: its last frame's commit
size is 0, that frame's checksum carried on as SQLite would have written it. SQLite reads
Orders 1 to 6 and 41 to 60 as the log committed them, 7 to 40 as checkpointed, and no
Order 100. The pages of Orders 1 to 6 have a committed frame (current) and an uncommitted
one after the last commit.

Every notification carries a marker `VELK-WALOPEN-<kind>-<Order>` in its payload.
"""

import struct

import make_fixtures as mf

PAGE_SIZE = mf.PAGE_SIZE
MAIN_ORDERS = range(1, 41)
EDITED_ORDERS = range(1, 7)
FIRST_ORDERS = range(41, 51)
SECOND_ORDERS = range(51, 61)
UNCOMMITTED_ORDER = 100
HANDLER_IDS = [h[0] for h in mf.RECOVERY_HANDLERS]


def marker(kind, order):
    return f'VELK-WALOPEN-{kind}-{order}'


def rows(orders, kind):
    return [mf.recovery_notification(o, 'toast', marker(kind, o), HANDLER_IDS[o % 4])
            for o in orders]


def rewrite(con, orders, kind):
    mf.rewrite_payloads(con, rows(orders, kind))


def build(work):
    """The main file, the log as the two commits left it, and the log after the third
    transaction's commit (read before the connection closes: closing checkpoints)."""
    db = work / 'walopen.db'
    con = mf.checkpointed_wal_database(db, rows(MAIN_ORDERS, 'MAIN'), 200, 'walopen')
    con.execute('BEGIN')
    rewrite(con, EDITED_ORDERS, 'LOG')
    mf.insert_notifications(con, rows(FIRST_ORDERS, 'LOG'))
    con.execute('COMMIT')
    con.execute('BEGIN')
    mf.insert_notifications(con, rows(SECOND_ORDERS, 'LOG'))
    con.execute('COMMIT')
    main, committed = db.read_bytes(), (work / 'walopen.db-wal').read_bytes()
    con.execute('BEGIN')
    rewrite(con, EDITED_ORDERS, 'UNCOMMITTED-EDIT')
    mf.insert_notifications(con, rows([UNCOMMITTED_ORDER], 'UNCOMMITTED-EDIT'))
    con.execute('COMMIT')
    mf.expect(db.read_bytes() == main, 'walopen: the main file changed')
    wal = (work / 'walopen.db-wal').read_bytes()
    con.close()
    mf.expect(wal[:len(committed)] == committed, 'walopen: the log was not appended to')
    return main, committed, wal


def without_last_commit(wal):
    """The log with its last frame's commit size set to 0 and that frame's checksum carried
    on from the frame before it, as a frame that is not the transaction's last is written."""
    frame = mf.WAL_FRAME_HEADER_SIZE + PAGE_SIZE
    out = bytearray(wal)
    at = len(out) - frame
    mf.expect(at > mf.WAL_HEADER_SIZE and (at - mf.WAL_HEADER_SIZE) % frame == 0,
              'walopen: the log is not whole frames')
    struct.pack_into('>I', out, at + 4, 0)
    previous = struct.unpack_from('>II', out, at - frame + 16)
    s = mf.wal_checksum(wal, bytes(out[at:at + 8]), *previous)
    s = mf.wal_checksum(wal, bytes(out[at + 24:at + frame]), *s)
    struct.pack_into('>II', out, at + 16, *s)
    return bytes(out)


def check(out_dir, committed, scratch):
    db, wal = out_dir / 'walopen.db', out_dir / 'walopen.db-wal'
    data = wal.read_bytes()
    frame = mf.WAL_FRAME_HEADER_SIZE + PAGE_SIZE
    commits = [struct.unpack_from('>I', data, at + 4)[0]
               for at in range(mf.WAL_HEADER_SIZE, len(data), frame)]
    first_open = (len(committed) - mf.WAL_HEADER_SIZE) // frame
    mf.expect(sum(1 for c in commits if c) == 2 and commits[first_open - 1] != 0
              and not any(commits[first_open:]), f'walopen: commit sizes {commits}')
    mf.check_in_bytes(data[len(committed):], 'walopen uncommitted frames',
                      [marker('UNCOMMITTED-EDIT', o)
                       for o in [*EDITED_ORDERS, UNCOMMITTED_ORDER]])
    con = mf.open_copy([db, wal], scratch / 'walopen')
    got = {o: p for o, p in con.execute('SELECT [Order], Payload FROM Notification')}
    con.close()
    live = {o: 'MAIN' for o in MAIN_ORDERS}
    live.update({o: 'LOG' for o in [*EDITED_ORDERS, *FIRST_ORDERS, *SECOND_ORDERS]})
    mf.expect(sorted(got) == sorted(live), f'walopen: SQLite reads Orders {sorted(got)}')
    for order, kind in live.items():
        mf.expect(marker(kind, order).encode() in got[order], f'walopen: Order {order}')


def write_walopen(out_dir, work):
    scratch = work / 'check'
    scratch.mkdir()
    main, committed, wal = build(work)
    (out_dir / 'walopen.db').write_bytes(main)
    (out_dir / 'walopen.db-wal').write_bytes(without_last_commit(wal))
    check(out_dir, committed, scratch)


SETS = {'walopen': write_walopen}
