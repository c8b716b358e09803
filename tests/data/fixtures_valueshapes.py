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
write_small_freed_cell = None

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
        con = fa.create(path, PARTIAL_HEAD_PAGE_SIZE, 'DELETE', encoding)
        con.execute('BEGIN')
        mf.insert_notifications(con, fillers + [victim])
        con.execute('COMMIT')
        _, offset = fr.item_cell(path, con, victim[0], PARTIAL_HEAD_PAGE_SIZE)
        fr.item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', victim[0])
        con.execute('BEGIN')
        mf.insert_notifications(con, [moved])
        con.execute('COMMIT')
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
        written[name] = {'rows': [list(r[:5]) + [r[5].decode()] + list(r[6:])
                                  for r in fillers + [victim]], 'whole_tags': []}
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
        con = fa.create(path, page_size, 'DELETE', encoding)
        con.execute('BEGIN')
        mf.insert_notifications(con, fillers + [victim])
        con.execute('COMMIT')
        _, offset = fr.item_cell(path, con, victim[0], page_size)
        fr.item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', victim[0])
        con.execute('BEGIN')
        mf.insert_notifications(con, [short])
        con.execute('COMMIT')
        _, at = fr.item_cell(path, con, short[0], page_size)
        fr.item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', short[0])
        con.close()
        body, places = fa.record(victim, encoding)
        group_at = offset + fa.cell_size(victim, encoding) - len(body) + places[7][0]
        mf.expect(at - group_at == 2 * len('groupalpha0123'),
                  f'{name}: the short cell is not after the Group\'s `3`')
        shutil.copyfile(path, out_dir / name)
        written[name] = {'rows': [list(r[:5]) + [r[5].decode()] + list(r[6:])
                                  for r in fillers + [victim]], 'whole_tags': []}
    (out_dir / ROWS_FILE).write_text(json.dumps(written, indent=1, sort_keys=True) + '\n',
                                     encoding='utf-8')

# A record of a table that gained columns after it was written, on 1 KiB pages.
write_gained_columns = None

# Raw windows of databases of small pages, cut at page bounds.
write_small_page_windows = None

# A vacuumed table (auto_vacuum FULL) that gained columns, secure delete on part.
write_vacuumed_gained_columns = None


SETS = {f'valueshapes/{name}': writer for name, writer in (
    ('small_freed_cell', write_small_freed_cell),
    ('old_head_after_value', write_old_head_after_value),
    ('partial_old_head', write_partial_old_head),
    ('utf16be_group', write_utf16be_group),
    ('gained_columns', write_gained_columns),
    ('small_page_windows', write_small_page_windows),
    ('vacuumed_gained_columns', write_vacuumed_gained_columns),
) if writer is not None}
