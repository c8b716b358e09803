"""Fixtures of logs that a checkpoint restarted: after the frames of the current generation
(the header's salts) lie those of an earlier one, which no reader applies. One log as the
writer left it after its commits, one copied while a transaction was open, one with a checksum
altered before the last commits. Written by make_fixtures.py
(`python3 tests/data/make_fixtures.py walgen`).

Every notification carries a marker `VELK-WALGEN-<kind>-<Order>` in its payload.
"""

import shutil
import struct

import make_fixtures as mf

PAGE_SIZE = mf.PAGE_SIZE
HANDLER_IDS = [h[0] for h in mf.RECOVERY_HANDLERS]
# Checkpointed into the main file before the log's first generation.
BASE_ORDERS = range(1, 21)
# The first generation: one transaction per row, each a few frames; checkpointed, then left
# behind in the log when the next writer starts it over.
OLD_ORDERS = range(21, 29)
# The current generation: committed transactions that fill fewer frames than the first.
NEW_ORDERS = range(41, 44)
# The open transaction of open.db: through a cache of 2 pages it spills to the log, and
# rewrites the pages it spilled, some in their own frames.
OPEN_ORDERS = range(51, 55)
# broken.db: the restarted log with the checksum of the third frame of its second-to-last
# committed transaction altered.
BROKEN_IN_TRANSACTION = 3


def marker(kind, order):
    return f'VELK-WALGEN-{kind}-{order}'


def rows(orders, kind):
    return [mf.recovery_notification(o, 'toast', marker(kind, o), HANDLER_IDS[o % 4])
            for o in orders]


def commit_each(con, orders, kind):
    for row in rows(orders, kind):
        con.execute('BEGIN')
        mf.insert_notifications(con, [row])
        con.execute('COMMIT')


def restarted_log(db):
    """The database with its log restarted over a longer first generation; its connection
    keeps the log open."""
    con = mf.checkpointed_wal_database(db, rows(BASE_ORDERS, 'BASE'), 200, 'walgen')
    commit_each(con, OLD_ORDERS, 'OLD')
    # A passive checkpoint copies every frame yet leaves the log as it is: the next writer
    # starts it over from its first frame with new salts, over the old frames.
    busy, logged, done = con.execute('PRAGMA wal_checkpoint(PASSIVE)').fetchone()
    mf.expect(busy == 0 and logged == done, 'walgen: checkpoint left frames')
    commit_each(con, NEW_ORDERS, 'NEW')
    return con


def copy_pair(db, out_dir, name):
    shutil.copyfile(db, out_dir / name)
    shutil.copyfile(f'{db}-wal', out_dir / f'{name}-wal')


def build_restarted(work, out_dir):
    db = work / 'restarted.db'
    con = restarted_log(db)
    copy_pair(db, out_dir, 'restarted.db')
    con.close()


def build_open(work, out_dir):
    db = work / 'open.db'
    con = restarted_log(db)
    con.execute('PRAGMA cache_size=2')
    con.execute('BEGIN')
    for row in rows(OPEN_ORDERS, 'OPEN'):
        mf.insert_notifications(con, [row])
        con.execute('UPDATE Notification SET ExpiryTime = ExpiryTime + 1 WHERE [Order] <= 12')
    copy_pair(db, out_dir, 'open.db')
    con.execute('ROLLBACK')
    con.close()


def frame_offset(number):
    return mf.WAL_HEADER_SIZE + (number - 1) * (mf.WAL_FRAME_HEADER_SIZE + PAGE_SIZE)


def build_broken(out_dir):
    wal = bytearray((out_dir / 'restarted.db-wal').read_bytes())
    frames = frames_of(wal)
    commits = [i + 1 for i, f in enumerate(frames) if f['current'] and f['commit']]
    at = frame_offset(commits[-3] + BROKEN_IN_TRANSACTION)
    wal[at + 16] ^= 0xFF
    (out_dir / 'broken.db').write_bytes((out_dir / 'restarted.db').read_bytes())
    (out_dir / 'broken.db-wal').write_bytes(bytes(wal))


def frames_of(wal):
    """Per frame: its page, commit size, whether it carries the header's salts, and whether
    the chain holds through it from the header on."""
    out = []
    s = mf.wal_checksum(wal, wal[:24], 0, 0)
    intact = True
    size = mf.WAL_FRAME_HEADER_SIZE + PAGE_SIZE
    for at in range(mf.WAL_HEADER_SIZE, len(wal) - size + 1, size):
        page, commit = struct.unpack_from('>II', wal, at)
        current = wal[at + 8:at + 16] == wal[16:24]
        n = mf.wal_checksum(wal, wal[at:at + 8], *s)
        n = mf.wal_checksum(wal, wal[at + 24:at + size], *n)
        intact = intact and current and n == struct.unpack_from('>II', wal, at + 16)
        if intact:
            s = n
        out.append({'page': page, 'commit': commit, 'current': current, 'holds': intact,
                    'zero': wal[at + 8:at + 24] == bytes(16)})
    return out


def describe(frames):
    return ''.join('C' if f['current'] and f['commit'] else 'c' if f['current'] else
                   'z' if f['zero'] else 'o' for f in frames)


def live_orders(files, scratch, name):
    """The Orders SQLite reads from the table itself, the log applied as far as it goes."""
    con = mf.open_copy(files, scratch / name)
    try:
        return sorted(o for o, _ in con.execute('SELECT [Order], Payload FROM Notification'))
    finally:
        con.close()


def layout(out_dir, name):
    """The frames of name's log, split where the current generation ends: (current frames,
    earlier-generation frames after them)."""
    frames = frames_of((out_dir / f'{name}-wal').read_bytes())
    ends = [f['current'] or f['zero'] for f in frames].index(False)
    mf.expect(not any(f['current'] or f['zero'] for f in frames[ends:]),
              f'{name}: a current frame among the earlier generation')
    return frames[:ends], frames[ends:]


def check_walgen(out_dir, scratch):
    for name in ('restarted.db', 'open.db', 'broken.db'):
        current, earlier = layout(out_dir, name)
        mf.expect(earlier and current, f'{name}: {describe(current)} {len(earlier)}')
    base = list(BASE_ORDERS) + list(OLD_ORDERS)
    committed = base + list(NEW_ORDERS)
    # The restarted log: whole, its last current frame a commit; SQLite reads it all.
    current, _ = layout(out_dir, 'restarted.db')
    mf.expect(all(f['holds'] for f in current) and current[-1]['commit'],
              'restarted: the current generation is no whole committed log')
    got = live_orders([out_dir / 'restarted.db', out_dir / 'restarted.db-wal'], scratch, 'r')
    mf.expect(got == committed, f'restarted: {got}')
    # The open transaction: its frames follow the last commit, which the chain reaches, none
    # commits, and the frame rewritten in place breaks the chain among them.
    current, _ = layout(out_dir, 'open.db')
    last = max(i for i, f in enumerate(current) if f['commit'])
    open_frames = current[last + 1:]
    mf.expect(current[last]['holds'] and open_frames and not open_frames[-1]['holds'],
              f'open: {describe(current)}: the chain holds through the open transaction')
    got = live_orders([out_dir / 'open.db', out_dir / 'open.db-wal'], scratch, 'o')
    mf.expect(got == committed, f'open: {got}')
    # The broken log: SQLite stops at the altered frame, before two commits.
    current, _ = layout(out_dir, 'broken.db')
    broken_at = [f['holds'] for f in current].index(False)
    mf.expect(sum(1 for f in current[broken_at:] if f['commit']) == 2, 'broken: commits past')
    got = live_orders([out_dir / 'broken.db', out_dir / 'broken.db-wal'], scratch, 'b')
    mf.expect(got == committed[:-2], f'broken: {got}')


def write_walgen(out_dir, work):
    scratch = work / 'check'
    scratch.mkdir()
    build_restarted(work, out_dir)
    build_open(work, out_dir)
    build_broken(out_dir)
    check_walgen(out_dir, scratch)


SETS = {'walgen': write_walgen}
