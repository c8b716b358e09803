"""Fixture set `walhdr`: logs whose header gives a page size their frames do not have.

    python3 tests/data/make_fixtures.py walhdr

A WAL database (4096-byte pages): Orders 1 to 8 checkpointed into the main file, then
Orders 9 to 68 committed in the log in two transactions of 30, so the log holds 29 frames
and every one of its notifications more than once. Each pair `page_<N>.db` (+ `-wal`) is
that database with the log header's page-size word set to N (1024, 65536, 512, and 1000,
which is no page size at all); the header's checksum words are left as they were, so the
header's own checksum no longer holds and SQLite applies no frame: it reads Orders 1 to 8.
The frames are whole and their checksums, carried on from the header's stored words, hold.

Every notification carries a marker `VELK-WALHDR-<kind>-<Order>` in its payload (kind MAIN
in the main file, LOG in the log).
"""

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
    con = mf.create_database(db, 'WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    mf.fill_recovery(con, rows(MAIN_ORDERS, 'MAIN'), 200)
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'walhdr: checkpoint was blocked')
    log = list(LOG_ORDERS)
    for start in range(0, len(log), COMMIT_ROWS):
        con.execute('BEGIN')
        mf.insert_notifications(con, rows(log[start:start + COMMIT_ROWS], 'LOG'))
        con.execute('COMMIT')
    # Read before the connection closes: closing it checkpoints the log.
    main, wal = db.read_bytes(), (work / 'walhdr.db-wal').read_bytes()
    con.close()
    return main, wal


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


SETS = {'walhdr': write_walhdr}
