"""Fixtures of record shapes whose values a recovered row must hold as their own (the sets
valueshapes/<shape>, folder tests/data/valueshapes/<shape>), read by
tests/e2e/value_shapes_e2e.py. Each writer takes (out_dir, work) like the other sets', and
writes beside its databases or chunks a JSON file of the rows it wrote (each row's payload
begins with a text of its own, so a recovered row names the version it must equal).

    python3 tests/data/make_fixtures.py valueshapes/<shape>
"""

# A deleted record in a leaf's gap, a later small cell (6 to 17 bytes of payload) written at
# a byte of its body and freed, read under -parse_chunk at page sizes the page's own cells
# decide.
# freed_<later payload>_<encoding>_1024.db (the platform's schema, 1024-byte pages, rollback
# mode): Orders 1 and 3 (tiles) kept, Order 2 (a toast of a 60-byte payload `<toast>VELK-VS1-
# VICTIM-...`, Tag `tag2-thread` or none, Group `grp2-conversation`) written last and deleted,
# so that its cell lies in the gap; Order 12 (a raw row of a 6- or 17-byte blob payload, Tag
# `abc`, Group `de`) written from the gap's top, its cell beginning inside Order 2's payload,
# and deleted too: a freeblock header (next 0, the cell's size) over its payload length,
# rowid, header-size byte and Order's serial type. The leaf (page 8, or 9 in UTF-16) is not
# the first page of a 4096-byte read of the run of pages that begins at page 2.
# rows.json: the rows written, [Order, Id, HandlerId, Type, Payload, Tag, Group, ExpiryTime,
# ArrivalTime, PayloadType] each.
SMALL_FREED_SHAPES = [(6, 'UTF-8', ''), (17, 'UTF-16le', 'tag2-thread')]


def small_freed_database(path, encoding, later_length, tag):
    """Writes one shape (see above); returns the rows written."""
    import fixtures_alignment as fa
    import fixtures_ownvalues as fo
    import make_fixtures as mf
    import fixtures_regressions as fr
    con = fr.item_database(path, encoding, 1024)
    fillers = [fa.row(o, 300000 + o, 3, 'tile',
                      (f'<tile>VELK-VS1-FILLER-{o} ' + 'f' * 40)[:40].encode(), f'ft{o}', f'fg{o}')
               for o in (1, 3)]
    victim = fa.row(2, 200002, 7, 'toast', (f'<toast>VELK-VS1-VICTIM-{later_length} ' +
                                            'v' * 60)[:60].encode(), tag, 'grp2-conversation')
    later = fa.row(12, 200012, 9, 'raw', bytes(range(1, 1 + later_length)), 'abc', 'de')
    fa.insert(con, fillers)
    fa.insert(con, [victim])
    root = mf.root_page(path, 'Notification')
    page, pointer, _, n, m, _ = fo.leaf_cell_of(path.read_bytes(), root, 1024, victim[0])
    record = (page - 1) * 1024 + pointer + n + m
    fa.delete(con, [victim[0]])
    fa.insert(con, [later])
    page, pointer, *_ = fo.leaf_cell_of(path.read_bytes(), root, 1024, later[0])
    cell = (page - 1) * 1024 + pointer
    fa.delete(con, [later[0]])
    con.close()
    data = path.read_bytes()
    body, places = fa.record(victim, encoding)
    payload = places[5]
    mf.expect(page == root and record + payload[0] < cell < record + payload[1],
              f'{path.name}: the later cell does not begin inside the victim\'s payload')
    size = len(fa.record(later, encoding)[0]) + 2  # one-byte payload length and rowid
    import struct
    mf.expect(data[cell:cell + 4] == struct.pack('>HH', 0, size),
              f'{path.name}: no freeblock header of the later cell\'s size')
    return [victim, later] + fillers


def small_freed_json(row):
    """A row of the shapes as rows.json keeps it."""
    return [row[0], row[1], row[2], row[4], row[5].decode('latin-1'), row[6], row[7], row[8],
            row[9], row[11]]


def write_small_freed_cell(out_dir, work):
    import json
    import shutil
    rows = {}
    for later_length, encoding, tag in SMALL_FREED_SHAPES:
        name = f'freed_{later_length}_{encoding.lower().replace("-", "")}_1024.db'
        written = small_freed_database(work / name, encoding, later_length, tag)
        shutil.copyfile(work / name, out_dir / name)
        rows[name] = [small_freed_json(row) for row in written]
    (out_dir / 'rows.json').write_text(json.dumps(rows, indent=1) + '\n', encoding='utf-8')

# A freed cell's old head (its whole record header, or that head under a freeblock header)
# right after a whole or a cut value.
# <shape>_<encoding>.db (the Notification table alone, 1024-byte pages, rollback mode): Orders
# 1 and 2 kept, Order 3 (Tag `tg58é`, Group `grp58-thread`) deleted, and over its record's
# bytes the old head of a freed cell (payload length, rowid, header-size byte and fourteen
# serial types of a badge's record; the payload length no longer that record's size, as
# after the cell's bytes were taken again):
# - whole: the head right after the whole Tag; nothing before it proves where its cell
#   began, so the Tag is Order 3's own whole, and the Group on is not (the row cut).
# - freeblock: the head's first four bytes a freeblock header (next block 0, a size not the
#   record's), over the Tag's last two bytes: the Tag an own prefix at most, the Group on
#   none of Order 3's (the row cut).
# rows.json: for each database, the rows written (INSERT order) and the Orders whose Tag is
# whole before the head.
OLD_HEAD_ENCODINGS = [('utf8', 'UTF-8'), ('utf16le', 'UTF-16le'), ('utf16be', 'UTF-16be')]
OLD_HEAD_SHAPES = [('whole', 0), ('freeblock', 2)]  # (shape, the Tag's bytes under the head)
OLD_HEAD_PAGE_SIZE = 1024
OLD_HEAD_PAYLOAD_LENGTH = 60  # the old head's, one byte, not its record's size
ROWS_FILE = 'rows.json'


def old_head_row(order, kind, payload, tag, group, minute):
    import make_fixtures as mf
    arrival = mf.filetime(2024, 6, 3, 9, 0, 0, 7_654_321) + minute * mf.MINUTE
    return (order, 500000 + order, 2, None, kind, payload, tag, group, arrival + mf.DAY,
            arrival, 0, 'Xml', mf.BOOT_ID, 0)


def old_head_rows():
    fillers = [old_head_row(o, 'tile', f'<tile>VELK-HEAD-FILLER-{o} kept</tile>'.encode(),
                            f'ft{o}', f'fg{o}', o) for o in (1, 2)]
    victim = old_head_row(3, 'toast', ('<toast>VELK-HEAD-VICTIM-3 ' + 'v' * 60
                                       + '</toast>').encode(), 'tg58é', 'grp58-thread', 3)
    later = old_head_row(4, 'badge', b'<badge value="58"/>', 'lt58', 'lg58', 4)
    return fillers, victim, later


def write_old_head_after_value(out_dir, work):
    import json
    import shutil
    import struct

    import fixtures_alignment as fa
    import fixtures_regressions as fr
    import make_fixtures as mf
    fillers, victim, later = old_head_rows()
    written = {}
    for shape, under in OLD_HEAD_SHAPES:
        for label, encoding in OLD_HEAD_ENCODINGS:
            name = f'{shape}_{label}.db'
            path = work / name
            con = fa.create(path, OLD_HEAD_PAGE_SIZE, 'DELETE', encoding)
            con.execute('BEGIN')
            mf.insert_notifications(con, fillers + [victim])
            con.execute('COMMIT')
            _, offset = fr.item_cell(path, con, victim[0], OLD_HEAD_PAGE_SIZE)
            fr.item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', victim[0])
            con.close()
            body, places = fa.record(victim, encoding)
            tag_end = offset + fa.cell_size(victim, encoding) - len(body) + places[6][1]
            record, _ = fa.record(later, encoding)
            mf.expect(len(record) != OLD_HEAD_PAYLOAD_LENGTH, f'{name}: a payload length of '
                      'the record\'s size')
            head = (fa.varint(OLD_HEAD_PAYLOAD_LENGTH) + fa.varint(later[0])
                    + record[:record[0]])
            if shape == 'freeblock':
                head = struct.pack('>HH', 0, OLD_HEAD_PAYLOAD_LENGTH + 2) + head[4:]
            data = bytearray(path.read_bytes())
            data[tag_end - under:tag_end - under + len(head)] = head
            path.write_bytes(bytes(data))
            shutil.copyfile(path, out_dir / name)
            written[name] = {'rows': [list(r[:5]) + [r[5].decode()] + list(r[6:])
                                      for r in fillers + [victim]],
                             'whole_tags': [victim[0]] if under == 0 else []}
    (out_dir / ROWS_FILE).write_text(json.dumps(written, indent=1, sort_keys=True) + '\n',
                                     encoding='utf-8')

# An updated row's old head that kept part of its header before the moved cell.
# moved_<shrink>_<encoding>_<k>.db (the Notification table alone, 1024-byte pages): Orders 1
# and 2 kept, Order 3 (`<toast>VELK-MOVED-VICTIM ...`) deleted; Order 4 (a badge) written into
# its bytes from byte k of its cell to its end, then updated to a payload <shrink> bytes
# shorter, so that its cell moved on by the bytes its record lost; the old cell joined the free
# space before it (no freeblock header over it), so the bytes between are its old head's first
# bytes: its payload length (one byte, or the first of two), its rowid and its record header,
# whose size byte differs where the payload's serial type lost a byte. Order 3's value that
# runs into them, or that they end exactly, holds none of them.
# rows.json: for each database, the rows written (INSERT order).
PARTIAL_HEAD_SHAPES = [(10, 'UTF-8', 189), (10, 'UTF-16le', 237), (1, 'UTF-8', 140),
                       (1, 'UTF-16be', 145), (2, 'UTF-8', 209), (2, 'UTF-16le', 245),
                       (3, 'UTF-8', 197), (3, 'UTF-16be', 244)]
PARTIAL_HEAD_PAGE_SIZE = 1024


def partial_head_name(shrink, encoding, k):
    return f"moved_{shrink}_{encoding.lower().replace('-', '')}_{k}.db"


def victim_then_later(path, page_size, encoding, rows, later):
    """A database of the Notification table alone (rollback mode) that held rows, the last of
    them (the victim) deleted and then `later` inserted: (its connection, the victim's cell
    offset in the file)."""
    import fixtures_alignment as fa
    import fixtures_regressions as fr
    import make_fixtures as mf
    con = fa.create(path, page_size, 'DELETE', encoding)
    con.execute('BEGIN')
    mf.insert_notifications(con, rows)
    con.execute('COMMIT')
    _, offset = fr.item_cell(path, con, rows[-1][0], page_size)
    fr.item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', rows[-1][0])
    con.execute('BEGIN')
    mf.insert_notifications(con, [later])
    con.execute('COMMIT')
    return con, offset


def rows_written(rows):
    """rows.json's entry of a database whose rows are rows (INSERT order)."""
    return {'rows': [list(r[:5]) + [r[5].decode()] + list(r[6:]) for r in rows],
            'whole_tags': []}


def write_partial_old_head(out_dir, work):
    import json
    import shutil

    import fixtures_alignment as fa
    import fixtures_regressions as fr
    import make_fixtures as mf
    written = {}
    for shrink, encoding, k in PARTIAL_HEAD_SHAPES:
        name = partial_head_name(shrink, encoding, k)
        path = work / name
        fillers = [old_head_row(o, 'tile', f'<tile>VELK-MOVED-FILLER-{o} kept</tile>'.encode(),
                                f'ft{o}', f'fg{o}', o) for o in (1, 2)]
        victim = old_head_row(3, 'toast', ('<toast>VELK-MOVED-VICTIM ' + 'v' * 150
                                           + '</toast>').encode(),
                              'tagvictim3-conversation-thread', 'grp3-conversation', 3)
        size = fa.cell_size(victim, encoding) - k
        moved = next(row for row in ((4, 500004, None, None, 'badge',
                                      ('<badge>VELK-MOVED-LATER ' + 'm' * n).encode(), None,
                                      None, 0, 0, 0, 'Xml', 0, 0) for n in range(400))
                     if fa.cell_size(row, encoding) == size)
        con, offset = victim_then_later(path, PARTIAL_HEAD_PAGE_SIZE, encoding,
                                        fillers + [victim], moved)
        start = offset + k
        mf.expect(fr.item_cell(path, con, moved[0], PARTIAL_HEAD_PAGE_SIZE)[1] == start,
                  f'{name}: Order 4 is not at byte {k} of Order 3\'s cell')
        fr.item_change(con, 'UPDATE Notification SET Payload = ? WHERE [Order] = ?',
                       moved[5][:-shrink], moved[0])
        now = fr.item_cell(path, con, moved[0], PARTIAL_HEAD_PAGE_SIZE)[1]
        con.close()
        mf.expect(start < now <= start + shrink + 1, f'{name}: Order 4 moved {now - start}')
        # The old cell's first bytes, as where it joined the free space before it.
        record, _ = fa.record(moved, encoding)
        cell = fa.varint(len(record)) + fa.varint(moved[0]) + record
        data = bytearray(path.read_bytes())
        data[start:now] = cell[:now - start]
        path.write_bytes(bytes(data))
        shutil.copyfile(path, out_dir / name)
        written[name] = rows_written(fillers + [victim])
    (out_dir / ROWS_FILE).write_text(json.dumps(written, indent=1, sort_keys=True) + '\n',
                                     encoding='utf-8')

# A UTF-16be Group before a freed cell, library-made.
# group_<page size>.db (UTF-16be, the Notification table alone): Orders 1 and 2 kept, Order 3
# (Group `groupalpha0123456789`, PayloadType `XmlX`) the newest, deleted; Order 4, a short row
# of a 44-byte cell, inserted (SQLite puts it at the top of the gap, in Order 3's tail, from
# the Group's `4` on) and deleted. The six bytes before it, `123`, read as a freeblock header
# (next block 0x0031, size 0x0032: the bytes to the short cell's end), which UTF-16 text is:
# Order 3's Group is its own `groupalpha0123`.
# rows.json: for each database, the rows written (INSERT order).
UTF16BE_GROUP_PAGE_SIZES = [1024, 4096, 8192]
UTF16BE_GROUP_SHORT_CELL = 44


def write_utf16be_group(out_dir, work):
    import json
    import shutil

    import fixtures_alignment as fa
    import fixtures_regressions as fr
    import make_fixtures as mf
    encoding = 'UTF-16be'
    written = {}
    for page_size in UTF16BE_GROUP_PAGE_SIZES:
        name = f'group_{page_size}.db'
        path = work / name
        fillers = [old_head_row(o, 'tile', f'<tile>VELK-GROUP-FILLER-{o} kept</tile>'.encode(),
                                f'ft{o}', f'fg{o}', o) for o in (1, 2)]
        victim = list(old_head_row(3, 'toast', b'<toast>VELK-GROUP-VICTIM ' + b'x' * 40
                                   + b'</toast>', 'tagalpha', 'groupalpha0123456789', 3))
        victim[11] = 'XmlX'
        victim = tuple(victim)
        short = next(r for r in ((4, 400000, 2, None, 'b', b'x' * k, None, None, 0, 0, 0, 'X',
                                  0, 0) for k in range(60))
                     if fa.cell_size(r, encoding) == UTF16BE_GROUP_SHORT_CELL)
        con, offset = victim_then_later(path, page_size, encoding, fillers + [victim], short)
        _, at = fr.item_cell(path, con, short[0], page_size)
        fr.item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', short[0])
        con.close()
        body, places = fa.record(victim, encoding)
        group_at = offset + fa.cell_size(victim, encoding) - len(body) + places[7][0]
        mf.expect(at - group_at == 2 * len('groupalpha0123'),
                  f'{name}: the short cell is not after the Group\'s `3`')
        shutil.copyfile(path, out_dir / name)
        written[name] = rows_written(fillers + [victim])
    (out_dir / ROWS_FILE).write_text(json.dumps(written, indent=1, sort_keys=True) + '\n',
                                     encoding='utf-8')

import json  # noqa: E402  (the imports of the shapes of a table that gained columns)
import shutil  # noqa: E402

import make_fixtures as mf  # noqa: E402

# Rows of a table that gained columns, each with its payload's own text, as JSON beside the
# databases: read back by tests/e2e/value_shapes_e2e.py as the versions rows must equal.
GAINED_ROWS_FILE = 'rows.json'
GAINED_COLUMNS = ['[Priority] INTEGER DEFAULT 0', '[Note] TEXT', '[Extra] INT64']
GAINED_FILLED = (1, 'synced', 9)
GAINED_T0 = mf.filetime(2024, 2, 5, 8, 15, 0, 3_141_592)
GAINED_ACTIVITY = bytes.fromhex('c4109602f1e07a3b5d6c4e8f9a0b1c2d')


def gained_text(order):
    """The text a row's payload opens with, unique to it: the element, then its Order."""
    return f'<raw>#v{order:06d}#'


def gained_row(order, filler, activity=mf.ZERO_GUID):
    """A raw notification written with the platform's 14 columns; filler sets its length."""
    t = GAINED_T0 + order * mf.MINUTE
    payload = f'{gained_text(order)} sync={order};{"x" * filler}</raw>'.encode()
    return (order, 100000 + order, 2, activity, 'raw', payload, f'tag{order}', f'grp{order}',
            t + mf.DAY, t, 0, 'FALSE', mf.BOOT_ID, 0)


def gained_database(path, page_size, auto_vacuum, early, later):
    """path: the rows of early written with 14 columns, GAINED_COLUMNS added, then the rows
    of later written with all 17 (GAINED_FILLED in the added ones). Rollback mode, so that
    closing leaves the file alone. Returns the open connection."""
    con = mf.connect(path)
    con.execute(f'PRAGMA page_size={page_size}')
    con.execute(f'PRAGMA auto_vacuum={auto_vacuum}')
    con.execute('PRAGMA journal_mode=DELETE')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    mf.insert_notifications(con, early)
    con.execute('COMMIT')
    for column in GAINED_COLUMNS:
        con.execute(f'ALTER TABLE Notification ADD COLUMN {column}')
    names = ''.join(f', {c.split()[0]}' for c in GAINED_COLUMNS)
    con.execute('BEGIN')
    con.executemany(f'INSERT INTO Notification ([Order], Id, HandlerId, ActivityId, Type, '
                    f'Payload, Tag, [Group], ExpiryTime, ArrivalTime, DataVersion, PayloadType, '
                    f'BootId, ExpiresOnReboot{names}) VALUES ({", ".join("?" * 17)})',
                    [row + GAINED_FILLED for row in later])
    con.execute('COMMIT')
    return con


def gained_rows_json(out_dir, rows):
    """The rows written, JSON-ready (payload as text, ActivityId as hex)."""
    listed = [[*row[:3], row[3].hex(), row[4], row[5].decode(), *row[6:14]] for row in rows]
    (out_dir / GAINED_ROWS_FILE).write_text(json.dumps(listed, indent=1) + '\n')


# Order 3's cell: its payload length of two bytes, rowid and header-size byte under the
# freeblock header its delete writes, whose size (its cell's, 0x114 bytes) leaves the low
# byte 20 where the size byte stood: the size of a header that takes the three added
# columns' serial types from Id's three bytes and HandlerId's one, which reads the Type
# "raw" from the payload's "<raw" four bytes on.
GAINED_FILLERS = {1: 12, 2: 40, 3: 169, 4: 7}
GAINED_DELETED = 3
GAINED_FREED_SIZE = 0x114


def gained_columns_set(out_dir, work):
    """gained_1024.db: Orders 1 to 4 written with 14 columns (a fixed ActivityId), three
    columns added, Order 5 written with 17, Order 3 deleted (secure delete off)."""
    name = 'gained_1024.db'
    early = [gained_row(o, f, GAINED_ACTIVITY) for o, f in GAINED_FILLERS.items()]
    later = [gained_row(5, 20, GAINED_ACTIVITY)]
    con = gained_database(work / name, 1024, 'NONE', early, later)
    mf.delete_orders(con, [GAINED_DELETED])
    con.close()
    data = (work / name).read_bytes()
    at = data.rfind(gained_text(GAINED_DELETED).encode())
    # The freeblock header, then Order's NULL and the 14 serial types before the payload's
    # Id: the block's size is the cell's.
    mf.expect(data[at - 40:at - 38] == GAINED_FREED_SIZE.to_bytes(2, 'big'),
              f'{name}: no freeblock of {GAINED_FREED_SIZE} bytes over Order 3')
    shutil.copyfile(work / name, out_dir / name)
    gained_rows_json(out_dir, early + later)


# A record of a table that gained columns after it was written, on 1 KiB pages.
write_gained_columns = gained_columns_set

# Raw windows of databases of small pages, cut at page bounds.
# window_<seed>_<offset>.chunk: the 4096 bytes from <offset> (a page bound) of a database of
# 1024-byte pages (the platform's schema, UTF-8, rollback mode) that the writer fills from a
# seed: 59 toasts (Orders 1 to 59, payload `<toast>#v0000NN# ` and Greek and accented words,
# 30 to 3,000 bytes, many spilled onto overflow pages; a Tag and a Group of a few words or
# none), 25 of them deleted. The windows are those in which a leaf whose payload spilled onto
# one overflow page lies beside overflow and freelist pages: read as pages of 2048 bytes, or
# where no run of pages is found as 4096 bytes, its record ran on past its local part into the
# next page's text. rows.json: for each window, the rows whose payload text it holds, as the
# small_freed_cell set keeps them.
SMALL_PAGE_WINDOWS = [(1, 36864), (1, 37888), (1, 38912), (12, 61440)]
SMALL_PAGE_WORDS = ['λλημα', 'καλη', 'text', 'café', 'invoice', 'meeting', 'ξένος', 'ok']


def small_page_database(path, seed):
    """The database a window is cut from; returns the rows written."""
    import random

    import fixtures_alignment as fa
    import make_fixtures as mf
    pick = random.Random(seed)
    import fixtures_regressions as fr
    con = fr.item_database(path, 'UTF-8', 1024)
    rows = []
    for order in range(1, 60):
        length = pick.choice([30, 100, 400, 900, 1500, 3000])
        body = f'#v{order:06d}# ' + ' '.join(pick.choice(SMALL_PAGE_WORDS)
                                              for _ in range(length // 5))
        # Cut to `length` characters or bytes, on a whole character.
        text = '<toast>' + body
        cut = text[:length].encode() if pick.random() < .5 else text.encode()[:length]
        payload = cut.decode(errors='ignore').encode()
        tag = pick.choice(['', f'tg{order}', 'tag-' + pick.choice(SMALL_PAGE_WORDS) * 3])
        group = pick.choice(['', f'gr{order}', 'group-' + pick.choice(SMALL_PAGE_WORDS)])
        rows.append(fa.row(order, 500000 + order, 3, 'toast', payload, tag, group))
    fa.insert(con, rows)
    fa.delete(con, pick.sample([row[0] for row in rows], 25))
    con.close()
    return rows


def write_small_page_windows(out_dir, work):
    import json

    import make_fixtures as mf
    kept = {}
    for seed in sorted({seed for seed, _ in SMALL_PAGE_WINDOWS}):
        path = work / f'pages_{seed}.db'
        rows = small_page_database(path, seed)
        data = path.read_bytes()
        for _, offset in (w for w in SMALL_PAGE_WINDOWS if w[0] == seed):
            name = f'window_{seed}_{offset}.chunk'
            window = data[offset:offset + 4096]
            (out_dir / name).write_bytes(window)
            held = [row for row in rows if f'#v{row[0]:06d}#'.encode() in window]
            mf.expect(bool(held), f'{name}: no row\'s text')
            kept[name] = [small_freed_json(row) for row in held]
    (out_dir / 'rows.json').write_text(json.dumps(kept, indent=1, ensure_ascii=False) + '\n',
                                       encoding='utf-8')


# Orders 1 to 6 written with 14 columns, 7 to 10 with 17; the deletes, in order, the first
# five under secure delete. A copy of Order 7's cell is left in a leaf's gap, its last bytes
# under a later cell that was freed under secure delete: zeros from its payload's 26th byte
# on.
VACUUMED_EARLY = {1: 15, 2: 31, 3: 1, 4: 2, 5: 6, 6: 20}
VACUUMED_LATER = {7: 21, 8: 3, 9: 33, 10: 30}
VACUUMED_SECURE = [10, 1, 3, 5, 9]
VACUUMED_PLAIN = [4]
VACUUMED_ZEROED = 7


def vacuumed_gained_columns_set(out_dir, work):
    """vacuumed_1024.db: auto_vacuum FULL on 1 KiB pages, three columns added after Order 6."""
    name = 'vacuumed_1024.db'
    early = [gained_row(o, f) for o, f in VACUUMED_EARLY.items()]
    later = [gained_row(o, f) for o, f in VACUUMED_LATER.items()]
    con = gained_database(work / name, 1024, 'FULL', early, later)
    con.execute('PRAGMA secure_delete=ON')
    mf.delete_orders(con, VACUUMED_SECURE)
    con.execute('PRAGMA secure_delete=OFF')
    mf.delete_orders(con, VACUUMED_PLAIN)
    con.close()
    data = (work / name).read_bytes()
    text = gained_text(VACUUMED_ZEROED).encode()
    kept = text + f' sync={VACUUMED_ZEROED};xxx'.encode()
    mf.expect(data.count(kept + bytes(3)) == 1,
              f'{name}: no copy of Order {VACUUMED_ZEROED} whose payload ends in zeros')
    shutil.copyfile(work / name, out_dir / name)
    gained_rows_json(out_dir, early + later)


# A vacuumed table (auto_vacuum FULL) that gained columns, secure delete on part.
write_vacuumed_gained_columns = vacuumed_gained_columns_set

# A later cell's head inside a deleted record's PayloadType, after its first character: the
# cell's payload length, a rowid of 1 to 9 bytes (rowids from 2^(7(w-1)), 2^62 for nine) and
# the record header of a row of the table that fits that length, of a row without
# ActivityId, Type and Payload, which the finder takes for no notification.
# inner_head_<encoding>_2048.db (the platform's schema, 2048-byte pages, the snapshot
# corpus's family e shape 'inhead'): a few rows kept, and deleted records (Orders from 901)
# written into the root leaf's gap, the one of Order 900 + w with a rowid of w bytes in the
# head, Orders 910 on with heads in their Tag.
# rows.json: for each database, its versions, [Order, Id, HandlerId, Type, Payload (Latin-1),
# Tag, Group, ExpiryTime, ArrivalTime, PayloadType], the placed ones (Order 900 on) deleted.
INNER_HEAD_ENCODINGS = ['u8', 'u16le', 'u16be']


def write_inner_head(out_dir, work):
    import json
    import shutil
    import snapshot_corpus as corpus
    rows = {}
    for at, encoding in enumerate(INNER_HEAD_ENCODINGS):
        files, versions = corpus.shape_file(work, f'inhead.{encoding}.2048.s1',
                                            900000 + 1000 * at)
        name = f'inner_head_{encoding}_2048.db'
        (out_dir / name).write_bytes(files[corpus.MAIN])
        rows[name] = [[v.order, v.id, v.handler_id, v.type, corpus.as_bytes(v.payload).decode(
            'latin-1'), v.tag, v.group, v.expiry, v.arrival, 'Xml'] for v in versions.values()]
    shutil.rmtree(work, ignore_errors=True)
    (out_dir / 'rows.json').write_text(json.dumps(rows, indent=1) + '\n', encoding='utf-8')


SETS = {f'valueshapes/{name}': writer for name, writer in (
    ('small_freed_cell', write_small_freed_cell),
    ('old_head_after_value', write_old_head_after_value),
    ('partial_old_head', write_partial_old_head),
    ('utf16be_group', write_utf16be_group),
    ('gained_columns', write_gained_columns),
    ('small_page_windows', write_small_page_windows),
    ('vacuumed_gained_columns', write_vacuumed_gained_columns),
    ('inner_head', write_inner_head),
) if writer is not None}
