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
    con = mf.connect(path)
    con.execute(f"PRAGMA encoding='{encoding}'")
    con.execute('PRAGMA page_size=1024')
    con.execute('PRAGMA auto_vacuum=NONE')
    mf.expect(con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
              f'{path.name}: journal mode')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    con.execute('COMMIT')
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
write_old_head_after_value = None

# An updated row's old head that kept part of its header before the moved cell.
write_partial_old_head = None

# A UTF-16be Group before a freed cell, library-made.
write_utf16be_group = None

# A record of a table that gained columns after it was written, on 1 KiB pages.
write_gained_columns = None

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
    con = mf.connect(path)
    con.execute('PRAGMA page_size=1024')
    con.execute('PRAGMA auto_vacuum=NONE')
    mf.expect(con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
              f'{path.name}: journal mode')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    con.execute('COMMIT')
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
