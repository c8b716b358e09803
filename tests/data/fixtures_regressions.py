"""Fixture sets `regressions/itemN`: one small case for each shape in which a row an earlier
build read right was lost or read wrong. Each folder is its own set, so one can be rewritten
without touching the others' log salts and journal nonces:

    python3 tests/data/make_fixtures.py regressions/item1

tests/e2e/regressions_e2e.py holds the table of cases that reads them. Each writer below
documents its shape; a slot whose writer is None has no fixture of its own.
"""

import pathlib
import struct

import make_fixtures as mf  # noqa: F401  (the writers share its helpers)


# Item 1: the newest row deleted, its space taken by an insert that an update then shrinks.
# moved_<shrink>_<encoding>_<page size>.db (the platform's schema, rollback mode): Orders 1
# and 2 kept, Order 3 (the newest, its cell beside the gap; payload `<toast>VELK-REG1-VICTIM
# ...`, Tag `tagvictim3-conversation-thread`, Group `grp3-conversation`) deleted; Order 4 (a
# badge of its Id, Type, payload and PayloadType) written into the gap's top, its cell
# beginning two bytes before Order 3's payload ends, so that it ends where Order 3's did;
# Order 4 updated to a payload <shrink> bytes shorter: SQLite frees the old cell with a
# freeblock header of its whole size (next block 0) and writes the new one at that space's
# end. Order 3's own bytes end at that header: its payload shows all but its last two bytes,
# and Tag, Group and the times are empty. With 5 bytes one byte of the old head is left after
# the header; with 10, six, the fifth of them the changed payload's serial type.
ITEM1_SHAPES = [(5, 'UTF-16le', 2048), (10, 'UTF-8', 4096)]
ITEM1_VICTIM = 3
ITEM1_MOVED = 4


def item_row(order, kind, payload, tag, group, minute):
    """A notification row of the platform's fourteen columns."""
    arrival = mf.filetime(2024, 5, 6, 7, 0, 0, 1_234_567) + minute * mf.MINUTE
    return (order, 300000 + order, 2, None, kind, payload, tag, group, arrival + mf.DAY,
            arrival, 0, 'Xml', mf.BOOT_ID, 0)


def item_database(path, encoding, page_size, auto_vacuum='NONE'):
    con = mf.connect(path)
    con.execute(f"PRAGMA encoding='{encoding}'")
    mf.expect(con.execute('PRAGMA encoding').fetchone()[0] == encoding, f'{path.name}: encoding')
    con.execute(f'PRAGMA page_size={page_size}')
    con.execute(f'PRAGMA auto_vacuum={auto_vacuum}')
    mf.expect(con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
              f'{path.name}: journal mode')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    con.execute('COMMIT')
    return con


def item_change(con, sql, *args):
    con.execute('BEGIN')
    con.execute(sql, args)
    con.execute('COMMIT')


def item_cell(path, con, rowid, page_size):
    """(page offset of the Notification leaf, cell offset in the file) of a live row."""
    import fixtures_ownvalues as ov
    root = con.execute("SELECT rootpage FROM sqlite_master WHERE name = 'Notification'")
    page, pointer, *_ = ov.leaf_cell_of(path.read_bytes(), root.fetchone()[0], page_size, rowid)
    return (page - 1) * page_size, (page - 1) * page_size + pointer


def write_item1(out_dir, work):
    import shutil
    import struct

    import fixtures_alignment as fa
    for shrink, encoding, page_size in ITEM1_SHAPES:
        label = encoding.lower().replace('-', '')
        name = f'moved_{shrink}_{label}_{page_size}.db'
        path = work / name
        con = item_database(path, encoding, page_size)
        fillers = [item_row(o, 'tile', f'<tile>VELK-REG1-FILLER-{o} kept</tile>'.encode(),
                            f'ft{o}', f'fg{o}', o) for o in (1, 2)]
        victim = item_row(ITEM1_VICTIM, 'toast',
                          ('<toast>VELK-REG1-VICTIM ' + 'v' * 150 + '</toast>').encode(),
                          'tagvictim3-conversation-thread', 'grp3-conversation', ITEM1_VICTIM)
        con.execute('BEGIN')
        mf.insert_notifications(con, fillers + [victim])
        con.execute('COMMIT')
        _, offset = item_cell(path, con, ITEM1_VICTIM, page_size)
        body, places = fa.record(victim, encoding)
        head = fa.cell_size(victim, encoding) - len(body)
        end = offset + fa.cell_size(victim, encoding)
        item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', ITEM1_VICTIM)
        # Order 4's cell from two bytes before the victim's payload ends to its cell's end.
        start = offset + head + places[5][1] - 2
        moved = next(row for row in ((ITEM1_MOVED, 300000 + ITEM1_MOVED, None, None, 'badge',
                                      ('<badge>VELK-REG1-MOVED ' + 'm' * n).encode(), None,
                                      None, 0, 0, 0, 'Xml', 0, 0) for n in range(200))
                     if fa.cell_size(row, encoding) == end - start)
        con.execute('BEGIN')
        mf.insert_notifications(con, [moved])
        con.execute('COMMIT')
        mf.expect(item_cell(path, con, ITEM1_MOVED, page_size)[1] == start,
                  f'{name}: Order 4 is not at the gap\'s top')
        item_change(con, 'UPDATE Notification SET Payload = ? WHERE [Order] = ?',
                    moved[5][:-shrink], ITEM1_MOVED)
        mf.expect(item_cell(path, con, ITEM1_MOVED, page_size)[1] == start + shrink,
                  f'{name}: the updated cell is not {shrink} bytes on')
        con.close()
        data = path.read_bytes()
        mf.expect(data[start:start + 4] == struct.pack('>HH', 0, end - start),
                  f'{name}: no freeblock header of the old cell\'s size: {data[start:start + 4]}')
        shutil.copyfile(path, out_dir / name)


# Item 2: the last own byte of a value before a cell equals that cell's payload length + 1.
# lone_utf8_4096.db (the platform's schema, rollback mode): Orders 1 and 2 kept, Order 3
# (the newest; payload `<toast>VELK-REG2-VICTIM ...</text></binding></visual></toast>`)
# deleted, and Order 4 (a badge of its Id, Type, payload and PayloadType), of a 46-byte
# record (payload length 0x2e), written into the gap's
# top, its cell beginning just after the victim's `</binding></`: the `/` (0x2f) before it is
# the victim's own byte, no freeblock lies there, and the payload shows it.
ITEM2_VICTIM = 3
ITEM2_LATER = 4


def write_item2(out_dir, work):
    import shutil

    import fixtures_alignment as fa
    page_size, encoding = 4096, 'UTF-8'
    name = 'lone_utf8_4096.db'
    path = work / name
    con = item_database(path, encoding, page_size)
    fillers = [item_row(o, 'tile', f'<tile>VELK-REG2-FILLER-{o} kept</tile>'.encode(),
                        f'ft{o}', f'fg{o}', o) for o in (1, 2)]
    payload = ("<toast>VELK-REG2-VICTIM <visual><binding template='ToastGeneric'><text>"
               + 'w' * 90 + '</text></binding></visual></toast>').encode()
    later_size = 2 + 0x2e  # payload length and rowid of one byte each, then the record
    # The victim's Tag sized so that the cell after `</binding></` is that long.
    victim = next(row for row in (item_row(ITEM2_VICTIM, 'toast', payload, 'tag' + 't' * n,
                                           'g3', ITEM2_VICTIM) for n in range(40))
                  if len(fa.record(row, encoding)[0])
                  - fa.record(row, encoding)[1][5][1] + len('visual></toast>') == later_size)
    con.execute('BEGIN')
    mf.insert_notifications(con, fillers + [victim])
    con.execute('COMMIT')
    _, offset = item_cell(path, con, ITEM2_VICTIM, page_size)
    end = offset + fa.cell_size(victim, encoding)
    item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', ITEM2_VICTIM)
    later = next(row for row in ((ITEM2_LATER, 300000 + ITEM2_LATER, None, None, 'badge',
                                  f'<badge value="{10 ** n}"/>'.encode(), None, None, 0, 0, 0,
                                  'Xml', 0, 0) for n in range(10))
                 if fa.cell_size(row, encoding) == later_size)
    con.execute('BEGIN')
    mf.insert_notifications(con, [later])
    con.execute('COMMIT')
    con.close()
    data = path.read_bytes()
    start = end - later_size
    mf.expect(item_cell(path, mf.connect(path), ITEM2_LATER, page_size)[1] == start,
              f'{name}: Order 4 is not at the gap\'s top')
    mf.expect(data[start - 12:start] == b'</binding></' and data[start] == 0x2e,
              f'{name}: the bytes before Order 4 are {data[start - 12:start + 1]}')
    shutil.copyfile(path, out_dir / name)


# Item 3: a log of the database's WAL period beside a hot journal of its rollback period.
# wpndatabase.db (1024-byte pages) was in WAL mode while Orders 10 to 400 (step 10, KEPT)
# were inserted and then two transactions changed handler settings; the log of those two
# (-wal, settings pages, two commits) was kept, and the file, its log checkpointed, went back
# to rollback mode. There 150 to 260 were deleted, and a last transaction inserted 20 rows (CRASH,
# Orders 5 past each of 10 to 190 and 401 to 410), partly on the free leaves the delete left,
# and committed, but its journal's deletion was lost: the -journal is hot. SQLite rolls it
# back and then reads the log over the rolled-back file: the committed rows, with the log's
# settings. The leaves the transaction took from the freelist have no image in the journal,
# and no frame holds them.
ITEM3_PAGE_SIZE = 1024
ITEM3_NONCE = 0x69746D33
ITEM3_KEPT = list(range(10, 401, 10))
ITEM3_SWEPT = list(range(150, 261, 10))
ITEM3_CRASH = [o + 5 for o in range(10, 200, 20)] + list(range(401, 411))


def write_item3(out_dir, work):
    import os
    import fixtures_hotjournal as hj
    import fixtures_journalgen as jg
    db = work / 'wpndatabase.db'
    con = jg.new_database(db, 'WAL', ITEM3_PAGE_SIZE)
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in ITEM3_KEPT])
    con.execute('COMMIT')
    mf.expect(con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0] == 0,
              'item3: the checkpoint was blocked')
    for handler in jg.HANDLER_IDS[:2]:
        con.execute('UPDATE HandlerSettings SET Value = Value + 1 WHERE HandlerId = ?',
                    (handler,))
    stale_log = pathlib.Path(f'{db}-wal').read_bytes()
    mf.expect(con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0] == 0,
              'item3: the checkpoint was blocked')
    mf.expect(con.execute('PRAGMA journal_mode=DELETE').fetchone()[0] == 'delete',
              'item3: the database did not leave WAL mode')
    con.execute('BEGIN')
    jg.delete(con, ITEM3_SWEPT)
    con.execute('COMMIT')
    rows = [jg.row(o, 'CRASH', 2) for o in ITEM3_CRASH]
    con.execute('BEGIN')
    mf.insert_notifications(con, rows[:1])
    # A second name keeps the journal when COMMIT deletes the first, as a crash between
    # the commit's database writes and the deletion would.
    kept = work / 'kept-journal'
    os.link(f'{db}-journal', kept)
    mf.insert_notifications(con, rows[1:])
    con.execute('COMMIT')
    con.close()
    hj.copy_hot(db, kept.read_bytes(), out_dir / 'wpndatabase.db', ITEM3_NONCE,
                ITEM3_PAGE_SIZE)
    (out_dir / 'wpndatabase.db-wal').write_bytes(stale_log)
    check_item3(out_dir / 'wpndatabase.db', work / 'check')


def check_item3(db, scratch):
    import fixtures_journalgen as jg
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    log = pathlib.Path(f'{db}-wal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, 'item3: the journal is not hot')
    mf.expect(main[18:20] == b'\x01\x01', 'item3: the file is not in rollback mode')
    frames = [struct.unpack_from('>II', log, at)
              for at in range(32, len(log), 24 + ITEM3_PAGE_SIZE)]
    mf.expect(frames and any(size for _, size in frames), 'item3: the log holds no commit')
    con = mf.open_copy([db, pathlib.Path(f'{db}-journal'), pathlib.Path(f'{db}-wal')], scratch)
    orders = [o for (o,) in con.execute('SELECT [Order] FROM Notification ORDER BY 1')]
    mf.expect(orders == sorted(set(ITEM3_KEPT) - set(ITEM3_SWEPT)),
              'item3: beside the log, the library does not read the committed rows')
    mf.expect(con.execute('PRAGMA journal_mode').fetchone()[0] == 'wal',
              'item3: the library does not read the log')
    con.close()
    mf.expect(jg.markers_in(main, 'CRASH', ITEM3_CRASH) == ITEM3_CRASH,
              'item3: not every inserted row is in the file')
    data, _ = jg.rolled_back(db, scratch)
    saved = {number for number, _ in jg.journal_images(journal, ITEM3_PAGE_SIZE)}
    logged = {number for number, _ in frames}
    reused = jg.pages_of(main, 'CRASH', ITEM3_CRASH, ITEM3_PAGE_SIZE) & \
        set(jg.free_pages(data, ITEM3_PAGE_SIZE))
    # A freelist leaf taken back has no image in the journal, and the log never held it.
    mf.expect(reused - saved - logged, f'item3: no free leaf reused ({reused}, saved {saved})')


# Item 4: a hot journal beside a file whose page-size field was damaged.
write_item4 = None


# Item 5: a WAL database whose page-size field names another size.
write_item5 = None


# Item 6: another database's journal beside the file.
write_item6 = None


# Item 7: a log frame that names a page number far past the files' sizes.
write_item7 = None


# Item 8: the -diags counts of a run beside a log.
write_item8 = None


# Item 9: a failed run whose -out names a symbolic link.
write_item9 = None


# Item 10: a long rowid's rest after a stale freeblock header ends the record before it.
# <shape>_utf8_512.db (the platform's schema, UTF-8, 512-byte pages, auto_vacuum FULL,
# rollback mode; Orders 2^40 + n, six-byte rowids), one transaction for each step: Orders +6
# (kept, at the page's end), +5, +1, +2 and +3 (the victim: `<toast>VELK-REG10-VICTIM</toast>`,
# DataVersion 3) written; +2 and +3 deleted, so that their space joined the gap; Order +4 (a
# badge, `<badge value="4"/>` and blanks) written at the gap's top, from two bytes before the
# end of the victim's ArrivalTime; +1 deleted, then +4, whose freeblock header (next block 0,
# a size of 256 to 383 that took in +1's block) stays over its cell's first four bytes when
# the content start moves past it, and +5, so that nothing begins where that block ends; then
# `[Priority]` added (ALTER TABLE ADD COLUMN). The page's freeblock chain is empty. The
# victim's ArrivalTime runs into that header: its last two bytes are the header's next block
# (0) and its DataVersion the size's high byte (1), and its own bytes end at the header. The
# header took Order +4's payload length and its rowid's first bytes; the rowid's rest lies
# before its header-size byte:
# - len1: a one-byte payload length, the rest `80 80 04` (its first byte adds no bits);
# - len2: a two-byte payload length, the rest `80 80 80 04`;
# - len1_bits: a one-byte payload length, Order 2^40 + 3 * 2^14 + 4, the rest `83 80 04`.
ITEM10_PAGE_SIZE = 512
ITEM10_BASE = 1 << 40
# shape -> (the blanks after Order +4's payload, its Order's n)
ITEM10_SHAPES = {'len1': (0, 4), 'len2': (60, 4), 'len1_bits': (0, 3 * (1 << 14) + 4)}
ITEM10_KEPT, ITEM10_LAST, ITEM10_FILLER, ITEM10_SPACER, ITEM10_VICTIM = 6, 5, 1, 2, 3
ITEM10_ARRIVAL = 9  # the ArrivalTime's column


def item10_row(n, kind, payload, minute, version=1, tag=None, group=None):
    arrival = mf.filetime(2024, 5, 6, 9, 19, 0, 3_920_000) + minute * mf.MINUTE
    return (ITEM10_BASE + n, 800000 + n, 2, None, kind, payload, tag, group, arrival + mf.DAY,
            arrival, version, 'Xml', mf.BOOT_ID, 0)


def item10_database(path, blanks, later_n, filler_length):
    """Writes the shape; (the victim's cell offset, the later cell's, the victim's row)."""
    import fixtures_alignment as fa
    con = item_database(path, 'UTF-8', ITEM10_PAGE_SIZE, 'FULL')
    victim = item10_row(ITEM10_VICTIM, 'toast', b'<toast>VELK-REG10-VICTIM</toast>',
                        ITEM10_VICTIM, 3, 'tg3', 'gp3')
    later = item10_row(later_n, 'badge', b'<badge value="4"/>' + b' ' * blanks, 4, 2)
    body, places = fa.record(victim)
    # The victim's cell bytes after its ArrivalTime, and two of it: the later cell, taken
    # from the gap's top where the spacer's cell ended, holds them and the spacer's.
    after = fa.cell_size(victim) - (fa.cell_size(victim) - len(body) + places[ITEM10_ARRIVAL][1])
    spacer = next(row for row in (item10_row(ITEM10_SPACER, 'tile', b'x' * k, 2)
                                  for k in range(200))
                  if fa.cell_size(row) == fa.cell_size(later) - after - 2)
    rows = [item10_row(ITEM10_KEPT, 'badge', b'<badge/>', 0),
            item10_row(ITEM10_LAST, 'badge', b'<badge/>', 0),
            item10_row(ITEM10_FILLER, 'tile', b'<tile>VELK-REG10-FILLER '
                       + b'f' * filler_length + b'</tile>', 1),
            spacer, victim]
    for row in rows:
        item_change(con, 'INSERT INTO Notification ([Order], Id, HandlerId, ActivityId, Type, '
                    'Payload, Tag, [Group], ExpiryTime, ArrivalTime, DataVersion, PayloadType, '
                    'BootId, ExpiresOnReboot) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
                    *row)
    _, victim_at = item_cell(path, con, victim[0], ITEM10_PAGE_SIZE)
    for n in (ITEM10_SPACER, ITEM10_VICTIM):
        item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', ITEM10_BASE + n)
    con.execute('BEGIN')
    mf.insert_notifications(con, [later])
    con.execute('COMMIT')
    _, later_at = item_cell(path, con, later[0], ITEM10_PAGE_SIZE)
    for n in (ITEM10_FILLER, later_n, ITEM10_LAST):
        item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', ITEM10_BASE + n)
    con.execute('ALTER TABLE Notification ADD COLUMN [Priority] INTEGER DEFAULT 0')
    con.close()
    arrival_end = victim_at + fa.cell_size(victim) - len(body) + places[ITEM10_ARRIVAL][1]
    mf.expect(later_at == arrival_end - 2,
              f'{path.name}: Order +{later_n} is not two bytes before the ArrivalTime\'s end')
    return victim_at, later_at, later


def write_item10(out_dir, work):
    import shutil
    import fixtures_alignment as fa
    for shape, (blanks, later_n) in ITEM10_SHAPES.items():
        name = f'{shape}_utf8_512.db'
        path = work / name
        # The filler's length that makes the later block 256 to 383 bytes: the size's high
        # byte 1, its low byte a whole varint.
        for filler_length in range(0, 200, 4):
            if path.exists():
                path.unlink()
            victim_at, later_at, later = item10_database(path, blanks, later_n, filler_length)
            data = path.read_bytes()
            nxt, size = struct.unpack_from('>HH', data, later_at)
            if victim_at // ITEM10_PAGE_SIZE == later_at // ITEM10_PAGE_SIZE and nxt == 0 and \
                    0x100 <= size < 0x180:
                break
        else:
            mf.fail(f'{name}: no filler gives the later block a size of 256 to 383 bytes')
        page = later_at - later_at % ITEM10_PAGE_SIZE
        mf.expect(data[page] == 0x0D and data[page + 1:page + 3] == b'\0\0',
                  f'{name}: the victim\'s page is no leaf with an empty freeblock chain')
        record, _ = fa.record(later)
        head = fa.varint(len(record)) + fa.varint(later[0])
        rest = data[later_at + 4:later_at + len(head)]
        mf.expect(rest == head[4:], f'{name}: the rowid\'s rest after the header is {rest.hex()}')
        con = mf.open_copy([path], work / 'check')
        orders = [o for (o,) in con.execute('SELECT [Order] FROM Notification')]
        con.close()
        mf.expect(orders == [ITEM10_BASE + ITEM10_KEPT], f'{name}: live Orders {orders}')
        shutil.copyfile(path, out_dir / name)


def item_history(work, name, encoding, page_size, mode, first, checkpoint=True, rows=10,
                 pad=0):
    """A database of encoding and page_size in journal mode `mode`, with a handler (RecordId
    2) and the notifications first+1 .. first+rows (payloads `<tile>VELK-REG-<first+n> ...`,
    pad bytes longer), first+4 deleted. In WAL mode the log is checkpointed into the file (unless not
    checkpoint) and the connection left open; in rollback mode a further insert's journal is kept as a crash would leave it
    (returned, else None)."""
    import os
    import fixtures_journalgen as jg
    path = work / name
    con = mf.open_push_database(path, encoding, page_size, mode)
    mf.insert_handlers(con, [h for h in jg.HANDLERS if h[0] == 2])
    con.execute('COMMIT')
    kept = [item_row(first + n, 'tile',
                     f'<tile>VELK-REG-{first + n} kept row{"." * pad}</tile>'.encode(),
                     f'tag{first + n}', 'grp', n) for n in range(1, rows + 1)]
    con.execute('BEGIN')
    mf.insert_notifications(con, kept)
    con.execute('COMMIT')
    item_change(con, 'DELETE FROM Notification WHERE [Order] = ?', first + 4)
    if mode == 'WAL':
        mf.expect(not checkpoint or con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0] == 0,
                  f'{name}: the checkpoint was blocked')
        return path, con, None
    con.execute('BEGIN')
    mf.insert_notifications(con, [item_row(first + rows + 1, 'tile', b'<tile>crash</tile>', '',
                                           '', rows + 1)])
    kept = work / f'{name}-kept'
    os.link(f'{path}-journal', kept)  # kept when COMMIT deletes the journal, as by a crash
    con.execute('COMMIT')
    con.close()
    return path, None, kept.read_bytes()


# Item 11: another database's hot journal of another page size and text encoding beside the
# file. <pair>/wpndatabase.db: the main history (rollback mode, its journal deleted, rows
# VELK-REG-101 .. 110, 104 deleted); wpndatabase.db-journal: the hot journal the other
# history (rows VELK-REG-201 .. 211) left. Its rollback gives no schema velk reads: the file is
# read as it stands, in its own header's encoding.
ITEM11_PAIRS = {'u16le_512_beside_u16be_1024': (('UTF-16le', 512), ('UTF-16be', 1024)),
                'u8_512_beside_u16le_1024': (('UTF-8', 512), ('UTF-16le', 1024))}
ITEM11_NONCE = 0x69746D31


def write_item11(out_dir, work):
    import fixtures_hotjournal as hj
    for pair, ((encoding, page_size), (other, other_size)) in ITEM11_PAIRS.items():
        main, _, _ = item_history(work, f'{pair}-main', encoding, page_size, 'DELETE', 100)
        _, _, journal = item_history(work, f'{pair}-other', other, other_size, 'DELETE', 200)
        (out_dir / pair).mkdir()
        hj.copy_hot(main, journal, out_dir / pair / 'wpndatabase.db', ITEM11_NONCE, other_size)


# Item 12: another database's log of another page size beside a file in WAL mode, its page-size
# field intact. <pair>/wpndatabase.db: the main history (WAL mode, checkpointed: rows
# VELK-REG-101 .. 110, 104 deleted in its slack); wpndatabase.db-wal: the log of the other
# history (rows VELK-REG-201 .. 240, 204 deleted, pages of the other size), checkpointed before
# its last commits, as the platform leaves a log: the library cannot read the database it
# gives over this file. In <pair>_whole the other history's log was never checkpointed and
# holds every page: the library reads that database whole through it.
ITEM12_PAIRS = {'4096_beside_512': (4096, 512, True), '4096_beside_512_whole': (4096, 512, False),
                '16384_beside_4096': (16384, 4096, True)}


def write_item12(out_dir, work):
    import snapshot_corpus as sc
    for pair, (page_size, other_size, checkpointed) in ITEM12_PAIRS.items():
        main, con, _ = item_history(work, f'{pair}-main', 'UTF-8', page_size, 'WAL', 100)
        (out_dir / pair).mkdir()
        (out_dir / pair / 'wpndatabase.db').write_bytes(main.read_bytes())
        con.close()
        # Enough pages that the log names the main file's page numbers at its own size.
        other, con, _ = item_history(work, f'{pair}-other', 'UTF-8', other_size, 'WAL', 200,
                                     checkpoint=checkpointed, rows=40, pad=other_size // 8)
        if checkpointed:  # frames after the checkpoint
            item_change(con, 'UPDATE Notification SET Tag = ? WHERE [Order] = ?', 'tag-new', 205)
        con.execute('BEGIN')
        mf.insert_notifications(con, [item_row(241, 'tile', b'<tile>VELK-REG-241</tile>', '',
                                               '', 41)])
        con.execute('COMMIT')
        log = pathlib.Path(f'{other}-wal').read_bytes()
        mf.expect(len(log) > 32, f'{pair}: the other history left no log')
        (out_dir / pair / 'wpndatabase.db-wal').write_bytes(sc.fixed_log(log, pair))
        con.close()


# Item 13: handlers whose WNFEventName is a small integer, which SQLite stores in its fewest
# bytes (serial type 1 for 5, and 8 and 9, with no value bytes, for 0 and 1) where the
# platform's event names take eight. <encoding>.db (rollback mode, 4096-byte pages): handlers
# 1 to 3 with event names 0, 1 and 5 and a NULL property set; handlers 4 to 6 the same with
# a blob property set; handler 7 the platform's 8-byte name. Each handler has one
# notification, Order = RecordId, payload `<toast>VELK-REG13-<RecordId></toast>`, and a
# PrimaryId `Contoso.EventName<RecordId>_8wekyb3d8bbwe!App`.
ITEM13_ENCODINGS = ('UTF-8', 'UTF-16le', 'UTF-16be')
ITEM13_EVENT_NAMES = (0, 1, 5, 0, 1, 5, 4725692431943338101)


def item13_primary_id(rid):
    return f'Contoso.EventName{rid}_8wekyb3d8bbwe!App'


def write_item13(out_dir, work):
    for encoding in ITEM13_ENCODINGS:
        path = out_dir / f'{encoding}.db'
        con = item_database(path, encoding, 4096)
        con.execute('BEGIN')
        for rid, event_name in enumerate(ITEM13_EVENT_NAMES, start=1):
            con.execute('INSERT INTO NotificationHandler (RecordId, PrimaryId, WNSId, '
                        'HandlerType, WNFEventName, SystemDataPropertySet, CreatedTime, '
                        'ModifiedTime, ParentId, ContainerSid) '
                        'VALUES (?, ?, NULL, ?, ?, ?, ?, ?, NULL, NULL)',
                        (rid, item13_primary_id(rid), 'app:immersive', event_name,
                         b'\x01\x02property' if rid in (4, 5, 6) else None,
                         f'2024-05-06 07:0{rid}:00', f'2024-05-06 08:0{rid}:00'))
            row = list(item_row(rid, 'toast', f'<toast>VELK-REG13-{rid}</toast>'.encode(),
                                '', '', rid))
            row[2] = rid
            mf.insert_notifications(con, [tuple(row)])
        con.execute('COMMIT')
        types = [t for (t,) in con.execute('SELECT typeof(WNFEventName) FROM NotificationHandler')]
        mf.expect(types == ['integer'] * 7, f'{path.name}: event names {types}')
        con.close()


SETS = {f'regressions/item{n}': writer
        for n, writer in enumerate((write_item1, write_item2, write_item3, write_item4,
                                    write_item5, write_item6, write_item7, write_item8,
                                    write_item9, write_item10, write_item11, write_item12,
                                    write_item13),
                                   start=1)
        if writer is not None}
