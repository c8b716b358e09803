"""Fixture set `alignment`: deleted notifications whose record must be read at its own place
and end where its own bytes end.

    python3 tests/data/make_fixtures.py alignment

Every database holds the Notification table alone (its CREATE text the platform's), rows of
Type toast, tile, badge or raw whose payload begins with a marker `VELK-ALIGN-...`, written in
rollback-journal mode (DELETE, no journal left) unless named otherwise.

- shifted_<page size>_<payload>_<added>_<type>.db (WAL mode, checkpointed): Orders 1 to 4
  written with the platform's 14 columns, then `[A1] INTEGER DEFAULT 0`, `[A2] TEXT` and
  `[A3] INTEGER` (as many as <added>) added, Order 5 written with them, then Order 3 (Id
  100003, HandlerId 4) deleted: the freeblock header took its payload length, its rowid and
  the first byte or bytes of its record header.
- laterhead_<page size>_<encoding>.db (UTF-8, UTF-16le, UTF-16be): Order 2 (Tag
  `tag2-conversation-...`, Group `gp2`), the cell nearest the gap, deleted; a short row
  written, whose cell SQLite took from the top of the gap, so that it began where Order 2's
  Tag began and ended where its cell did; that row deleted too. SQLite writes a freeblock
  header over a freed cell even where it then moves the content start past it, so Order 2's
  record runs on, from its Tag, into a freeblock header and the later record's header.
- laterwide_<columns>_<encoding>.db: Order 2 of the fourteen columns beside the gap, one to
  three columns added (as the platform adds them), then a short badge row (or of the Type
  cloud, which the finder does not take) written over Order 2's last bytes and freed again:
  a freeblock header over its payload length, rowid and header-size byte (and Order's NULL
  where the rowid takes one byte). laterwide_after_<column>_utf8.db: the same, the row
  above Order 2 deleted first, so that the later cell begins just after Order 2's Tag,
  Group, ArrivalTime or PayloadType and runs on into that row's bytes, its block's size byte
  0x14 (0x0c, a ten-column layout's header size, after the ArrivalTime; 0x10, the later
  record's own header size, after the PayloadType).
- laterstack_4096_<encoding>.db: as laterhead, the later row from 10 bytes into Order 2's
  Tag (11 in UTF-16le, inside a character), freed; then a second later row taken from
  inside the first one's bytes (17 bytes on or a few more), freed too.
- cutgroup_4096.db, cutgroup_4096.db-wal (WAL mode, not checkpointed) and cutgroup_4096.wal
  (the -wal alone, read as a chunk): Order 15 (Group `grp15`) checkpointed, then in the
  -wal deleted between Orders 14 and 16 and Order 25 written into its freed bytes, its cell
  beginning 300 bytes into Order 15's payload and still live.
- gap_4096.chunk: one leaf page read alone: Order 8 (Tag `tg8é`) deleted from beside the
  gap, a later row written from 200 bytes into its payload (its payload text of four-byte
  characters), and deleted too.
- cutend_bootid.chunk, cutend_arrival.chunk: the first bytes of a leaf page, cut 4 bytes
  into the BootId and 3 into the ArrivalTime of Order 21, the cell at the page's end.
- freedhead_<page size>.db: Orders 20001 to 20003 with payloads of 17,500 bytes (10,000 at
  65536-byte pages, where Order 20002's is 40,000 bytes: its freeblock's size has its high
  bit set), Order 20002 deleted: its payload length takes three bytes and its rowid three,
  and the freeblock header took the length and the rowid's first byte.
- freedmerged_65536.db: Orders 20001 (payload of 2,000 bytes, its cell at the page's end),
  20002 (40,000 bytes, the cell below it) and 20003 (10,000 bytes) written; 20001 deleted,
  then 20002, whose freeblock took in 20001's; then Order 20004 (500 bytes) written, whose
  cell SQLite took from that block's end. The block's header over Order 20002's cell holds
  neither its size nor the next block's place, and its size and the rest of the rowid read
  as a freeblock header of their own.
  freedmerged_65536.chunk: its leaf alone, as a page cut out of the file.
- oldhead_4096.db: Order 20001 deleted between Orders 20000 and 20009, Order 20002 written
  into its freed bytes (from their end), then updated to a payload 6 bytes shorter: SQLite
  freed the old cell into the freeblock before it and took the new one from the end, 6
  bytes on, leaving the old cell's head (a two-byte payload length, a three-byte rowid and
  the header-size byte) whole between Order 20001's record and the new cell.
- oldshort_4096_<encoding>.db: as oldhead, the later row short (a one-byte payload length
  and rowid), written from 40 bytes before the end of Order 2's payload, updated to a payload
  3 bytes shorter and deleted: its old cell's head (payload length, rowid, header-size byte)
  stays whole between Order 2's payload and the moved cell.
- textsize_<page size>_<encoding>_<shape>.db: Order 2 (Tag `tagalpha0123`, Group
  `groupalpha0123`, its PayloadType padded so that its cell ends where a short later row's
  does) nearest the gap, deleted, and a short row written from the gap's top just after its
  Group or ExpiryTime, deleted too (`freed`) or kept (`live`): two bytes of the Group read as
  a freeblock's pointer and the next two, or a time's first two, as its size reaching that
  cell's end, in UTF-16 at 1024- and 4096-byte pages and in UTF-8 at 65536; no older cell lay
  there.
- oldkept_<shrink>_<encoding>_<place>.db: Order 2 between two fillers, deleted, a short row
  written into its freed bytes from record offset <place> to its cell's end, then updated to
  a payload <shrink> bytes shorter: SQLite freed the old cell into the block and took the new
  one from its end, so the old cell's head (its one-byte payload length, its rowid, its
  header-size byte and serial types up to the one the update changed) lies just before the
  moved cell, over the end of Order 2's Payload or inside its Tag or Group.
- cluster_1024.chunk: the first 4096 bytes from a table leaf of a database of 1024-byte
  pages, Order 40 (Tag `tg40 café`) alone on it, its payload spilled onto the overflow pages
  after it: four pages, not one.
- truth.json: for each file, the deleted row to check (the values as written: Id, HandlerId, Type,
  Payload as its head, the character repeated after it and its length, Tag, Group,
  ExpiryTime, ArrivalTime as FILETIME, DataVersion, PayloadType), with `cut` (true where its record's own bytes end before its last column),
  `whole` (the columns whose bytes all lie before that end: they must be shown) and, where
  the place is known, `offset` (the file offset of the cell's first byte).

Comes out byte for byte the same on every run with the same SQLite (the -wal's salts are
fixed after it is written).
"""

import json
import pathlib
import shutil
import struct

import fixtures_ownvalues as ov
import make_fixtures as mf

NOTIFICATION_SQL = next(sql for _, name, sql in mf.SCHEMA if name == 'Notification')
COLUMNS = ['Order', 'Id', 'HandlerId', 'ActivityId', 'Type', 'Payload', 'Tag', 'Group',
           'ExpiryTime', 'ArrivalTime', 'DataVersion', 'PayloadType', 'BootId',
           'ExpiresOnReboot']
T0 = mf.filetime(2024, 3, 1, 10, 0, 0, 1_234_567)
TRUTH = 'truth.json'
ROOT = 2  # the Notification table, created first
WAL_SALTS = (0x0A11C0DE, 0x5EED0091)

# (page size, payload length, added columns, Type): shapes seen read one column over, and a
# short payload beside them.
SHIFTED = [(4096, 8300, 3, 'toast'), (1024, 2000, 3, 'badge'), (1024, 2000, 2, 'raw'),
           (4096, 8300, 2, 'tile'), (4096, 200, 2, 'raw')]
ADDED = ['[A1] INTEGER DEFAULT 0', '[A2] TEXT', '[A3] INTEGER']
ADDED_VALUES = (1, 'synced', 7)

LATER_PAGE_SIZES = [512, 4096]
ENCODINGS = [('utf8', 'UTF-8'), ('utf16le', 'UTF-16le'), ('utf16be', 'UTF-16be')]
# Later rows written after the platform added columns (as generate_platform adds them), at
# the victim's end, or from the end of the victim's column named last: (file, encoding,
# columns added, Type, rowid, cell bytes, column).
WIDE_ADDED = ['[Priority] INTEGER DEFAULT 0', '[Note] TEXT', '[Extra] BLOB']
WIDE_SPAN = 276
LATER_WIDE = [(f'laterwide_{14 + added}_{label}.db', encoding, added, 'badge', 20, 100, None)
              for added in (1, 2, 3) for label, encoding in (('utf8', 'UTF-8'),
                                                             ('utf16le', 'UTF-16le'))] + [
    # A Type the finder does not take, of the fourteen columns.
    ('laterwide_14_cloud_utf8.db', 'UTF-8', 0, 'cloud', 20, 100, None),
    # A payload length of two bytes: the bytes after the fourteen serial types read as a few
    # more, which must not make the block's size byte pass for the record's own.
    ('laterwide_15_cloud_utf16le.db', 'UTF-16le', 1, 'cloud', 20, WIDE_SPAN, None),
    # The same, the cell beginning just after a whole value and running on past the victim
    # into the row above it: the value is the victim's, whole. At 272 bytes the size byte
    # (0x10) is the later record's own header size, of a Type the finder takes.
    ('laterwide_after_tag_utf8.db', 'UTF-8', 0, 'cloud', 20, WIDE_SPAN, 'Tag'),
    ('laterwide_after_group_utf8.db', 'UTF-8', 1, 'badge', 20, WIDE_SPAN, 'Group'),
    ('laterwide_after_payloadtype_utf8.db', 'UTF-8', 0, 'badge', 20, 272, 'PayloadType'),
    # At 268 bytes the size byte (0x0c) is the header size of a shorter layout.
    ('laterwide_after_arrivaltime_utf8.db', 'UTF-8', 0, 'cloud', 20, 268, 'ArrivalTime')]
FREED_PAGE_SIZES = [1024, 4096, 65536]
FREED_ORDERS = [20001, 20002, 20003]
FREED_DELETED = 20002
# A three-byte payload length; its local part small enough at every page size that the
# three rows share one leaf.
FREED_PAYLOAD = 17500
# At 65536-byte pages the deleted row's cell is longer than 32767 bytes: the freeblock's size
# begins with a byte of its high bit set, as a varint's leading byte has.
FREED_LONG = 40000
# (Order, payload length): a row above the deleted one, the deleted one (of a three-byte
# payload length and rowid, its freeblock's size more than the rest of its rowid reads as)
# and one below; then a shorter row written into the freed bytes.
MERGED_ROWS = [(20001, 2000), (20002, FREED_LONG), (20003, 10000)]
MERGED_DELETED = 20002
MERGED_NEW = (20004, 500)


# ---- Records --------------------------------------------------------------------------------

def varint(value):
    """SQLite's varint of a non-negative value below 2**56."""
    if value < 0x80:
        return bytes([value])
    groups = []
    while value:
        groups.append(value & 0x7F)
        value >>= 7
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


def serial(value, encoding):
    """(serial type, body bytes) of a value as SQLite stores it."""
    if value is None:
        return 0, b''
    if isinstance(value, int):
        if value in (0, 1):
            return 8 + value, b''
        for kind, size in ((1, 1), (2, 2), (3, 3), (4, 4), (5, 6), (6, 8)):
            if -(1 << (8 * size - 1)) <= value < (1 << (8 * size - 1)):
                return kind, value.to_bytes(size, 'big', signed=True)
    if isinstance(value, str):
        body = value.encode({'UTF-8': 'utf-8', 'UTF-16le': 'utf-16-le',
                             'UTF-16be': 'utf-16-be'}[encoding])
        return 13 + 2 * len(body), body
    return 12 + 2 * len(value), bytes(value)


def record(row, encoding='UTF-8'):
    """(record bytes, [(start, end) of each column's body in it]) of a row; the Order is the
    rowid, stored as NULL."""
    values = [None] + list(row[1:])
    kinds, bodies = zip(*(serial(v, encoding) for v in values))
    types = b''.join(varint(k) for k in kinds)
    size = len(types) + 1
    mf.expect(size < 0x80, 'alignment: a record header of more than 127 bytes')
    header = varint(size) + types
    places, at = [], len(header)
    for body in bodies:
        places.append((at, at + len(body)))
        at += len(body)
    return header + b''.join(bodies), places


def cell_size(row, encoding='UTF-8'):
    data, _ = record(row, encoding)
    return len(varint(len(data))) + len(varint(row[0])) + len(data)


def row(order, nid, handler, kind, payload, tag, group, version=3, minute=None):
    t = T0 + (order if minute is None else minute) * mf.MINUTE
    return (order, nid, handler, mf.ZERO_GUID, kind, payload, tag, group, t + mf.DAY, t,
            version, 'Xml', mf.BOOT_ID, 0)


def truth_of(written, cut=False, whole=None, offset=None):
    """A row as the tests check it."""
    payload = written[5].decode()
    head = payload.rstrip(payload[-1])
    # A payload is its head and one character repeated to its length.
    mf.expect(len(head) < 80, f'alignment: a payload head of {len(head)} characters')
    entry = {'Order': written[0], 'Id': written[1], 'HandlerId': written[2], 'Type': written[4],
             'Payload': [head, payload[-1], len(payload)], 'Tag': written[6], 'Group': written[7],
             'ExpiryTime': written[8], 'ArrivalTime': written[9], 'DataVersion': written[10],
             'PayloadType': written[11], 'cut': cut,
             'whole': whole if whole is not None else []}
    if offset is not None:
        entry['offset'] = offset
    return entry


def whole_before(places, cut):
    """The checked columns whose bytes all lie before `cut` (an offset in the record)."""
    return [name for name, (start, end) in zip(COLUMNS, places)
            if end <= cut and name in ('Id', 'HandlerId', 'Type', 'Tag', 'Group', 'ExpiryTime',
                                       'ArrivalTime', 'DataVersion', 'PayloadType')]


# ---- Databases and pages ------------------------------------------------------------------

def create(path, page_size, mode='DELETE', encoding='UTF-8'):
    con = mf.connect(path)
    con.execute(f"PRAGMA encoding='{encoding}'")
    con.execute(f'PRAGMA page_size={page_size}')
    con.execute('PRAGMA auto_vacuum=NONE')
    got = con.execute(f'PRAGMA journal_mode={mode}').fetchone()[0]
    mf.expect(got == mode.lower(), f'alignment: journal mode {got}')
    con.execute('BEGIN')
    con.execute(NOTIFICATION_SQL)
    con.execute('PRAGMA user_version=7')
    con.execute('COMMIT')
    mf.expect(con.execute('PRAGMA encoding').fetchone()[0] == encoding,
              f'alignment: encoding of {path.name}')
    root = con.execute("SELECT rootpage FROM sqlite_master WHERE name = 'Notification'")
    mf.expect(root.fetchone()[0] == ROOT, f'alignment: root of {path.name}')
    return con


# Rows of the platform's fourteen columns and those added after them.
insert = ov.insert


def delete(con, orders):
    con.execute('BEGIN')
    con.executemany('DELETE FROM Notification WHERE [Order] = ?', [(o,) for o in orders])
    con.execute('COMMIT')


def checkpoint(con):
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'alignment: the checkpoint was blocked')


def settled(path):
    """The database's bytes with its -wal applied (on a scratch copy)."""
    wal = pathlib.Path(f'{path}-wal')
    if not wal.exists() or not wal.stat().st_size:
        return path.read_bytes()
    scratch = path.parent / 'settle'
    con = mf.open_copy([path, wal], scratch)
    con.execute('PRAGMA wal_checkpoint(TRUNCATE)')
    con.close()
    return (scratch / path.name).read_bytes()


def cell_at(path, page_size, rowid):
    """(page, cell pointer, file offset of the cell, of its record) of a live row."""
    data = settled(path)
    page, pointer, _, n, m, _ = ov.leaf_cell_of(data, ROOT, page_size, rowid)
    # One leaf: no copy of a row is left on a page a split emptied.
    mf.expect(page == ROOT, f'{path.name}: the table is more than its root leaf')
    offset = (page - 1) * page_size + pointer
    return page, pointer, offset, offset + n + m


def content_start(data, page, page_size):
    hdr = (page - 1) * page_size + (100 if page == 1 else 0)
    return (page - 1) * page_size + (struct.unpack_from('>H', data, hdr + 5)[0] or 65536)


# ---- 1: a record whose cell head a freeblock header took ------------------------------------

def shifted_row(order, payload_len, kind):
    body = f'VELK-ALIGN-{order} ' + 'y' * payload_len
    head = '<raw>' if kind == 'raw' else f"<{kind} launch='x'>"
    return row(order, 100000 + order, order + 1, kind, (head + body)[:payload_len].encode(),
               f'tag{order}', f'grp{order}', version=0)


def build_shifted(work, out_dir, truth):
    for page_size, payload_len, added, kind in SHIFTED:
        name = f'shifted_{page_size}_{payload_len}_{added}_{kind}.db'
        path = work / name
        con = create(path, page_size, 'WAL')
        columns = ADDED[:added]
        insert(con, [shifted_row(o, payload_len, kind) for o in (1, 2, 3, 4)])
        for column in columns:
            con.execute(f'ALTER TABLE Notification ADD COLUMN {column}')
        insert(con, [shifted_row(5, payload_len, kind) + ADDED_VALUES[:added]], columns)
        checkpoint(con)
        page, pointer, offset, _ = cell_at(path, page_size, 3)
        delete(con, [3])
        checkpoint(con)
        con.close()
        mf.expect(not pathlib.Path(f'{path}-wal').exists(), f'{name}: a -wal is left')
        blocks = ov.freeblocks_of(path.read_bytes(), page, page_size)
        mf.expect(pointer in blocks, f'{name}: no freeblock at the cell of Order 3: {blocks}')
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(shifted_row(3, payload_len, kind), offset=offset)


# ---- 2, 3: a later cell's head inside a deleted record --------------------------------------

def later_row(order, nid, size, encoding, text='', kind='raw', required=True):
    """A short row (raw, or of another Type) whose cell is `size` bytes long (its payload
    padded to it); None, unless required, where no payload gives that size."""
    def make(length):
        payload = (f'<{kind}>VELK-ALIGN-LATER-{order} {text}' + 'z' * length).encode()[:length]
        return row(order, nid, 9, kind, payload, '', '')
    for length in range(0, size):
        candidate = make(length)
        if cell_size(candidate, encoding) == size:
            return candidate
    if required:
        mf.fail(f'alignment: no later row of {size} bytes')
    return None


def build_later(con, path, page_size, encoding, victim, fillers, place, freed=True,
                nearest_gap=False, added=(), text='', kind='raw', later_order=None):
    """Writes fillers and the victim, deletes it, writes a row whose cell begins at record
    offset `place` of the victim's record and ends where the victim's cell did, and deletes
    that row too unless not `freed`. The victim is written last when `nearest_gap` (its
    cell then borders the gap, and deleting it moves the content start past it instead of
    writing a freeblock header), else between two fillers. In WAL mode the victim is
    checkpointed whole and the rest left in the -wal. Returns (the victim's page, its cell
    offset, its record offset)."""
    order = fillers + [victim] if nearest_gap else fillers[:1] + [victim] + fillers[1:]
    insert(con, order[:-1])
    insert(con, order[-1:], added)
    if con.execute('PRAGMA journal_mode').fetchone()[0] == 'wal':
        checkpoint(con)
    page, pointer, offset, at = cell_at(path, page_size, victim[0])
    end = offset + cell_size(victim, encoding)
    delete(con, [victim[0]])
    data = settled(path)
    blocks = ov.freeblocks_of(data, page, page_size)
    if nearest_gap:
        mf.expect(not blocks and content_start(data, page, page_size) == end,
                  f'{path.name}: the victim was not freed into the gap')
    else:
        mf.expect(blocks == {pointer: end - offset}, f'{path.name}: freeblocks {blocks}')
    later_order = later_order or victim[0] + 10
    later = later_row(later_order, victim[1] + 10, end - (at + place), encoding, text, kind)
    insert(con, [later])
    _, _, later_offset, _ = cell_at(path, page_size, later[0])
    mf.expect(later_offset == at + place,
              f'{path.name}: the later cell lies at {later_offset:#x}, not {at + place:#x}')
    if freed:
        delete(con, [later[0]])
    data = settled(path)
    body = record(later, encoding)[0]
    cell = varint(len(body)) + varint(later[0]) + body
    # Its bytes past the first four, which a freeblock header may have taken, are whole.
    mf.expect(data[later_offset + 4:end] == cell[4:],
              f'{path.name}: the later cell is not whole')
    mf.expect(victim[5][:40] in data[at:at + place], f'{path.name}: the victim is gone')
    return page, offset, at


def victim_row(order, tag, group, payload_len=240):
    payload = (f'<toast>VELK-ALIGN-VICTIM-{order} ' + 'v' * payload_len)[:payload_len].encode()
    return row(order, 200000 + order, 7, 'toast', payload, tag, group)


def filler_rows(orders, payload_len=120):
    return [row(o, 300000 + o, 3, 'tile',
                (f'<tile>VELK-ALIGN-FILLER-{o} ' + 'f' * payload_len)[:payload_len].encode(),
                f'ft{o}', f'fg{o}') for o in orders]


def build_laterheads(work, out_dir, truth):
    for page_size in LATER_PAGE_SIZES:
        for label, encoding in ENCODINGS:
            name = f'laterhead_{page_size}_{label}.db'
            path = work / name
            victim = victim_row(2, 'tag2-' + 'conversation-' * 4, 'gp2',
                                payload_len=60 if page_size == 512 else 600)
            _, places = record(victim, encoding)
            tag_at = places[COLUMNS.index('Tag')][0]
            con = create(path, page_size, 'DELETE', encoding)
            build_later(con, path, page_size, encoding, victim,
                        filler_rows([1, 3], 8 if page_size == 512 else 120), tag_at,
                        nearest_gap=True)
            con.close()
            shutil.copyfile(path, out_dir / name)
            truth[name] = truth_of(victim, cut=True, whole=whole_before(places, tag_at))
    # The same inside the payload, the later row of a Type the finder does not take: only
    # its freed head, a freeblock header over its payload length, rowid and header-size
    # byte, then its serial types, tells where the victim's bytes end.
    for label, encoding in ENCODINGS[::2]:
        name = f'laterkind_4096_{label}.db'
        path = work / name
        victim = victim_row(2, 'tag2', 'gp2', payload_len=900)
        _, places = record(victim, encoding)
        inside = places[COLUMNS.index('Payload')][0] + 300
        con = create(path, 4096, 'DELETE', encoding)
        build_later(con, path, 4096, encoding, victim, filler_rows([1, 3]), inside,
                    nearest_gap=True, kind='cloud')
        con.close()
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(victim, cut=True, whole=whole_before(places, inside))


def fixed_salts(wal, page_size):
    """The -wal with fixed salts and its checksums made anew."""
    data = bytearray(wal)
    struct.pack_into('>II', data, 16, *WAL_SALTS)
    big = struct.unpack_from('>I', data, 0)[0] & 1

    def checksum(chunk, s0, s1):
        words = struct.unpack(('>' if big else '<') + f'{len(chunk) // 4}I', chunk)
        for i in range(0, len(words), 2):
            s0 = (s0 + words[i] + s1) & 0xFFFFFFFF
            s1 = (s1 + words[i + 1] + s0) & 0xFFFFFFFF
        return s0, s1
    s0, s1 = checksum(bytes(data[:24]), 0, 0)
    struct.pack_into('>II', data, 24, s0, s1)
    at = 32
    while at + 24 + page_size <= len(data):
        struct.pack_into('>II', data, at + 8, *WAL_SALTS)
        s0, s1 = checksum(bytes(data[at:at + 8]), s0, s1)
        s0, s1 = checksum(bytes(data[at + 24:at + 24 + page_size]), s0, s1)
        struct.pack_into('>II', data, at + 16, s0, s1)
        at += 24 + page_size
    return bytes(data)


def build_cutgroup(work, out_dir, truth):
    page_size = 4096
    name = 'cutgroup_4096.db'
    path = work / name
    victim = victim_row(15, 'tag15', 'grp15', payload_len=400)
    _, places = record(victim)
    payload_at = places[COLUMNS.index('Payload')][0]
    cut = payload_at + 300
    con = create(path, page_size, 'WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    build_later(con, path, page_size, 'UTF-8', victim, filler_rows([14, 16]), cut, freed=False)
    kept = work / 'kept'
    kept.mkdir(exist_ok=True)
    shutil.copyfile(path, kept / name)
    wal = fixed_salts(pathlib.Path(f'{path}-wal').read_bytes(), page_size)
    con.close()
    (kept / f'{name}-wal').write_bytes(wal)
    check = mf.open_copy([kept / name, kept / f'{name}-wal'], work / 'check')
    orders = [r[0] for r in check.execute('SELECT [Order] FROM Notification ORDER BY 1')]
    check.close()
    mf.expect(orders == [14, 16, 25], f'{name}: live orders {orders}')
    shutil.copyfile(kept / name, out_dir / name)
    (out_dir / f'{name}-wal').write_bytes(wal)
    (out_dir / 'cutgroup_4096.wal').write_bytes(wal)
    entry = truth_of(victim, cut=True, whole=whole_before(places, cut))
    truth[name] = entry
    truth['cutgroup_4096.wal'] = entry


# ---- 3: a record in a page's gap, cut by a later cell -------------------------------------

def build_gap(work, out_dir, truth):
    page_size = 4096
    path = work / 'gap.db'
    con = create(path, page_size)
    victim = row(8, 400008, 5, 'toast',
                 f'<toast>VELK-ALIGN-GAP-8 {"g" * 300}'.encode(), 'tg8é', 'gr8é')
    _, places = record(victim)
    cut = places[COLUMNS.index('Payload')][0] + 200
    page, _, _ = build_later(con, path, page_size, 'UTF-8', victim, filler_rows([6, 7]), cut,
                             nearest_gap=True, text='\U0001F600 ' * 40)
    con.close()
    name = 'gap_4096.chunk'
    (out_dir / name).write_bytes(ov.page_of(path.read_bytes(), page, page_size))
    truth[name] = truth_of(victim, cut=True, whole=whole_before(places, cut))


# ---- 5: a record cut a few bytes before its end --------------------------------------------

CUTEND = [('bootid', 'BootId', 4), ('arrival', 'ArrivalTime', 3)]


def build_cutend(work, out_dir, truth):
    page_size = 4096
    path = work / 'cutend.db'
    con = create(path, page_size)
    first = row(21, 500021, 6, 'toast',
                f"<toast>VELK-ALIGN-CUTEND-21 {'c' * 90}".encode(), 'tag21', 'grp21')
    insert(con, [first] + filler_rows([22, 23]))
    con.close()
    page, _, offset, at = cell_at(path, page_size, 21)
    data = path.read_bytes()
    mf.expect(offset + cell_size(first) == page * page_size, 'cutend: Order 21 is not last')
    _, places = record(first)
    for label, column, into in CUTEND:
        cut = places[COLUMNS.index(column)][0] + into
        name = f'cutend_{label}.chunk'
        (out_dir / name).write_bytes(data[(page - 1) * page_size:at + cut])
        truth[name] = truth_of(first, cut=True, whole=whole_before(places, cut))


# ---- 4: the offset of a cell whose three-byte head a freeblock header took ----------------

def freed_row(order, length=FREED_PAYLOAD):
    payload = (f'<toast>VELK-ALIGN-FREED-{order} ' + 'h' * length)[:length]
    return row(order, 100000 + order, 2, 'toast', payload.encode(), f'tag{order}',
               f'grp{order}', minute=order - 20000)


def build_freed(work, out_dir, truth):
    for page_size in FREED_PAGE_SIZES:
        name = f'freedhead_{page_size}.db'
        path = work / name
        con = create(path, page_size)
        # (the deleted row's payload, its neighbours')
        long, short = (FREED_LONG, 10000) if page_size == 65536 else (FREED_PAYLOAD,) * 2
        deleted = freed_row(FREED_DELETED, long)
        insert(con, [deleted if o == FREED_DELETED else freed_row(o, short)
                     for o in FREED_ORDERS])
        page, pointer, offset, at = cell_at(path, page_size, FREED_DELETED)
        mf.expect(at - offset == 6, f'{name}: a cell head of {at - offset} bytes')
        delete(con, [FREED_DELETED])
        con.close()
        blocks = ov.freeblocks_of(path.read_bytes(), page, page_size)
        mf.expect(pointer in blocks, f'{name}: no freeblock at the freed cell: {blocks}')
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(deleted, offset=offset)


# ---- 5: a freed cell whose freeblock took in the next one and lost its end to a new cell -

def merged_row(order, length):
    payload = (f'<toast>VELK-ALIGN-MERGED-{order} ' + 'm' * length)[:length]
    return row(order, 100000 + order, 2, 'toast', payload.encode(), f'tag{order}',
               f'grp{order}', minute=order - 20000)


def build_merged(work, out_dir, truth):
    page_size = 65536
    name = f'freedmerged_{page_size}.db'
    path = work / name
    con = create(path, page_size)
    # SQLite fills the page from its end down: Order 20001 at the end, 20002 just below it.
    rows = [merged_row(order, length) for order, length in MERGED_ROWS]
    deleted = rows[1]
    insert(con, rows)
    _, _, above, _ = cell_at(path, page_size, MERGED_ROWS[0][0])
    page, pointer, offset, at = cell_at(path, page_size, MERGED_DELETED)
    mf.expect(at - offset == 6, f'{name}: a cell head of {at - offset} bytes')
    mf.expect(offset + cell_size(deleted) == above, f'{name}: Order 20002 not next to 20001')
    # The cell above first: freeing 20002 then merges the two into one block at 20002's cell.
    delete(con, [MERGED_ROWS[0][0]])
    delete(con, [MERGED_DELETED])
    # SQLite takes a new cell from a freeblock's end: the block ends where it begins.
    insert(con, [merged_row(*MERGED_NEW)])
    _, newer, _, _ = cell_at(path, page_size, MERGED_NEW[0])
    con.close()
    data = path.read_bytes()
    blocks = ov.freeblocks_of(data, page, page_size)
    mf.expect(blocks == {pointer: newer - pointer},
              f'{name}: not one freeblock from the freed cell to the new one: {blocks}')
    # The block's size, then the rest of the rowid, read as a freeblock header of their own:
    # its next block past its end.
    fake_next, fake_size = struct.unpack_from('>HH', data, offset + 2)
    mf.expect(fake_next > fake_size, f'{name}: the bytes after the header read as none')
    shutil.copyfile(path, out_dir / name)
    truth[name] = truth_of(deleted, offset=offset)
    # The leaf alone, as a page cut out of the file: its cells placed by their own offsets.
    lone = f'freedmerged_{page_size}.chunk'
    (out_dir / lone).write_bytes(ov.page_of(data, page, page_size))
    truth[lone] = truth_of(deleted, offset=offset - (page - 1) * page_size)


# ---- 6: a payload that ends before an older cell's head -----------------------------------

def wide_later_row(order, size, encoding, added, kind):
    """A short row of `kind` whose cell, with `added` columns of their defaults after the
    fourteen (a serial type each, no content), is `size` bytes long."""
    for length in range(0, size):
        payload = (f'<{kind}>VELK-ALIGN-WIDE-{order} ' + 'w' * length).encode()[:length]
        candidate = row(order, 500000 + order, 9, kind, payload, 'lt', 'lg')
        if cell_size(candidate, encoding) + added == size:
            return candidate
    mf.fail(f'alignment: no later row of {size} bytes')
    return None


def build_laterwide(work, out_dir, truth):
    """A victim of the fourteen columns beside the gap (and, with `after`, the row above it
    deleted first, its bytes joined to the gap), columns added, then a later row whose cell
    takes the gap's top down to the victim's last `span` bytes or to the end of its column
    `after`, freed again: a freeblock header over its payload length, rowid and header-size
    byte (and Order's NULL, with a one-byte rowid)."""
    for name, encoding, added, kind, rowid, span, after in LATER_WIDE:
        path = work / name
        victim = victim_row(2, 'tg58é' if after else 'tag2-' + 'conversation-' * 2, 'gp2',
                            payload_len=400)
        _, places = record(victim, encoding)
        tail = len(record(victim, encoding)[0]) - places[COLUMNS.index(after)][1] if after else 0
        # The row above sized so that the later cell, from the victim's column to the top, is
        # `span` bytes: its block's size byte then reads as a record's header size.
        above = filler_rows([4], 200)
        above = filler_rows([4], 200 + (span or 0) - tail - cell_size(above[0], encoding))
        con = create(path, 4096, 'DELETE', encoding)
        insert(con, filler_rows([1, 3]) + (above if after else []) + [victim])
        for column in WIDE_ADDED[:added]:
            con.execute(f'ALTER TABLE Notification ADD COLUMN {column}')
        _, _, offset, at = cell_at(path, 4096, victim[0])
        top = offset + cell_size(victim, encoding)
        if after:
            _, _, above_at, _ = cell_at(path, 4096, above[0][0])
            mf.expect(above_at == top, f'{name}: the row above is not the victim\'s neighbour')
            top += cell_size(above[0], encoding)
            delete(con, [above[0][0]])
        delete(con, [victim[0]])
        place = places[COLUMNS.index(after)][1] if after else top - span - at
        later = wide_later_row(rowid, top - at - place, encoding, added, kind)
        insert(con, [later])
        _, _, later_offset, _ = cell_at(path, 4096, rowid)
        mf.expect(later_offset == at + place,
                  f'{name}: the later cell lies at {later_offset:#x}, not {at + place:#x}')
        delete(con, [rowid])
        con.close()
        block_size = path.read_bytes()[later_offset + 2:later_offset + 4]
        mf.expect(block_size == struct.pack('>H', top - at - place),
                  f'{name}: no freeblock header over the later cell')
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(victim, cut=True, whole=whole_before(places, place))


def build_laterstack(work, out_dir, truth):
    """A victim beside the gap, a later row written from inside its Tag to its cell's end and
    freed, then a second one taken from the gap's top inside the first's bytes and freed too:
    the first one's freeblock header and what is left of its record header lie between the
    victim's Tag and the second one's freeblock header."""
    for label, encoding in (('utf8', 'UTF-8'), ('utf16le', 'UTF-16le')):
        name = f'laterstack_4096_{label}.db'
        path = work / name
        victim = victim_row(2, 'tag2-' + 'conversation-' * 10 + 'xy', 'gp2', payload_len=600)
        _, places = record(victim, encoding)
        # Inside a character in UTF-16, the first cell over 255 bytes: the header's bytes
        # do not read as a NUL there.
        place = places[COLUMNS.index('Tag')][0] + (11 if encoding == 'UTF-16le' else 10)
        con = create(path, 4096, 'DELETE', encoding)
        # Rowids of two bytes: the freeblock headers take the cells' payload lengths and
        # rowids, and leave their header-size bytes.
        page, offset, at = build_later(con, path, 4096, encoding, victim,
                                       filler_rows([1, 3]), place, nearest_gap=True,
                                       later_order=200)
        end = offset + cell_size(victim, encoding)
        # 17 bytes on or a little more: a cell size its payload length's varint skips is none.
        inner = next(row for row in (later_row(300, victim[1] + 20, size, encoding,
                                               required=False)
                                     for size in range(end - (at + place) - 17, 0, -1)) if row)
        size = cell_size(inner, encoding)
        insert(con, [inner])
        _, _, inner_offset, _ = cell_at(path, 4096, inner[0])
        mf.expect(inner_offset == end - size,
                  f'{name}: the second later cell lies at {inner_offset:#x}')
        delete(con, [inner[0]])
        con.close()
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(victim, cut=True, whole=whole_before(places, place))


def build_oldshort(work, out_dir, truth):
    """A victim between two fillers, a short row written from inside its payload to its
    cell's end, updated to a payload 3 bytes shorter (SQLite frees the old cell into the
    victim's block and takes the new one from its end, 3 bytes on: the old cell's one-byte
    payload length, rowid and header-size byte stay), and deleted (its block merged into the
    victim's, its head left whole)."""
    for label, encoding in (('utf8', 'UTF-8'), ('utf16le', 'UTF-16le')):
        name = f'oldshort_4096_{label}.db'
        path = work / name
        victim = victim_row(2, 'tag2', 'gp2', payload_len=300)
        _, places = record(victim, encoding)
        place = places[COLUMNS.index('Payload')][1] - 40
        con = create(path, 4096, 'DELETE', encoding)
        _, offset, at = build_later(con, path, 4096, encoding, victim, filler_rows([1, 3]), place,
                                    freed=False)
        later = con.execute('SELECT [Order], Payload FROM Notification WHERE [Order] = 12')
        order, payload = later.fetchone()
        con.execute('BEGIN')
        con.execute('UPDATE Notification SET Payload = ? WHERE [Order] = ?', (payload[:-3], order))
        con.execute('COMMIT')
        _, _, moved, _ = cell_at(path, 4096, order)
        mf.expect(moved == at + place + 3, f'{name}: the updated cell lies at {moved:#x}')
        delete(con, [order])
        con.close()
        mf.expect(path.read_bytes()[at + place + 1] == order, f'{name}: the old head is gone')
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(victim, cut=True, whole=whole_before(places, place))


def build_oldhead(work, out_dir, truth):
    page_size = 4096
    name = 'oldhead_4096.db'
    path = work / name
    con = create(path, page_size)
    victim = row(20001, 120001, 4, 'toast',
                 (f'<toast>VELK-ALIGN-OLDHEAD-20001 ' + 'o' * 700)[:700].encode(),
                 'tag20001', 'grp20001', minute=1)
    fillers = [row(o, 120000 + o, 3, 'tile',
                   (f'<tile>VELK-ALIGN-FILLER-{o} ' + 'f' * 120)[:120].encode(),
                   f'ft{o}', f'fg{o}', minute=o - 20000) for o in (20000, 20009)]
    insert(con, fillers[:1] + [victim] + fillers[1:])
    _, _, offset, at = cell_at(path, page_size, 20001)
    end = offset + cell_size(victim)
    delete(con, [20001])

    def moved(length):
        return row(20002, 120002, 5, 'toast',
                   (f'<toast>VELK-ALIGN-MOVED-20002 ' + 'm' * length)[:length].encode(),
                   'tag20002', 'grp20002', minute=2)
    insert(con, [moved(300)])
    _, _, old, old_record = cell_at(path, page_size, 20002)
    mf.expect(old + cell_size(moved(300)) == end and old_record - old == 5,
              f'{name}: Order 20002 was not written at the end of the freed cell')
    con.execute('BEGIN')
    con.execute('UPDATE Notification SET Payload = ? WHERE [Order] = 20002', (moved(294)[5],))
    con.execute('COMMIT')
    con.close()
    _, _, new, _ = cell_at(path, page_size, 20002)
    data = path.read_bytes()
    mf.expect(new == old + 6, f'{name}: the new cell lies at {new - old} bytes after the old')
    old_head = varint(len(record(moved(300))[0])) + varint(20002) + bytes([data[old_record]])
    mf.expect(data[old:new] == old_head, f'{name}: the old head is {data[old:new].hex()}')
    shutil.copyfile(path, out_dir / name)
    _, places = record(victim)
    cut = old - at
    truth[name] = truth_of(victim, cut=True, whole=whole_before(places, cut))


# ---- 6: text and time bytes that read as a freeblock header before a short later cell -----

# (page size, encoding, PayloadType padding, the later cell's place in the victim's record,
# freed or live): shapes whose Group or ExpiryTime holds a pointer under the page size and a
# size that reaches the later cell's end.
TEXT_SIZES = [(1024, 'UTF-16be', 10, 218, 'freed'), (4096, 'UTF-16le', 12, 218, 'freed'),
              (4096, 'UTF-16le', 12, 218, 'live'), (65536, 'UTF-8', 444, 550, 'freed'),
              (65536, 'UTF-8', 444, 550, 'live')]


def padded_victim(encoding, pad, payload_len):
    """Order 2 of a PayloadType padded by `pad` bytes (in UTF-16 a character per two, and a
    DataVersion of two bytes for an odd one)."""
    victim = list(victim_row(2, 'tagalpha0123', 'groupalpha0123', payload_len=payload_len))
    if encoding == 'UTF-8':
        victim[11] = 'Xml' + 'p' * pad
    else:
        victim[11] = 'Xml' + 'p' * (pad // 2)
        victim[10] = 300 if pad % 2 else 3
    return tuple(victim)


def short_row(order, size, encoding):
    """A row of NULLs but its Id, Type and PayloadType whose cell is `size` bytes long (its
    payload padded to it)."""
    for length in range(size):
        candidate = (order, 9000 + order, None, None, 'x', b'z' * length if length else None,
                     None, None, None, None, None, 'X', None, None)
        if cell_size(candidate, encoding) == size:
            return candidate
    mf.fail(f'alignment: no short row of {size} bytes')


def build_textsize(work, out_dir, truth):
    for page_size, encoding, pad, place, state in TEXT_SIZES:
        label = {'UTF-8': 'utf8', 'UTF-16le': 'utf16le', 'UTF-16be': 'utf16be'}[encoding]
        name = f'textsize_{page_size}_{label}_{state}.db'
        path = work / name
        victim = padded_victim(encoding, pad, 480 if page_size == 65536 else 120)
        _, places = record(victim, encoding)
        con = create(path, page_size, 'DELETE', encoding)
        insert(con, filler_rows([1, 3]) + [victim])
        _, _, offset, at = cell_at(path, page_size, 2)
        end = offset + cell_size(victim, encoding)
        delete(con, [2])
        later = short_row(200, end - (at + place), encoding)
        insert(con, [later])
        _, _, later_offset, _ = cell_at(path, page_size, 200)
        mf.expect(later_offset == at + place, f'{name}: the later cell lies at {later_offset:#x}')
        if state == 'freed':
            delete(con, [200])
        con.close()
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(victim, cut=True, whole=whole_before(places, place))


# ---- 7: an updated row's old head that kept part of its record header ----------------------

# (encoding, bytes the update took off the payload, the later cell's place in the record).
OLD_KEPT = [('UTF-8', 1, 107), ('UTF-8', 8, 155), ('UTF-16le', 11, 121),
            ('UTF-16be', 14, 178)]


def build_oldkept(work, out_dir, truth):
    for encoding, shrink, place in OLD_KEPT:
        label = {'UTF-8': 'utf8', 'UTF-16le': 'utf16le', 'UTF-16be': 'utf16be'}[encoding]
        name = f'oldkept_{shrink}_{label}_{place}.db'
        path = work / name
        victim = padded_victim(encoding, 0, 120)
        _, places = record(victim, encoding)
        con = create(path, 4096, 'DELETE', encoding)
        fillers = filler_rows([1, 3])
        insert(con, fillers[:1] + [victim] + fillers[1:])
        _, _, offset, at = cell_at(path, 4096, 2)
        end = offset + cell_size(victim, encoding)
        delete(con, [2])
        later = short_row(200, end - (at + place), encoding)
        insert(con, [later])
        con.execute('BEGIN')
        con.execute('UPDATE Notification SET Payload = ? WHERE [Order] = 200',
                    (later[5][:-shrink],))
        con.execute('COMMIT')
        _, _, moved, _ = cell_at(path, 4096, 200)
        con.close()
        mf.expect(moved == at + place + shrink, f'{name}: the moved cell lies at {moved:#x}')
        shutil.copyfile(path, out_dir / name)
        truth[name] = truth_of(victim, cut=True, whole=whole_before(places, place))


# ---- 8: a cluster of small pages that begins with a table leaf ------------------------------

CLUSTER_PAGE = 1024
CLUSTER_READ = 4096


def build_cluster(work, out_dir, truth):
    path = work / 'cluster.db'
    con = create(path, CLUSTER_PAGE)
    spilled = row(40, 400040, 5, 'toast',
                  (f'<toast>VELK-ALIGN-CLUSTER-40 ' + 'k' * 3000)[:3000].encode(),
                  'tg40 café', 'gr40 café')
    insert(con, [spilled])
    con.close()
    page, pointer, offset, _ = cell_at(path, CLUSTER_PAGE, 40)
    data = path.read_bytes()
    start = (page - 1) * CLUSTER_PAGE
    mf.expect(offset + 4 + 4 < start + CLUSTER_PAGE < offset + cell_size(spilled),
              'cluster: Order 40 does not spill')
    chunk = data[start:start + CLUSTER_READ]
    mf.expect(len(chunk) == CLUSTER_READ, 'cluster: the database ends before the read')
    name = 'cluster_1024.chunk'
    (out_dir / name).write_bytes(chunk)
    truth[name] = truth_of(spilled, cut=True, offset=pointer)


def write_alignment(out_dir, work):
    (work / 'check').mkdir(exist_ok=True)
    truth = {}
    build_shifted(work, out_dir, truth)
    build_laterheads(work, out_dir, truth)
    build_laterwide(work, out_dir, truth)
    build_laterstack(work, out_dir, truth)
    build_cutgroup(work, out_dir, truth)
    build_gap(work, out_dir, truth)
    build_cutend(work, out_dir, truth)
    build_freed(work, out_dir, truth)
    build_merged(work, out_dir, truth)
    build_oldhead(work, out_dir, truth)
    build_oldshort(work, out_dir, truth)
    build_textsize(work, out_dir, truth)
    build_oldkept(work, out_dir, truth)
    build_cluster(work, out_dir, truth)
    (out_dir / TRUTH).write_text(json.dumps(truth, indent=1, sort_keys=True) + '\n')


SETS = {'alignment': write_alignment}
