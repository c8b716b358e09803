"""The limits set: a WAL database large enough for every helper thread of a run.

    python3 tests/data/make_fixtures.py limits

limits/wpndatabase.db + wpndatabase.db-wal: a push database in WAL mode with LIMITS_ROWS
notifications (LIMITS_MARKER-000 to -NNN in their payloads, several blocks of report rows),
one in LIMITS_DELETE_EVERY deleted before the checkpoint (slack for the carve), then a last
batch in the -wal: LIMITS_WAL_ROWS more notifications (LIMITS_WAL_MARKER-00 to -NN) and the
deletion of LIMITS_WAL_DELETED. Its live rows are read through a private copy (a -wal lies
beside it), whose size (a few hundred KiB) a small temporary folder is measured against.
"""

import shutil

import make_fixtures as mf

LIMITS_FOLDER = 'limits'
LIMITS_HANDLERS = [h for h in mf.HANDLERS if h[0] in (2, 7, 9, 10)]
LIMITS_ROWS = 240
LIMITS_DELETE_EVERY = 8
LIMITS_WAL_ROWS = 40
LIMITS_WAL_DELETED = (5, 6)  # Orders deleted in the -wal
LIMITS_MARKER = 'VELK-LIMITS'
LIMITS_WAL_MARKER = 'VELK-LIMITS-WAL'


def limits_rows(first, count, marker, start):
    t = mf.filetime(2023, 4, 2, 10, 0, 0, 3_030_303)
    handlers = [h[0] for h in LIMITS_HANDLERS]
    return [mf.notification(first + i, 1000 + first + i, handlers[i % len(handlers)], 'toast',
                            mf.toast('Report', f'{marker}-{start + i:03d} ' + 'text ' * 30),
                            t + (first + i) * mf.MINUTE, 3 * mf.DAY, group='Inbox')
            for i in range(count)]


def write_limits(out_dir, work):
    db = work / 'wpndatabase.db'
    con = mf.create_database(db, 'WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    mf.insert_handlers(con, LIMITS_HANDLERS)
    mf.insert_settings(con, [h[0] for h in LIMITS_HANDLERS])
    mf.insert_notifications(con, limits_rows(1, LIMITS_ROWS, LIMITS_MARKER, 0))
    mf.insert_metadata(con, 1000 + LIMITS_ROWS + 1)
    con.execute('COMMIT')
    con.execute('DELETE FROM Notification WHERE [Order] % ? = 0', (LIMITS_DELETE_EVERY,))
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'limits: the checkpoint was blocked')
    con.execute('BEGIN')
    mf.insert_notifications(con, limits_rows(LIMITS_ROWS + 1, LIMITS_WAL_ROWS,
                                             LIMITS_WAL_MARKER, 0))
    con.execute('DELETE FROM Notification WHERE [Order] IN (?, ?)', LIMITS_WAL_DELETED)
    con.execute('COMMIT')
    # Copied while this connection holds the frames: closing it would checkpoint them.
    shutil.copyfile(db, out_dir / 'wpndatabase.db')
    shutil.copyfile(f'{db}-wal', out_dir / 'wpndatabase.db-wal')
    con.close()
    check = mf.open_copy([out_dir / 'wpndatabase.db', out_dir / 'wpndatabase.db-wal'],
                         work / 'check')
    live = check.execute('SELECT count(*) FROM Notification').fetchone()[0]
    check.close()
    expected = (LIMITS_ROWS - LIMITS_ROWS // LIMITS_DELETE_EVERY + LIMITS_WAL_ROWS
                - len(LIMITS_WAL_DELETED))
    mf.expect(live == expected, f'limits: {live} live rows, not {expected}')
    wal = (out_dir / 'wpndatabase.db-wal').read_bytes()
    mf.expect(f'{LIMITS_WAL_MARKER}-00'.encode() in wal, 'limits: the log lacks its rows')


SETS = {LIMITS_FOLDER: write_limits}
