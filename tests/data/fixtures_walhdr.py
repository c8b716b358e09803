"""Fixture set `walhdr`: logs whose header gives a page size their frames do not have.

    python3 tests/data/make_fixtures.py walhdr

A WAL database (4096-byte pages): Orders 1 to 8 checkpointed into the main file, then
Orders 9 to 68 committed in the log in two transactions of 30, so the log holds 29 frames
and every one of its notifications more than once. Each pair `page_<N>.db` (+ `-wal`) is
that database with the log header's page-size word set to N (1024, 65536, 512, and 1000,
which is no page size at all); the header's checksum words are left as they were, so the
header's own checksum no longer holds and SQLite applies no frame: it reads Orders 1 to 8.
The frames are whole and their checksums, carried on from the header's stored words, hold.

A second, longer log of the same shape shows the other damage a header or a log's end
takes: Orders 1 to 120 checkpointed, then six transactions that each insert 12 notifications
(Orders 121 to 192), rewrite two of the checkpointed ones and, once, delete three, and a last
transaction that rewrites the payload of every notification (a frame for every leaf). Each
`<case>.db` (+ `-wal`) is that database with its log damaged so:
- `magic_flipped`: the first byte of the header's magic inverted;
- `pagesize_and_salt`: the page-size word set to 1024 and the first salt altered;
- `salt_only`: the second salt altered;
- `cut_last_frame`: the log cut in the middle of its last frame, the last transaction's
  commit frame.
The first three leave SQLite to apply no frame (it reads Orders 1 to 120 as checkpointed);
the cut leaves it the log up to the sixth commit, and none of the last transaction's frames.

Every notification carries a marker `VELK-WALHDR-<kind>-<Order>` in its payload (kind MAIN
in the main file, LOG in the log; EDIT for a rewritten checkpointed one, LAST for the last
transaction's rewrite).

Set `walhdr_utf16` (python3 tests/data/make_fixtures.py walhdr_utf16, folder
tests/data/walhdr_utf16): a third history, written in UTF-16 and never checkpointed, as a
database in WAL mode is until its first checkpoint: its main file is its page 1 alone, of
1,024 bytes, the header's text-encoding word still 0 (the word is written with the first
table, into the log), and the log holds every table. Three transactions: the tables, handlers and channels with Orders 1 to
12 (LOG); Orders 1 to 4 rewritten (EDIT: payload, Tag and Group) and 5 and 6 deleted; Orders 13
to 16 (LOG). Each notification's Tag is `tag-<kind>-<Order>` and its Group `group-<kind>`,
texts stored in the database's encoding. Each `utf16<le|be>_<damage>.db` (+ `-wal`) is that
history in UTF-16le or UTF-16be with one bit of its log's header flipped:
- `magic_bit`: the lowest bit of the magic's first byte (a magic no log has);
- `checksum_bit`: the lowest bit of the header's second checksum word.
SQLite applies no frame of either: it reads a database with no table.
"""

import pathlib
import shutil
import sqlite3
import struct

import make_fixtures as mf

PAGE_SIZE = mf.PAGE_SIZE
MAIN_ORDERS = range(1, 9)
LOG_ORDERS = range(9, 69)
COMMIT_ROWS = 30
FRAMES = 29
HEADER_WORDS = (1024, 65536, 512, 1000)
HANDLER_IDS = [h[0] for h in mf.RECOVERY_HANDLERS]


def marker(kind, order):
    return f'VELK-WALHDR-{kind}-{order}'


def rows(orders, kind):
    return [mf.recovery_notification(o, 'toast', marker(kind, o), HANDLER_IDS[o % 4])
            for o in orders]


def build_log(work):
    db = work / 'walhdr.db'
    con = mf.checkpointed_wal_database(db, rows(MAIN_ORDERS, 'MAIN'), 200, 'walhdr')
    log = list(LOG_ORDERS)
    for start in range(0, len(log), COMMIT_ROWS):
        con.execute('BEGIN')
        mf.insert_notifications(con, rows(log[start:start + COMMIT_ROWS], 'LOG'))
        con.execute('COMMIT')
    # Read before the connection closes: closing it checkpoints the log.
    main, wal = db.read_bytes(), (work / 'walhdr.db-wal').read_bytes()
    con.close()
    return main, wal


# The longer log: checkpointed Orders, the six committed transactions, and their shape.
REAL_MAIN_ORDERS = range(1, 121)
REAL_TRANSACTIONS = 6
REAL_INSERTS = 12
REAL_LOG_ORDERS = range(121, 121 + REAL_TRANSACTIONS * REAL_INSERTS)
REAL_EDITED = 2  # checkpointed notifications each transaction rewrites
REAL_DELETED = (40, 41, 42)  # deleted by the fourth transaction
DAMAGE = ('magic_flipped', 'pagesize_and_salt', 'salt_only', 'cut_last_frame')


def edited_orders(transaction):
    return range(transaction * REAL_EDITED + 1, (transaction + 1) * REAL_EDITED + 1)


def rewrite(con, orders, kind):
    """A notification's payload rewritten with a marker of another kind, the same length."""
    mf.rewrite_payloads(con, rows(orders, kind))


def build_longer_log(work):
    """The main file and the log of the longer history (see above), read before the
    connection closes."""
    db = work / 'longer.db'
    con = mf.checkpointed_wal_database(db, rows(REAL_MAIN_ORDERS, 'MAIN'), 400, 'walhdr longer')
    log = list(REAL_LOG_ORDERS)
    for t in range(REAL_TRANSACTIONS):
        con.execute('BEGIN')
        mf.insert_notifications(con, rows(log[t * REAL_INSERTS:(t + 1) * REAL_INSERTS], 'LOG'))
        rewrite(con, edited_orders(t), 'EDIT')
        if t == 3:
            con.execute(f'DELETE FROM Notification WHERE [Order] IN {REAL_DELETED}')
        con.execute('COMMIT')
    con.execute('BEGIN')
    rewrite(con, [o for o, in con.execute('SELECT [Order] FROM Notification')], 'LAST')
    con.execute('COMMIT')
    main, wal = db.read_bytes(), (work / 'longer.db-wal').read_bytes()
    con.close()
    return main, wal


def damaged_log(wal, case):
    out = bytearray(wal)
    if case == 'magic_flipped':
        out[0] ^= 0xFF
    elif case == 'pagesize_and_salt':
        struct.pack_into('>I', out, 8, 1024)
        out[16] ^= 0x5A
    elif case == 'salt_only':
        out[23] ^= 0xA5
    else:
        frame = mf.WAL_FRAME_HEADER_SIZE + PAGE_SIZE
        del out[len(out) - frame // 2:]
    return bytes(out)


def live_after_commits(commits):
    """The notifications (Order, kind) live after that many of the log's transactions."""
    live = {o: 'MAIN' for o in REAL_MAIN_ORDERS}
    for t in range(min(commits, REAL_TRANSACTIONS)):
        live.update({o: 'LOG' for o in REAL_LOG_ORDERS[t * REAL_INSERTS:(t + 1) * REAL_INSERTS]})
        live.update({o: 'EDIT' for o in edited_orders(t)})
        if t == 3:
            for o in REAL_DELETED:
                del live[o]
    if commits > REAL_TRANSACTIONS:
        live = {o: 'LAST' for o in live}
    return sorted(live.items())


def notifications_with_kinds(files, scratch):
    con = mf.open_copy(files, scratch)
    got = []
    for order, payload in con.execute('SELECT [Order], Payload FROM Notification'):
        kind = payload.split(b'VELK-WALHDR-')[1].split(b'-')[0].decode()
        got.append((order, kind))
    con.close()
    return sorted(got)


def check_longer(out_dir, wal, scratch):
    frames, holds = frames_at(wal, PAGE_SIZE)
    commits = [i + 1 for i, (_, commit) in enumerate(frames) if commit]
    mf.expect(holds and len(commits) == REAL_TRANSACTIONS + 1 and commits[-1] == len(frames),
              f'walhdr longer: {len(frames)} frames, commits at {commits}')
    mf.expect(len(frames) - commits[-2] > 20, 'walhdr longer: the last transaction is short')
    for case in DAMAGE:
        files = [out_dir / f'{case}.db', out_dir / f'{case}.db-wal']
        got = notifications_with_kinds(files, scratch / case)
        commits_read = REAL_TRANSACTIONS if case == 'cut_last_frame' else 0
        mf.expect(got == live_after_commits(commits_read), f'walhdr {case}: SQLite reads {got}')


def write_longer(out_dir, work, scratch):
    main, wal = build_longer_log(work)
    whole = work / 'longer_whole'
    whole.mkdir()
    (whole / 'w.db').write_bytes(main)
    (whole / 'w.db-wal').write_bytes(wal)
    got = notifications_with_kinds([whole / 'w.db', whole / 'w.db-wal'], scratch / 'longer')
    mf.expect(got == live_after_commits(REAL_TRANSACTIONS + 1), 'walhdr: the longer log')
    for case in DAMAGE:
        (out_dir / f'{case}.db').write_bytes(main)
        (out_dir / f'{case}.db-wal').write_bytes(damaged_log(wal, case))
    check_longer(out_dir, wal, scratch)


def frames_at(wal, page_size):
    """(page number, commit size) of each whole frame at page_size, and whether every
    frame's checksum holds, chained from the header's stored checksum words."""
    def checksum(data, s1, s2):
        return mf.wal_checksum(wal, data, s1, s2)

    s = struct.unpack_from('>II', wal, 24)
    out, holds = [], True
    frame = mf.WAL_FRAME_HEADER_SIZE + page_size
    for at in range(mf.WAL_HEADER_SIZE, len(wal) - frame + 1, frame):
        page, commit = struct.unpack_from('>II', wal, at)
        s = checksum(wal[at + 24:at + frame], *checksum(wal[at:at + 8], *s))
        holds = holds and s == struct.unpack_from('>II', wal, at + 16)
        out.append((page, commit))
    return out, holds


def notifications_seen(files, scratch):
    con = mf.open_copy(files, scratch)
    got = sorted(o for o, in con.execute('SELECT [Order] FROM Notification'))
    con.close()
    return got


def check(out_dir, wal, scratch):
    frames, holds = frames_at(wal, PAGE_SIZE)
    mf.expect(len(frames) == FRAMES and holds, f'walhdr: {len(frames)} frames, chain {holds}')
    mf.expect(sum(1 for _, commit in frames if commit) == 2, 'walhdr: two commits')
    mf.check_in_bytes(wal, 'walhdr log', [marker('LOG', o) for o in LOG_ORDERS])
    for word in HEADER_WORDS:
        db = out_dir / f'page_{word}.db'
        files = [db, out_dir / f'page_{word}.db-wal']
        mf.expect(struct.unpack_from('>I', files[1].read_bytes(), 8)[0] == word,
                  f'walhdr {word}: the header word')
        got = notifications_seen(files, scratch / f'page_{word}')
        mf.expect(got == list(MAIN_ORDERS), f'walhdr {word}: SQLite reads {got}')


def write_walhdr(out_dir, work):
    scratch = work / 'check'
    scratch.mkdir()
    main, wal = build_log(work)
    whole = work / 'whole'
    whole.mkdir()
    (whole / 'w.db').write_bytes(main)
    (whole / 'w.db-wal').write_bytes(wal)
    got = notifications_seen([whole / 'w.db', whole / 'w.db-wal'], scratch / 'whole')
    mf.expect(got == list(MAIN_ORDERS) + list(LOG_ORDERS), 'walhdr: the log is not whole')
    for word in HEADER_WORDS:
        damaged = bytearray(wal)
        struct.pack_into('>I', damaged, 8, word)
        (out_dir / f'page_{word}.db').write_bytes(main)
        (out_dir / f'page_{word}.db-wal').write_bytes(bytes(damaged))
    check(out_dir, wal, scratch)
    write_longer(out_dir, work, scratch)


# The UTF-16 history never checkpointed (see above).
UTF16_ENCODINGS = {'utf16le': 'UTF-16le', 'utf16be': 'UTF-16be'}
UTF16_PAGE_SIZE = 1024
UTF16_FIRST = range(1, 13)
UTF16_EDITED = range(1, 5)
UTF16_DELETED = (5, 6)
UTF16_LATER = range(13, 17)
# name -> (offset of the byte in the log's header, the bit flipped)
UTF16_DAMAGE = {'magic_bit': (0, 0x01), 'checksum_bit': (31, 0x01)}


def utf16_row(order, kind):
    """A notification whose texts (Type, Tag, Group) a reader of the wrong encoding misreads;
    its payload a blob holding the marker."""
    t = mf.filetime(2023, 7, 3, 8, 0, 0, 2_718_281) + order * 5 * mf.MINUTE
    line = f'{marker(kind, order)} note {order}: ' + 'the parcel is at the front desk. ' * 4
    return mf.notification(order, 700 + order, HANDLER_IDS[order % 4], 'toast',
                           mf.toast('Mail', line), t, 3 * mf.DAY, tag=f'tag-{kind}-{order}',
                           group=f'group-{kind}')


def utf16_versions():
    """Every version the history writes: (Order, kind)."""
    return sorted([(o, 'LOG') for o in [*UTF16_FIRST, *UTF16_LATER]] +
                  [(o, 'EDIT') for o in UTF16_EDITED])


def build_utf16_log(work, encoding):
    """The main file and the log of the UTF-16 history, read while the writer holds the log:
    closing it would checkpoint."""
    db = work / f'{encoding}.db'
    con = mf.connect(db)
    con.execute(f"PRAGMA encoding='{encoding}'")
    con.execute(f'PRAGMA page_size={UTF16_PAGE_SIZE}')
    con.execute('PRAGMA auto_vacuum=NONE')
    mf.expect(con.execute('PRAGMA journal_mode=WAL').fetchone()[0] == 'wal', 'walhdr utf16: mode')
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    for _, _, sql in mf.SCHEMA:
        con.execute(sql)
    mf.insert_handlers(con, mf.RECOVERY_HANDLERS)
    mf.insert_settings(con, HANDLER_IDS)
    mf.insert_notifications(con, [utf16_row(o, 'LOG') for o in UTF16_FIRST])
    mf.insert_channels(con, mf.RECOVERY_CHANNELS)
    mf.insert_metadata(con, 300)
    con.execute('COMMIT')
    con.execute('BEGIN')
    for o in UTF16_EDITED:
        row = utf16_row(o, 'EDIT')
        con.execute('UPDATE Notification SET Payload = ?, Tag = ?, [Group] = ? WHERE [Order] = ?',
                    (row[5], row[6], row[7], o))
    con.executemany('DELETE FROM Notification WHERE [Order] = ?', [(o,) for o in UTF16_DELETED])
    con.execute('COMMIT')
    con.execute('BEGIN')
    mf.insert_notifications(con, [utf16_row(o, 'LOG') for o in UTF16_LATER])
    con.execute('COMMIT')
    main, wal = db.read_bytes(), (work / f'{encoding}.db-wal').read_bytes()
    con.close()
    return main, wal


def check_utf16(out_dir, scratch):
    for short, encoding in UTF16_ENCODINGS.items():
        codec = encoding.replace('-', '').lower().replace('utf16', 'utf-16-')
        for case in UTF16_DAMAGE:
            db = out_dir / f'{short}_{case}.db'
            main, wal = db.read_bytes(), pathlib.Path(f'{db}-wal').read_bytes()
            mf.expect(len(main) == UTF16_PAGE_SIZE and main[56:60] == bytes(4),
                      f'walhdr {db.name}: the main file is not page 1 alone, its word 0')
            frames, _ = frames_at(wal, UTF16_PAGE_SIZE)
            mf.expect(sum(1 for _, commit in frames if commit) == 3, f'walhdr {db.name}: commits')
            for order, kind in utf16_versions():
                mf.check_in_bytes(wal, f'walhdr {db.name}', [marker(kind, order)])
                mf.expect(f'tag-{kind}-{order}'.encode(codec) in wal,
                          f'walhdr {db.name}: the Tag of {kind} {order} is no {encoding} text')
            con = mf.open_copy([db, pathlib.Path(f'{db}-wal')], scratch / db.stem)
            tables = con.execute("SELECT count(*) FROM sqlite_master").fetchone()[0]
            con.close()
            mf.expect(tables == 0, f'walhdr {db.name}: SQLite applies frames of the damaged log')


def write_utf16(out_dir, work):
    scratch = work / 'check'
    scratch.mkdir()
    for short, encoding in UTF16_ENCODINGS.items():
        main, wal = build_utf16_log(work, encoding)
        whole = work / f'{short}_whole'
        whole.mkdir()
        (whole / 'w.db').write_bytes(main)
        (whole / 'w.db-wal').write_bytes(wal)
        con = mf.open_copy([whole / 'w.db', whole / 'w.db-wal'], scratch / f'{short}_whole')
        got = sorted(con.execute('SELECT [Order], Tag FROM Notification'))
        con.close()
        live = {o: 'LOG' for o in [*UTF16_FIRST, *UTF16_LATER] if o not in UTF16_DELETED}
        live.update({o: 'EDIT' for o in UTF16_EDITED})
        mf.expect(got == sorted((o, f'tag-{k}-{o}') for o, k in live.items()),
                  f'walhdr {short}: the whole log reads {got}')
        for case, (at, bit) in UTF16_DAMAGE.items():
            damaged = bytearray(wal)
            damaged[at] ^= bit
            (out_dir / f'{short}_{case}.db').write_bytes(main)
            (out_dir / f'{short}_{case}.db-wal').write_bytes(bytes(damaged))
    check_utf16(out_dir, scratch)


SETS = {'walhdr': write_walhdr, 'walhdr_utf16': write_utf16}
