"""The livecarve set: WAL databases whose live rows lie in the log's current frames, in the
shapes a record finder does not know, for the walk of "-carve" through the live view.

    python3 tests/data/make_fixtures.py livecarve

Every database holds the sample's handlers and Orders 1 to 6 checkpointed into a main file
grown to 1 MiB, as the platform grows its file; then one or more commits left in the log
(copied while the writer was open, so the log is not checkpointed):

livecarve/types: Orders 100 to 103 of Type 'toast', 'raw', 'Raw' and 'notification'.
livecarve/altered: ALTER TABLE Notification ADD COLUMN, then Orders 100 to 102.
livecarve/long: two added columns, then Order 100, a payload of LONG_PAYLOAD bytes that runs
    onto overflow pages.
livecarve/wide: Orders 100 to 107 near 2^40 (WIDE_ORDER + i), Ids 2^33 wide.
livecarve/reals: Order 100 with Id, HandlerId and DataVersion stored as reals (2.5), and
    Orders 101 to 107 beside it.
livecarve/quoted: Order 500, whose payload quotes the bytes of a whole notification record
    (QUOTED_MARKER), beside Orders 100 to 102.
livecarve/refused: one transaction whose only insert (Order 15, REFUSED_MARKER, a payload
    that takes new pages) a foreign-key check refused, then committed: the log holds the
    pages the refused insert took, past the size its page 1 gives, and a commit frame whose
    size is the whole 1 MiB file.
"""

import shutil
import struct

import make_fixtures as mf

FOLDER = 'livecarve'
FILE_STEP = 1 << 20
WIDE_ORDER = 1 << 40
QUOTED_MARKER = 'VELK-QUOTED-RECORD'
REFUSED_MARKER = 'VELK-REFUSED-INSERT'
LONG_PAYLOAD = 9200
LIVE_MARKER = 'VELK-LIVECARVE'


def payload(order, text=''):
    return mf.toast('Live row', f'{LIVE_MARKER}-{order} {text}')


def row(order, nid, kind='toast', body=None, handler=7):
    t = mf.filetime(2023, 5, 2, 9, 0, 0, 1_010_101) + (order % 1000) * mf.MINUTE
    return mf.notification(order, nid, handler, kind, body or payload(order), t, 3 * mf.DAY)


def varint(value):
    """SQLite's big-endian varint (1.1.4) of a value below 2^56."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def record(values):
    """The record format (2.1) of values: None, 64-bit ints and bytes (a text)."""
    types, body = [], b''
    for v in values:
        if v is None:
            types.append(0)
        elif isinstance(v, int) and -2**31 <= v < 2**31:
            types.append(4)
            body += struct.pack('>i', v)
        elif isinstance(v, int):
            types.append(6)
            body += struct.pack('>q', v)
        else:
            types.append(13 + 2 * len(v))
            body += v
    header = b''.join(varint(t) for t in types)
    return varint(len(header) + 1) + header + body


def quoted_record():
    """A whole notification record, as a cell of the table holds it after its payload
    length and rowid: what a finder would take for a row if it searched inside a payload."""
    fields = [None, 9001, 7, None, b'toast', f'<toast>{QUOTED_MARKER}</toast>'.encode(),
              b'', b'', 133000000000000000, 132990000000000000, 0, b'Xml', 1, 0]
    return record(fields)


def base_database(work, name):
    """The base: handlers and Orders 1 to 6 in the main file, grown to a whole 1 MiB step;
    a connection that leaves the log to its copy."""
    db = work / name / 'wpndatabase.db'
    db.parent.mkdir()
    con = mf.create_database(db, 'WAL')
    con.execute('BEGIN')
    mf.insert_handlers(con, mf.HANDLERS)
    mf.insert_notifications(con, [row(o, 20 + o) for o in range(1, 7)])
    mf.insert_metadata(con, 100)
    con.execute('COMMIT')
    busy = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0]
    mf.expect(busy == 0, f'livecarve/{name}: the checkpoint was blocked')
    con.close()
    size = db.stat().st_size
    with open(db, 'ab') as f:
        f.write(b'\0' * (FILE_STEP - size % FILE_STEP))
    con = mf.connect(db)
    con.execute('PRAGMA wal_autocheckpoint=0')
    return db, con


def keep(db, con, out_dir, name):
    out = out_dir / name
    out.mkdir()
    shutil.copyfile(db, out / 'wpndatabase.db')
    shutil.copyfile(f'{db}-wal', out / 'wpndatabase.db-wal')
    con.close()


def insert(con, rows, columns=''):
    con.execute('BEGIN')
    mf.insert_notifications(con, rows)
    con.execute('COMMIT')


def write_types(db, con):
    insert(con, [row(100 + i, 200 + i, kind) for i, kind in
                 enumerate(['toast', 'raw', 'Raw', 'notification'])])


def write_altered(db, con):
    con.execute('ALTER TABLE Notification ADD COLUMN Extra1 TEXT')
    insert(con, [row(100 + i, 200 + i) for i in range(3)])


def write_long(db, con):
    con.execute('ALTER TABLE Notification ADD COLUMN Extra1 TEXT')
    con.execute('ALTER TABLE Notification ADD COLUMN Extra2 INT')
    line = 'a long line of the payload; '
    body = mf.toast('Long', f'{LIVE_MARKER}-100 ' + line * (LONG_PAYLOAD // len(line)))
    insert(con, [row(100, 200, body=body)])


def write_wide(db, con):
    insert(con, [row(WIDE_ORDER + i * 7919, (1 << 33) + i * 104729) for i in range(8)])


def write_reals(db, con):
    con.execute('BEGIN')
    con.execute('INSERT INTO Notification ([Order], Id, HandlerId, Type, Payload, ArrivalTime, '
                'DataVersion, PayloadType) VALUES (100, 2.5, 2.5, ?, ?, ?, 2.5, ?)',
                ('toast', payload(100), mf.filetime(2023, 5, 2, 9, 0, 0), 'Xml'))
    mf.insert_notifications(con, [row(101 + i, 301 + i) for i in range(7)])
    con.execute('COMMIT')


def write_quoted(db, con):
    body = f'<toast>{LIVE_MARKER}-500 quotes: '.encode() + quoted_record() + b'</toast>'
    insert(con, [row(100 + i, 200 + i) for i in range(3)] + [row(500, 600, body=body)])


def write_refused(db, con):
    con.execute('PRAGMA foreign_keys=ON')
    con.execute('BEGIN')
    refused = row(15, 999, body=mf.toast('Refused', f'{REFUSED_MARKER} ' + 'x' * 3000),
                  handler=99999)
    try:
        mf.insert_notifications(con, [refused])
        mf.fail('livecarve/refused: the foreign key let the insert in')
    except mf.sqlite3.IntegrityError:
        pass
    con.execute('COMMIT')


CASES = {'types': write_types, 'altered': write_altered, 'long': write_long,
         'wide': write_wide, 'reals': write_reals, 'quoted': write_quoted,
         'refused': write_refused}


def frames(wal):
    """(page number, commit size) of each whole frame of the log."""
    page_size = struct.unpack_from('>I', wal, 8)[0]
    out = []
    for at in range(32, len(wal) - 24 - page_size + 1, 24 + page_size):
        out.append(struct.unpack_from('>II', wal, at))
    return out


def check(out_dir, work):
    for name in CASES:
        files = [out_dir / name / 'wpndatabase.db', out_dir / name / 'wpndatabase.db-wal']
        mf.expect(files[0].stat().st_size == FILE_STEP, f'livecarve/{name}: not grown to 1 MiB')
        mf.expect(files[1].stat().st_size > 32, f'livecarve/{name}: the log was checkpointed')
        con = mf.open_copy(files, work / 'check' / name)
        count = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
        con.close()
        expected = {'types': 10, 'altered': 9, 'long': 7, 'wide': 14, 'reals': 14,
                    'quoted': 10, 'refused': 6}[name]
        mf.expect(count == expected, f'livecarve/{name}: the library reads {count} rows')
    wal = (out_dir / 'refused' / 'wpndatabase.db-wal').read_bytes()
    logged = frames(wal)
    mf.expect(logged and logged[-1][1] == FILE_STEP // mf.PAGE_SIZE,
              f'livecarve/refused: the commit gives {logged[-1:]}')
    page1 = [i for i, (page, _) in enumerate(logged) if page == 1]
    mf.expect(page1, 'livecarve/refused: the log holds no page 1')
    at = 32 + page1[-1] * (24 + mf.PAGE_SIZE) + 24
    counted = struct.unpack_from('>I', wal, at + 28)[0]
    mf.expect(any(page > counted for page, _ in logged),
              'livecarve/refused: no frame of a page past the live end')
    mf.expect(REFUSED_MARKER.encode() in wal, 'livecarve/refused: the refused row is not logged')
    quoted = (out_dir / 'quoted' / 'wpndatabase.db-wal').read_bytes()
    mf.expect(quoted_record() in quoted, 'livecarve/quoted: the quoted record is not logged')


def write_livecarve(out_dir, work):
    for name, writer in CASES.items():
        db, con = base_database(work, name)
        writer(db, con)
        keep(db, con, out_dir, name)
    check(out_dir, work)


SETS = {FOLDER: write_livecarve}
