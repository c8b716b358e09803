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

Further cases, each its own database (rollback journal, no companion files), of a record
whose bytes end before its header says:

- gap.db: the Notification leaf's one row D (Order 30, Id 930, `VELK-BOUNDS-GAP`, a 1200-byte
  text) deleted, so the page is empty, then a shorter row (Order 31) written at the page's
  end, over D's last bytes: D's head lies in the unallocated gap, its payload running into
  the page's one live cell.
- spilled.db (page size 8192): D (Order 40, Id 940, `VELK-BOUNDS-SPILLED`) whose payload
  spills onto overflow pages (2132 bytes of its record stay on the leaf), deleted beside the
  live Order 41, then a short row (Order 42) written at the end of D's freeblock: the
  freeblock keeps D's header and its payload's first ~1780 bytes; Tag and Group lay on its
  overflow pages.
- hidden.db: three long toasts A (Orders 50, 53, 56; Ids 950, 953, 956;
  `VELK-BOUNDS-HIDDEN-<Order>`) deleted beside live Orders 51, 54 and 57, then into each
  freeblock's end a notification of a
  Type velk does not report (Orders 52, 55, 58): `cloud` deleted, `notification` deleted, and
  `cloud` kept. A deleted one shares A's freeblock; its header is whole.
- reals.db: deleted rows whose INTEGER columns hold REALs: Order 60 (Id 960, HandlerId 9.25),
  Order 62 (Id 962, DataVersion 1.5), Order 64 (Id 964.5), each beside a live row; Orders 1
  and 2 live.
- added.db: two columns added ([Priority] INTEGER DEFAULT 0, then [Note] TEXT); Order 170
  (Id 1070, Priority 5), written between the two ALTERs (15 columns), deleted after the
  second. Orders of 128 and more: the freeblock header takes the payload-length and rowid
  varints, the header-size byte stays.
- interior.db (page size 1024): 30 rows with Orders 2^40 + 1 to 30 (6-byte rowids, so the
  root's interior cells are 10 bytes), one transaction each: the root leaf splits and keeps
  its leaf rows in its gap, the interior cells written over the end of row 1 (Id
  2^40 + 901, `VELK-BOUNDS-INTERIOR-01`). Orders 2^40 + 15 to 30 deleted: the three interior
  cells at the root's content start are freed, and row 1's stale record runs into them.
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


# ---- records cut by a later cell, on pages of every kind ----------------------------------

MARK_GAP = 'VELK-BOUNDS-GAP'
MARK_SPILLED = 'VELK-BOUNDS-SPILLED'
GAP_ORDER, SPILLED_ORDER = 30, 40
SPILLED_PAGE_SIZE = 8192
# A record of 10320 bytes: 1003 + (10320 - 1003) % 8188 = 2132 of them stay on the leaf.
SPILLED_TEXT = 10050
HIDDEN = [(50, 'cloud', True), (53, 'notification', True), (56, 'cloud', False)]
HIDDEN_TEXT, HIDDEN_OTHER_TEXT = 500, 200
REAL_ROWS = [(60, 'HANDLER', 2, 9.25), (62, 'VERSION', 10, 1.5), (64, 'ID', 1, 964.5)]
ADDED_ORDER = 170
ADDED_PRIORITY = 5
INTERIOR_PAGE_SIZE = 1024
INTERIOR_BASE = 1 << 40
INTERIOR_ROWS = 30
INTERIOR_DELETED = range(15, 31)
COLUMNS = ('[Order], Id, HandlerId, ActivityId, Type, Payload, Tag, [Group], ExpiryTime, '
           'ArrivalTime, DataVersion, PayloadType, BootId, ExpiresOnReboot')


def hidden_mark(order):
    return f'VELK-BOUNDS-HIDDEN-{order}'


def interior_mark(k):
    return f'VELK-BOUNDS-INTERIOR-{k:02d}'


def interior_payload(k):
    return f'<toast>{interior_mark(k)} {filler(40)}</toast>'.encode()


def start(path, page_size=mf.PAGE_SIZE, live=2):
    con = mf.create_database(path, 'DELETE', page_size)
    con.execute('BEGIN')
    mf.insert_handlers(con, mf.HANDLERS[:3])
    t = mf.filetime(2021, 4, 1, 10, 0, 0)
    mf.insert_notifications(con, [row(k, f'VELK-BOUNDS-LIVE-{k}', 40, t + k * mf.MINUTE)
                                  for k in range(1, live + 1)])
    con.execute('COMMIT')
    return con


def run(con, *statements):
    con.execute('BEGIN')
    for sql, args in statements:
        con.execute(sql, args)
    con.execute('COMMIT')


def insert(con, rows):
    con.execute('BEGIN')
    mf.insert_notifications(con, rows)
    con.execute('COMMIT')


def delete(con, orders):
    mf.delete_orders(con, orders)


def live_orders(path):
    con = mf.connect(path)
    orders = [r[0] for r in con.execute('SELECT [Order] FROM Notification ORDER BY 1')]
    con.close()
    return orders


def build_gap(path):
    con = start(path, live=0)
    insert(con, [row(GAP_ORDER, MARK_GAP, 1200, ARRIVAL_A)])
    delete(con, [GAP_ORDER])  # the page's one cell: the page is empty again
    insert(con, [row(GAP_ORDER + 1, 'VELK-BOUNDS-LIVE-31', 300, ARRIVAL_A + mf.MINUTE)])
    con.close()
    data = path.read_bytes()
    mf.expect(MARK_GAP.encode() in data, 'gap.db: D left no bytes')
    mf.expect(live_orders(path) == [GAP_ORDER + 1], 'gap.db: live rows')


def build_spilled(path):
    con = start(path, SPILLED_PAGE_SIZE, live=0)
    insert(con, [row(SPILLED_ORDER, MARK_SPILLED, SPILLED_TEXT, ARRIVAL_A),
                 row(SPILLED_ORDER + 1, 'VELK-BOUNDS-LIVE-41', 40, ARRIVAL_A + mf.MINUTE)])
    delete(con, [SPILLED_ORDER])
    insert(con, [row(SPILLED_ORDER + 2, 'VELK-BOUNDS-LIVE-42', 40, ARRIVAL_A + 2 * mf.MINUTE)])
    con.close()
    data = path.read_bytes()
    written = payload(MARK_SPILLED, SPILLED_TEXT)
    # The freeblock keeps some 1780 bytes of the payload: less than its local part.
    mf.expect(written[:1700] in data and written[:2100] not in data,
              'spilled.db: D\'s local part is not cut as planned')


def hidden_row(order, kind, arrival):
    other = row(order, f'VELK-BOUNDS-{kind.upper()}-{order}', HIDDEN_OTHER_TEXT, arrival)
    return other[:4] + (kind,) + other[5:6] + (f'{kind}-{order}', f'{kind}group') + other[8:]


def build_hidden(path):
    con = start(path, live=0)
    t = ARRIVAL_A
    rows = []
    for order, _, _ in HIDDEN:
        rows += [row(order, hidden_mark(order), HIDDEN_TEXT, t + order * mf.MINUTE),
                 row(order + 1, f'VELK-BOUNDS-LIVE-{order + 1}', 40, t + order * mf.MINUTE)]
    insert(con, rows)
    delete(con, [order for order, _, _ in HIDDEN])
    # One at a time: SQLite takes the first freeblock that fits, the lowest on the page (the
    # last A's); what is left of it is too short for the next one.
    for order, kind, _ in reversed(HIDDEN):
        insert(con, [hidden_row(order + 2, kind, t + (order + 2) * mf.MINUTE)])
    delete(con, [order + 2 for order, _, deleted in HIDDEN if deleted])
    con.close()
    data = path.read_bytes()
    for order, kind, _ in HIDDEN:
        a = data.find(hidden_mark(order).encode())
        other = data.find(f'VELK-BOUNDS-{kind.upper()}-{order + 2}'.encode())
        mf.expect(0 < a < other < a + 600, f'hidden.db: Order {order + 2} not inside A\'s space')
        mf.expect(b'tag-%dbounds' % order not in data, f'hidden.db: A {order} kept its Tag')


def build_reals(path):
    con = start(path)
    rows = []
    for order, what, column, value in REAL_ROWS:
        r = list(row(order, f'VELK-BOUNDS-REAL-{what}', 100, ARRIVAL_A + order * mf.MINUTE))
        r[column] = value
        rows += [tuple(r), row(order + 1, f'VELK-BOUNDS-LIVE-{order + 1}', 40, ARRIVAL_A)]
    insert(con, rows)
    delete(con, [order for order, _, _, _ in REAL_ROWS])
    con.close()
    mf.expect(b'VELK-BOUNDS-REAL-VERSION' in path.read_bytes(), 'reals.db: no residue')


def build_added(path):
    con = start(path)
    con.execute('ALTER TABLE Notification ADD COLUMN [Priority] INTEGER DEFAULT 0')
    run(con, (f'INSERT INTO Notification ({COLUMNS}, Priority) VALUES ({", ".join("?" * 15)})',
              row(ADDED_ORDER, 'VELK-BOUNDS-ADDED', 100, ARRIVAL_A) + (ADDED_PRIORITY,)),
        (f'INSERT INTO Notification ({COLUMNS}, Priority) VALUES ({", ".join("?" * 15)})',
         row(ADDED_ORDER + 1, 'VELK-BOUNDS-LIVE-171', 40, ARRIVAL_A) + (6,)))
    con.execute('ALTER TABLE Notification ADD COLUMN [Note] TEXT')
    run(con, (f'INSERT INTO Notification ({COLUMNS}, Priority, Note) '
              f'VALUES ({", ".join("?" * 16)})',
              row(ADDED_ORDER + 2, 'VELK-BOUNDS-LIVE-172', 40, ARRIVAL_A) + (7, 'note')))
    delete(con, [ADDED_ORDER])
    con.close()
    data = path.read_bytes()
    mf.expect(b'VELK-BOUNDS-ADDED' in data, 'added.db: no residue')
    mf.expect(live_orders(path) == [1, 2, ADDED_ORDER + 1, ADDED_ORDER + 2], 'added.db: live')


def interior_row(k):
    t = mf.filetime(2021, 4, 6, 10, 0, 0)
    return mf.notification(INTERIOR_BASE + k, INTERIOR_BASE + 900 + k, 2, 'toast',
                           interior_payload(k), t + k * mf.MINUTE, mf.DAY,
                           tag=f'tag-{k:02d}', group='bounds')


def build_interior(path):
    con = start(path, INTERIOR_PAGE_SIZE, live=0)
    for k in range(1, INTERIOR_ROWS + 1):
        insert(con, [interior_row(k)])
    root = con.execute("SELECT rootpage FROM sqlite_master WHERE name = 'Notification'")
    root = root.fetchone()[0]
    delete(con, [INTERIOR_BASE + k for k in INTERIOR_DELETED])
    con.close()
    data = path.read_bytes()
    page = data[(root - 1) * INTERIOR_PAGE_SIZE:root * INTERIOR_PAGE_SIZE]
    content = int.from_bytes(page[5:7], 'big')
    stale = page.find(interior_payload(1)[:60])
    # Row 1's stale record in the root's gap, its payload running into the freed interior
    # cells that lie between it and the content start.
    mf.expect(page[0] == 5 and 0 < stale < content - 30 < stale + 79 < content,
              f'interior.db: root page {root} is not as planned (content {content})')


CUT_CASES = [('gap.db', build_gap), ('spilled.db', build_spilled), ('hidden.db', build_hidden),
             ('reals.db', build_reals), ('added.db', build_added),
             ('interior.db', build_interior)]


def write(out_dir, work):
    for name, overlap, delete_b in CASES:
        scratch = pathlib.Path(work) / name
        build(scratch, overlap, delete_b)
        check(scratch, overlap, delete_b)
        shutil.copyfile(scratch, pathlib.Path(out_dir) / name)
    scratch = pathlib.Path(work) / 'shifted.db'
    build_shifted(scratch)
    shutil.copyfile(scratch, pathlib.Path(out_dir) / 'shifted.db')
    for name, builder in CUT_CASES:
        scratch = pathlib.Path(work) / name
        builder(scratch)
        shutil.copyfile(scratch, pathlib.Path(out_dir) / name)


SETS = {'bounds': write}
