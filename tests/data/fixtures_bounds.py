"""The bounds set: deleted notifications whose last bytes a later cell took, so that a carved
record must end where its own bytes end.

    python3 tests/data/make_fixtures.py bounds

Each database holds one leaf page of notifications (page size 4096, rollback journal, no
companion files). Rows C (Order 20) and A (Order 21) are inserted next to each other and
both deleted: SQLite merges their cells into one freeblock. A row B (Order 22), longer than C
by `overlap` bytes, is then inserted: SQLite takes its cell from the end of that freeblock,
over C and over A's last `overlap` bytes. Then:

- time_deleted.db: B 15 bytes longer than C (over A's ArrivalTime and the columns after it),
  then deleted: the freeblock spans A and B again, B's record lies whole after A's header;
- time_live.db: the same with B kept: the freeblock ends 15 bytes before A's declared end;
- payload_live.db: B 300 bytes longer than C (over the end of A's payload) and kept.

A's ArrivalTime is 2021-03-01 11:42:31.5797150. Rows 1-8 stay live around them.

- shifted.db: a deleted notification (Order 1015, Id 1115, HandlerId 23) whose header holds,
  from its ExpiryTime's serial type on, bytes that read as a freeblock header over a short
  record: its content (Id 04 5B, HandlerId 17) continues that run as serial types, and the
  "toast" of its Type lies where such a record's Type would begin.
"""

import pathlib
import shutil

import make_fixtures as mf

ARRIVAL_A = mf.filetime(2021, 3, 1, 11, 42, 31, 5_797_150)
ORDER_C, ORDER_A, ORDER_B = 20, 21, 22
MARK_A = 'VELK-BOUNDS-A'
MARK_B = 'VELK-BOUNDS-B'
MARK_C = 'VELK-BOUNDS-C'


def filler(n):
    return ('lorem ipsum dolor sit amet ' * (n // 27 + 1))[:n]


def payload(mark, text_length):
    return mf.toast(mark, f'{mark} {filler(text_length)}', launch=f'bounds:{mark.lower()}')


def row(order, mark, text_length, arrival):
    return mf.notification(order, 900 + order, 2, 'toast', payload(mark, text_length), arrival,
                           mf.DAY, tag=f'tag-{order}', group='bounds')


def build(path, overlap, delete_b):
    con = mf.create_database(path, 'DELETE')
    con.execute('BEGIN')
    mf.insert_handlers(con, mf.HANDLERS[:3])
    t = mf.filetime(2021, 3, 1, 11, 0, 0, 1_234_567)
    mf.insert_notifications(con, [row(k, f'VELK-BOUNDS-LIVE-{k}', 40, t + k * mf.MINUTE)
                                  for k in range(1, 9)])
    mf.insert_notifications(con, [row(ORDER_C, MARK_C, 300, ARRIVAL_A - mf.MINUTE),
                                  row(ORDER_A, MARK_A, 300, ARRIVAL_A)])
    con.execute('COMMIT')
    con.execute('DELETE FROM Notification WHERE [Order] IN (?, ?)', (ORDER_C, ORDER_A))
    # B's record is C's plus `overlap` bytes of payload text: its cell is as much longer.
    con.execute('BEGIN')
    mf.insert_notifications(con, [row(ORDER_B, MARK_B, 300 + overlap, ARRIVAL_A + mf.MINUTE)])
    con.execute('COMMIT')
    if delete_b:
        con.execute('DELETE FROM Notification WHERE [Order] = ?', (ORDER_B,))
    con.close()


def check(path, overlap, delete_b):
    data = path.read_bytes()
    mf.expect(data.count(MARK_A.encode()) >= 1, f'{path.name}: A left no bytes')
    mf.expect(data.count(MARK_B.encode()) >= 1, f'{path.name}: B left no bytes')
    # A's last `overlap` bytes are gone: its ArrivalTime's 8 bytes as stored are not there.
    arrival = ARRIVAL_A.to_bytes(8, 'big')
    mf.expect(arrival not in data, f'{path.name}: A\'s ArrivalTime survived')
    con = mf.connect(path)
    live = [r[0] for r in con.execute('SELECT [Order] FROM Notification ORDER BY 1')]
    con.close()
    want = list(range(1, 9)) + ([] if delete_b else [ORDER_B])
    mf.expect(live == want, f'{path.name}: live rows {live}')


CASES = [('time_deleted.db', 15, True), ('time_live.db', 15, False),
         ('payload_live.db', 300, False)]
SHIFTED_ORDER, SHIFTED_ID, SHIFTED_HANDLER = 1015, 1115, 23
# The deleted row's header from ExpiryTime on, then its content's first bytes: Id 1115 in two
# bytes and HandlerId 23 in one.
SHIFTED_BYTES = bytes.fromhex('0606081306080' + '45b17')


def build_shifted(path):
    con = mf.create_database(path, 'DELETE')
    con.execute('BEGIN')
    mf.insert_handlers(con, mf.HANDLERS[:3])
    t = mf.filetime(2024, 2, 1, 9, 0, 0)
    mf.insert_notifications(con, [row(k, f'VELK-BOUNDS-LIVE-{k}', 40, t + k * mf.MINUTE)
                                  for k in range(1, 9)])
    shifted = mf.notification(SHIFTED_ORDER, SHIFTED_ID, SHIFTED_HANDLER, 'toast',
                              mf.toast('Bench message 1015', 'w2ec1a w6a49f',
                                       launch='bench:open?id=1015'),
                              t + 20 * mf.MINUTE, 3 * mf.DAY)
    mf.insert_notifications(con, [shifted])
    con.execute('COMMIT')
    con.execute('DELETE FROM Notification WHERE [Order] = ?', (SHIFTED_ORDER,))
    con.close()
    data = path.read_bytes()
    mf.expect(SHIFTED_BYTES in data, 'shifted.db: the deleted header is not as planned')


def write(out_dir, work):
    for name, overlap, delete_b in CASES:
        scratch = pathlib.Path(work) / name
        build(scratch, overlap, delete_b)
        check(scratch, overlap, delete_b)
        shutil.copyfile(scratch, pathlib.Path(out_dir) / name)
    scratch = pathlib.Path(work) / 'shifted.db'
    build_shifted(scratch)
    shutil.copyfile(scratch, pathlib.Path(out_dir) / 'shifted.db')


SETS = {'bounds': write}
