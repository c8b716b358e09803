"""The reals set: notifications whose ActivityId holds a real of every magnitude the library
writes in its own way (15 digits, an exponent from 1.0e+15 and below 1.0e-04, Inf), half of
them deleted, so that every recovered real can be set beside the library's text of the same
stored bytes.

    python3 tests/data/make_fixtures.py reals

ActivityId's GUID type has numeric affinity: SQLite would keep an integral real (2.0, 1e15) as
an integer. The rows are inserted while the column is declared BLOB (no affinity), and the
platform's declaration is put back after, as it was: the records hold REALs the library reads
as such. A NaN it would store as NULL: that row is written with a placeholder real whose 8
bytes are then replaced in the file by a NaN's (the library reads it as NULL). See README.md.
"""

import math
import pathlib
import shutil
import struct

import fixtures_finder as ff
import make_fixtures as mf

# (name, value): each value is stored in two rows, Order 2k+1 kept and 2k+2 deleted.
REALS = [
    ('zero', 0.0), ('minus_zero', -0.0), ('two', 2.0), ('ten_to_15', 1e15),
    ('ten_to_16', 1e16), ('fifteen_digits', 123456789012345.0), ('one_tenth', 0.1),
    ('one_third', 1 / 3), ('pi', 3.14159265358979), ('ten_to_minus_5', 1e-5),
    ('tiny', 2.5e-300), ('subnormal', 5e-324), ('largest', 1.7976931348623157e308),
    ('ten_to_21', 1e21), ('inf', math.inf), ('minus_inf', -math.inf), ('nan', math.nan),
]
# The 8 bytes of a quiet NaN: SQLite would store a NaN it is given as NULL.
NAN_BYTES = bytes.fromhex('7ff8000000000000')
PLACEHOLDER_BASE = 8191.0625


def marker(order):
    return f'VELK-REAL-{order}'


def needs_patch(value):
    return math.isnan(value)


def stored_bytes(value):
    return NAN_BYTES if math.isnan(value) else struct.pack('>d', value)


def rows():
    """(row, placeholder bytes or None, wanted bytes) per row."""
    out = []
    for k, (_, value) in enumerate(REALS):
        placeholder = PLACEHOLDER_BASE + k if needs_patch(value) else None
        for order in (2 * k + 1, 2 * k + 2):
            t = mf.filetime(2023, 9, 1, 12, 0, 0, 2_718_281) + order * mf.MINUTE
            payload = f'<badge value="{order % 10}"/><!--{marker(order)}-->'.encode()
            r = mf.notification(order, 700 + order, 7, 'badge', payload, t, mf.DAY,
                                tag=None, group=None,
                                activity=value if placeholder is None else placeholder)
            out.append(r)
    return out


def deleted_orders():
    return [2 * k + 2 for k in range(len(REALS))]


def patch_placeholders(path):
    """Puts each wanted real's bytes where its placeholder's are: in the two rows' cells and
    in their entries of the index on ActivityId."""
    data = bytearray(path.read_bytes())
    for k, (name, value) in enumerate(REALS):
        if not needs_patch(value):
            continue
        placeholder = struct.pack('>d', PLACEHOLDER_BASE + k)
        mf.expect(data.count(placeholder) == 4, f'reals: {name} placeholder found '
                  f'{data.count(placeholder)} times')
        data = data.replace(placeholder, stored_bytes(value))
    path.write_bytes(bytes(data))


def redeclare(path, old, new):
    """Replaces the text old by new in Notification's stored CREATE TABLE text; the schema
    version moves on, so the next connection reads the new text."""
    con = mf.connect(path)
    con.execute('PRAGMA writable_schema=ON')
    version = con.execute('PRAGMA schema_version').fetchone()[0]
    con.execute("UPDATE sqlite_master SET sql = replace(sql, ?, ?) WHERE name = 'Notification'",
                (old, new))
    con.execute(f'PRAGMA schema_version={version + 1}')
    con.close()


def declare_activity(path, old, new):
    """Rewrites ActivityId's declared type."""
    redeclare(path, f'[ActivityId] {old}', f'[ActivityId] {new}')


def build_live(path):
    """Every row live, its reals as wanted."""
    con = mf.create_database(path, 'DELETE')
    con.close()
    declare_activity(path, 'GUID', 'BLOB')
    con = mf.connect(path)
    con.execute('BEGIN')
    mf.insert_handlers(con, ff.HANDLERS)
    mf.insert_metadata(con, 800)
    mf.insert_notifications(con, rows())
    con.execute('COMMIT')
    kinds = {t for (t,) in con.execute('SELECT typeof(ActivityId) FROM Notification')}
    con.close()
    mf.expect(kinds == {'real'}, f'reals: ActivityIds stored as {kinds}')
    declare_activity(path, 'BLOB', 'GUID')
    patch_placeholders(path)


def delete_rows(con):
    """Each deleted row alone: a live row lies between every two, so each keeps its cell.
    The NaN row's index entry still holds its placeholder, where a delete's search for the
    row's value (NULL) does not find it; with a writable schema SQLite leaves that entry
    instead of stopping."""
    con.execute('PRAGMA writable_schema=ON')
    con.execute('BEGIN')
    for order in deleted_orders():
        con.execute('DELETE FROM Notification WHERE [Order] = ?', (order,))
    con.execute('COMMIT')


def check(path, label, wal=False):
    # The bytes first: closing the connection below checkpoints and removes a -wal.
    data = path.read_bytes() + (pathlib.Path(f'{path}-wal').read_bytes() if wal else b'')
    con = mf.connect(path)
    got = dict(con.execute('SELECT [Order], CAST(ActivityId AS TEXT) FROM Notification NOT INDEXED'))
    con.close()
    kept = {2 * k + 1 for k in range(len(REALS))}
    mf.expect(set(got) == kept, f'{label}: live Orders {sorted(got)}')
    mf.expect(got[1] == '0.0' and got[7] == '1.0e+15' and got[33] is None,
              f'{label}: the library reads {got}')
    for k, (name, value) in enumerate(REALS):
        mf.expect(stored_bytes(value) in data, f'{label}: {name} is not in the file')
    for order in deleted_orders():
        mf.expect(marker(order).encode() in data, f'{label}: Order {order} left no residue')


def write_reals(out_dir, work):
    live = work / 'reals_live.db'
    build_live(live)
    # Main file: the rows deleted in the database itself.
    db = out_dir / 'reals.db'
    shutil.copyfile(live, db)
    con = mf.connect(db)
    delete_rows(con)
    con.close()
    check(db, 'reals.db')
    # Write-ahead log: the rows deleted in a log that is not checkpointed.
    wal_work = work / 'reals_wal.db'
    shutil.copyfile(live, wal_work)
    con = mf.connect(wal_work)
    mf.expect(con.execute('PRAGMA journal_mode=WAL').fetchone()[0] == 'wal', 'reals: no WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    delete_rows(con)
    # Copied while this connection holds the frames: closing it would checkpoint them.
    shutil.copyfile(wal_work, out_dir / 'reals_wal.db')
    shutil.copyfile(f'{wal_work}-wal', out_dir / 'reals_wal.db-wal')
    con.close()
    check_wal(out_dir, work)


def check_wal(out_dir, work):
    scratch = work / 'reals_wal_check'
    scratch.mkdir()
    for name in ('reals_wal.db', 'reals_wal.db-wal'):
        shutil.copyfile(out_dir / name, scratch / name)
    check(scratch / 'reals_wal.db', 'reals_wal.db', wal=True)


# ---- realids: ids stored as reals ------------------------------------------------------------

# The realids set: notifications whose Id, HandlerId and DataVersion (and, once, ArrivalTime
# and ExpiryTime) are reals, beside rows of integers, and a channel whose HandlerId is a
# real. An INTEGER column keeps a real that is not a whole number as a real; the library
# shows it as such (2.5) and finds it equal to no integer id. A whole real (2.0) it would
# store as the integer 2: Order 4's HandlerId is written while the column is declared BLOB,
# which keeps the real 2.0, and the declaration is put back after; the library reads 2.0 and
# finds it equal to handler 2.
REALID_CHANNELS = [('VELK-CHANNEL-REAL', 2.75), ('VELK-CHANNEL-INT', 7)]
# Order: (Id, HandlerId, DataVersion, arrival or None for the usual, expiry or None)
REALID_ROWS = {
    1: (2.5, 2.5, 2.5, None, None),
    2: (12, 2, 0, None, None),
    3: (13, 7, 0, None, None),
    4: (14, 2.0, 0, None, None),
    5: (15.5, 7.5, 1.5, None, None),
    6: (16, 7, 0, 2.5, 3.5),
    7: (17, 7, 0, None, None),
    8: (18, 9, 0, None, None),
}
REALID_DELETED = [5, 7]  # each alone, a live row on either side


def realid_marker(order):
    return f'VELK-REALID-{order}'


def realid_row(order):
    nid, handler, version, arrival, expiry = REALID_ROWS[order]
    t = mf.filetime(2023, 6, 1, 8, 0, 0, 4_242_424) + order * mf.MINUTE
    row = list(mf.notification(order, nid, handler, 'toast',
                               mf.toast('Real ids', realid_marker(order)), t, mf.DAY))
    row[10] = version
    if arrival is not None:
        row[8], row[9] = expiry, arrival
    return tuple(row)


def declare_handler_id(path, old, new):
    """Rewrites Notification's HandlerId declaration."""
    redeclare(path, f'[HandlerId] {old} CONSTRAINT', f'[HandlerId] {new} CONSTRAINT')


def check_realids(path):
    con = mf.connect(path)
    kinds = dict(con.execute('SELECT [Order], typeof(HandlerId) FROM Notification'))
    shown = dict(con.execute('SELECT [Order], CAST(Id AS TEXT) || \'/\' || '
                             'CAST(HandlerId AS TEXT) FROM Notification'))
    handlers = dict(con.execute('SELECT n.[Order], h.RecordId FROM Notification n LEFT JOIN '
                                'NotificationHandler h ON h.RecordId = n.HandlerId'))
    channels = dict(con.execute('SELECT n.[Order], c.ChannelId FROM Notification n LEFT JOIN '
                                'WNSPushChannel c ON c.HandlerId = n.HandlerId'))
    times = con.execute('SELECT CAST(ArrivalTime AS TEXT), CAST(ExpiryTime AS TEXT) '
                        'FROM Notification WHERE [Order] = 6').fetchone()
    con.close()
    data = path.read_bytes()
    mf.expect(kinds == {1: 'real', 2: 'integer', 3: 'integer', 4: 'real', 6: 'integer',
                        8: 'integer'}, f'realids: HandlerIds stored as {kinds}')
    mf.expect(shown[1] == '2.5/2.5' and shown[4] == '14/2.0', f'realids: the library shows {shown}')
    mf.expect(handlers == {1: None, 2: 2, 3: 7, 4: 2, 6: 7, 8: 9},
              f'realids: the library joins handlers {handlers}')
    mf.expect(channels == {1: None, 2: None, 3: 'VELK-CHANNEL-INT', 4: None,
                           6: 'VELK-CHANNEL-INT', 8: None},
              f'realids: the library joins channels {channels}')
    mf.expect(times == ('2.5', '3.5'), f'realids: Order 6 times {times}')
    for order in REALID_DELETED:
        mf.expect(realid_marker(order).encode() in data, f'realids: Order {order} left no residue')


def write_realids(out_dir, work):
    db = out_dir / 'realids.db'
    con = mf.create_database(db, 'DELETE')
    con.execute('BEGIN')
    mf.insert_handlers(con, mf.HANDLERS)
    for cid, handler in REALID_CHANNELS:
        con.execute('INSERT INTO WNSPushChannel (ChannelId, HandlerId, Uri, ExpiryTime, '
                    'CreatedTime, DeviceVersion) VALUES (?, ?, ?, ?, ?, 0)',
                    (cid, handler, f'https://velk.invalid/{cid}',
                     mf.filetime(2023, 7, 1, 0, 0, 0), mf.filetime(2023, 6, 1, 0, 0, 0)))
    mf.insert_metadata(con, 100)
    mf.insert_notifications(con, [realid_row(o) for o in (1, 2, 3)])
    con.execute('COMMIT')
    con.close()
    declare_handler_id(db, 'INTEGER', 'BLOB')
    con = mf.connect(db)
    mf.insert_notifications(con, [realid_row(4)])
    con.close()
    declare_handler_id(db, 'BLOB', 'INTEGER')
    con = mf.connect(db)
    con.execute('BEGIN')
    mf.insert_notifications(con, [realid_row(o) for o in (5, 6, 7, 8)])
    con.execute('COMMIT')
    for order in REALID_DELETED:
        con.execute('BEGIN')
        con.execute('DELETE FROM Notification WHERE [Order] = ?', (order,))
        con.execute('COMMIT')
    con.close()
    check_realids(db)


SETS = {'reals': write_reals, 'realids': write_realids}
