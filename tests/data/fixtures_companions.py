"""Fixtures of companions and header fields in states an examiner meets on evidence (the
sets companions/<state>, folder tests/data/companions/<state>), read by
tests/e2e/companion_states_e2e.py. Each writer takes (out_dir, work) like the other sets'.

    python3 tests/data/make_fixtures.py companions/<state>
"""

import pathlib
import struct

# A UTF-16 database in WAL mode whose main file was never checkpointed.
write_utf16_log = None

# A text-encoding field that is no valid value.
write_encoding_field = None

# Records that only a journal holds.
#
# - other_size.db + -journal: journal_mode PERSIST, 1024-byte pages: Orders 1 to 20 (KEPT), of
#   which 3, 7 and 11 (GONE) were deleted; then the page size set to 4096 and a VACUUM, which
#   saved the old 1024-byte pages in the journal and wrote the database anew without the
#   deleted cells. The commit zeroed the journal's header: its records, of another page size
#   than the file's, alone hold the GONE versions.
# - stated_zero.db + -journal: journal_mode PERSIST, 4096-byte pages: Orders 1 to 6 inserted
#   as VERSION-1 (one leaf), all updated in place to VERSION-2; the persisted journal keeps the VERSION-1
#   images alone. Its zeroed header was given back its magic, a sector of 512 and a page size
#   of 4096, its nonce and stated database size left 0: a hot journal whose rollback cuts the
#   file to nothing, and whose header places none of its records.
# Each transaction's records are rewritten under a fixed nonce, so the bytes are the same on
# every run.
JOURNAL_ONLY_KEPT = list(range(1, 21))
JOURNAL_ONLY_GONE = [3, 7, 11]
JOURNAL_ONLY_VERSIONS = list(range(1, 7))  # one leaf: no split leaves a copy


def journal_only_other_size(out_dir, work):
    import fixtures_journalgen as jg
    import make_fixtures as mf
    db = work / 'other_size.db'
    con = jg.new_database(db, 'PERSIST', 1024)
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'KEPT') for o in JOURNAL_ONLY_KEPT])
    con.execute('COMMIT')
    con.execute('BEGIN')
    jg.delete(con, JOURNAL_ONLY_GONE)
    con.execute('COMMIT')
    con.execute('PRAGMA page_size=4096')
    con.execute('VACUUM')
    con.close()
    journal = db.parent / f'{db.name}-journal'
    data = jg.persisted(journal, 1024, b'', 1)  # every record the VACUUM's
    main = db.read_bytes()
    mf.expect(jg.page_size_of(main) == 4096 and data[:28] == bytes(28),
              'other_size.db: not a 4096-byte database beside a zeroed journal')
    for o in JOURNAL_ONLY_GONE:
        gone = jg.marker('KEPT', o).encode()
        mf.expect(gone not in main and gone in data, f'other_size.db: {gone} not in the journal alone')
    for suffix in ('', '-journal'):
        (out_dir / f'other_size.db{suffix}').write_bytes((work / f'other_size.db{suffix}').read_bytes())


def journal_only_stated_zero(out_dir, work):
    import struct
    import fixtures_journalgen as jg
    import make_fixtures as mf
    db = work / 'stated_zero.db'
    con = jg.new_database(db, 'PERSIST')
    state = {}
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, 'VERSION-1') for o in JOURNAL_ONLY_VERSIONS])
    jg.commit(con, db, mf.PAGE_SIZE, state)
    con.execute('BEGIN')
    con.executemany('UPDATE Notification SET Payload = ? WHERE [Order] = ?',
                    [(jg.row(o, 'VERSION-2')[5], o) for o in JOURNAL_ONLY_VERSIONS])
    jg.commit(con, db, mf.PAGE_SIZE, state)
    con.close()
    main = db.read_bytes()
    data = bytearray(state['bytes'])
    mf.expect(data[:28] == bytes(28), 'stated_zero.db: the journal header is not zeroed')
    data[:28] = mf.JOURNAL_MAGIC + struct.pack('>IIIII', 0, 0, 0, 512, mf.PAGE_SIZE)
    for o in JOURNAL_ONLY_VERSIONS:
        old = jg.marker('VERSION-1', o).encode()
        mf.expect(old not in main and old in data, f'stated_zero.db: {old} not in the journal alone')
    (out_dir / 'stated_zero.db').write_bytes(main)
    (out_dir / 'stated_zero.db-journal').write_bytes(bytes(data))


def write_journal_only(out_dir, work):
    journal_only_other_size(out_dir, work)
    journal_only_stated_zero(out_dir, work)

# The file's own hot journal beside another database's log of another page size.
write_own_journal_foreign_log = None

# Another database's journal beside the file.
write_foreign_journal = None

# Another database's journal or log in another text encoding than the file's: each folder of
# companions/foreign_encoding holds a file of its own rows (FILE, Orders 1 to 15 of which 4
# and 9 deleted, closed cleanly: its own companion gone) beside the companion another
# database left, that database's rows (OTHER, Orders 1 to 20) and their later versions (NEW:
# Orders 1 to 10 rewritten, payload and Tag) written in its own encoding and page size.
# Every row's Tag is `tag-<kind>-<Order>`, a text stored in its database's encoding; its
# payload a blob holding the marker VELK-JGEN-<kind>-<Order>.
# - journal: a UTF-8 file of 4096-byte pages in rollback mode beside the hot journal of a
#   UTF-16be database of 1024-byte pages, whose transaction rewrote Orders 1 to 10 and deleted
#   15 to 17 (its saved page 1 names UTF-16be; its images hold the OTHER versions alone);
# - log: a UTF-16le file of 4096-byte pages in rollback mode beside the log of a UTF-16be
#   database of the same page size, never checkpointed (its page 1, in the log, names
#   UTF-16be; the library reads that database through it);
# - log_size: a UTF-8 file of 4096-byte pages in WAL mode, checkpointed, beside the log of a
#   UTF-16le database of 1024-byte pages, never checkpointed.
# In each log the rewrite and the deletion of Orders 15 to 17 are transactions of their own.
# The journal's records are rewritten under a fixed nonce, so its bytes are the same on every
# run (the logs' salts are drawn by SQLite).
FOREIGN_ENCODING_PAIRS = {
    'journal': (('UTF-8', 4096, 'DELETE'), ('UTF-16be', 1024, 'DELETE')),
    'log': (('UTF-16le', 4096, 'DELETE'), ('UTF-16be', 4096, 'WAL')),
    'log_size': (('UTF-8', 4096, 'WAL'), ('UTF-16le', 1024, 'WAL')),
}
FOREIGN_ENCODING_NONCE = 0x66656E63
FOREIGN_FILE_ROWS = range(1, 16)
FOREIGN_FILE_DELETED = (4, 9)
FOREIGN_OTHER_ROWS = range(1, 21)
FOREIGN_REWRITTEN = range(1, 11)
FOREIGN_DELETED = (15, 16, 17)


def foreign_encoding_row(order, kind):
    """A toast of the journal-generator's shape whose Tag names its version."""
    import fixtures_journalgen as jg
    row = list(jg.row(order, kind))
    row[6] = f'tag-{kind}-{order}'
    return tuple(row)


def foreign_encoding_database(path, encoding, page_size, mode):
    """A push database of the encoding, its tables and handlers written; its connection."""
    import fixtures_journalgen as jg
    import make_fixtures as mf
    con = mf.open_push_database(path, encoding, page_size, mode)
    mf.insert_handlers(con, jg.HANDLERS)
    mf.insert_settings(con, jg.HANDLER_IDS)
    mf.insert_metadata(con, 9000)
    con.execute('COMMIT')
    return con


def foreign_encoding_file(path, encoding, page_size, mode):
    """The file's own history, closed: nothing of it lies beside."""
    import fixtures_journalgen as jg
    import make_fixtures as mf
    con = foreign_encoding_database(path, encoding, page_size, mode)
    con.execute('BEGIN')
    mf.insert_notifications(con, [foreign_encoding_row(o, 'FILE') for o in FOREIGN_FILE_ROWS])
    con.execute('COMMIT')
    con.execute('BEGIN')
    jg.delete(con, FOREIGN_FILE_DELETED)
    con.execute('COMMIT')
    if mode == 'WAL':
        busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
        mf.expect(busy == 0, f'{path.name}: the checkpoint was blocked')
    con.close()
    mf.expect(not pathlib.Path(f'{path}-wal').exists() or
              pathlib.Path(f'{path}-wal').stat().st_size == 0, f'{path.name}: a log is left')
    return path.read_bytes()


def foreign_encoding_rewrite(con):
    """The other database's later transactions: Orders 1 to 10 rewritten (NEW), 15 to 17
    deleted, in one transaction or (split) two."""
    import fixtures_journalgen as jg
    for o in FOREIGN_REWRITTEN:
        row = foreign_encoding_row(o, 'NEW')
        con.execute('UPDATE Notification SET Payload = ?, Tag = ? WHERE [Order] = ?',
                    (row[5], row[6], o))
    jg.delete(con, FOREIGN_DELETED)


def foreign_encoding_companion(work, encoding, page_size, mode):
    """The companion the other database leaves: its hot journal (rollback mode), or its log
    never checkpointed."""
    import os
    import fixtures_hotjournal as hj
    import make_fixtures as mf
    path = work / 'other.db'
    con = foreign_encoding_database(path, encoding, page_size, mode)
    con.execute('BEGIN')
    mf.insert_notifications(con, [foreign_encoding_row(o, 'OTHER') for o in FOREIGN_OTHER_ROWS])
    con.execute('COMMIT')
    if mode == 'WAL':
        con.execute('BEGIN')
        foreign_encoding_rewrite(con)
        con.execute('COMMIT')
        data = pathlib.Path(f'{path}-wal').read_bytes()  # before closing checkpoints it
        con.close()
        return data
    con.execute('BEGIN')
    foreign_encoding_rewrite(con)
    kept = work / 'other.db-journal-kept'
    os.link(f'{path}-journal', kept)  # kept when COMMIT deletes the journal, as by a crash
    con.execute('COMMIT')
    con.close()
    return hj.with_nonce(kept.read_bytes(), FOREIGN_ENCODING_NONCE, page_size)


def check_foreign_encoding(out_dir, work):
    import re
    import make_fixtures as mf
    for name, ((encoding, _, _), (other, _, mode)) in FOREIGN_ENCODING_PAIRS.items():
        db = out_dir / name / 'wpndatabase.db'
        companion = pathlib.Path(f'{db}-{"wal" if mode == "WAL" else "journal"}').read_bytes()
        mf.expect(struct.unpack_from('>I', db.read_bytes(), 56)[0] != 0, f'{name}: no encoding')
        kinds = set(re.findall(rb'VELK-JGEN-(OTHER|NEW)-', companion))
        mf.expect(kinds == ({b'OTHER', b'NEW'} if mode == 'WAL' else {b'OTHER'}),
                  f'{name}: the companion holds {kinds}')
        codec = {'UTF-16le': 'utf-16-le', 'UTF-16be': 'utf-16-be', 'UTF-8': 'utf-8'}
        mf.expect(encoding != other and 'tag-OTHER-1'.encode(codec[other]) in companion,
                  f'{name}: the companion\'s texts are not {other}')
        con = mf.open_copy([db], work / 'check' / name)
        got = sorted(o for o, in con.execute('SELECT [Order] FROM Notification'))
        con.close()
        mf.expect(got == [o for o in FOREIGN_FILE_ROWS if o not in FOREIGN_FILE_DELETED],
                  f'{name}: the file alone reads {got}')


def write_foreign_encoding(out_dir, work):
    for name, ((encoding, page_size, mode), other) in FOREIGN_ENCODING_PAIRS.items():
        folder = work / name
        folder.mkdir()
        (out_dir / name).mkdir()
        main = foreign_encoding_file(folder / 'file.db', encoding, page_size, mode)
        (out_dir / name / 'wpndatabase.db').write_bytes(main)
        suffix = '-wal' if other[2] == 'WAL' else '-journal'
        (out_dir / name / f'wpndatabase.db{suffix}').write_bytes(
            foreign_encoding_companion(folder, *other))
    check_foreign_encoding(out_dir, work)

# A companion that cannot be read, or is not what its name says.
write_unreadable_companion = None

# Too few file descriptors.
write_few_descriptors = None

# A page-size field damaged in a database in WAL mode whose log commits page 1 (the
# companion_states test writes 0, 1024 and 8192 into copies of these main files; here the
# field is whole, 4096).
#
# - never.db + -wal: never checkpointed: the main file is its page 1 alone (an empty schema,
#   the header's page count 1); the log holds the schema and every table. Orders 1 to 15
#   inserted (PSFIELD-FIRST), 2 and 5 deleted, 3 and 4 rewritten and 16 to 23 inserted
#   (PSFIELD-SECOND): the library reads 21 rows.
# - once.db + -wal: Orders 1 to 15 checkpointed into the main file (23 pages), then the same
#   deletes and rewrites and Orders 16 to 21 inserted in the restarted log, which holds page
#   1: the library reads 19 rows; the file holds the older versions of the pages the log
#   replaces.
PSFIELD_ORDERS = list(range(1, 16))
PSFIELD_DELETED = [2, 5]
PSFIELD_REWRITTEN = [3, 4]
# Name -> (checkpointed after the first transaction, the last Order inserted, the rows the
# library reads).
PSFIELD_CASES = {'never': (False, 23, 21), 'once': (True, 21, 19)}


def library_count(files, scratch):
    import make_fixtures as mf
    con = mf.open_copy(files, scratch)
    count = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
    con.close()
    return count


def wal_history(work, name, kind, orders):
    """<name>.db in WAL mode (no automatic checkpoint) with the journal generator's rows of
    the orders committed in its log; its path and open connection."""
    import fixtures_journalgen as jg
    import make_fixtures as mf
    db = work / f'{name}.db'
    con = jg.new_database(db, 'WAL')
    con.execute('PRAGMA wal_autocheckpoint=0')
    con.execute('BEGIN')
    mf.insert_notifications(con, [jg.row(o, kind) for o in orders])
    con.execute('COMMIT')
    return db, con


def write_log_page_size(out_dir, work):
    import fixtures_journalgen as jg
    import make_fixtures as mf
    for name, (checkpoint, last, live) in PSFIELD_CASES.items():
        db, con = wal_history(work, name, 'PSFIELD-FIRST', PSFIELD_ORDERS)
        if checkpoint:
            busy = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()[0]
            mf.expect(busy == 0, f'{name}.db: the checkpoint was blocked')
        con.execute('BEGIN')
        jg.delete(con, PSFIELD_DELETED)
        con.executemany('UPDATE Notification SET Payload = ? WHERE [Order] = ?',
                        [(jg.row(o, 'PSFIELD-SECOND')[5], o) for o in PSFIELD_REWRITTEN])
        mf.insert_notifications(con, [jg.row(o, 'PSFIELD-SECOND')
                                      for o in range(PSFIELD_ORDERS[-1] + 1, last + 1)])
        con.execute('COMMIT')
        # Read while the connection holds the log: closing it checkpoints and deletes it.
        main, wal = db.read_bytes(), (work / f'{name}.db-wal').read_bytes()
        con.close()
        mf.expect(jg.page_size_of(main) == mf.PAGE_SIZE and main[18:20] == b'\x02\x02',
                  f'{name}.db: not a 4096-byte database in WAL mode')
        mf.expect(checkpoint == (len(main) > mf.PAGE_SIZE), f'{name}.db: {len(main)} bytes')
        (out_dir / f'{name}.db').write_bytes(main)
        (out_dir / f'{name}.db-wal').write_bytes(wal)
        frame = mf.WAL_FRAME_HEADER_SIZE + mf.PAGE_SIZE
        pages = {int.from_bytes(wal[at:at + 4], 'big')
                 for at in range(mf.WAL_HEADER_SIZE, len(wal), frame)}
        mf.expect(1 in pages, f'{name}.db-wal: holds no page 1')
        files = [out_dir / f'{name}.db', out_dir / f'{name}.db-wal']
        got = library_count(files, work / 'check' / name)
        mf.expect(got == live, f'{name}.db: the library reads {got} rows, not {live}')


# A log kept from a database's WAL period beside its file, switched to rollback mode since
# (journal_mode=DELETE, which checkpoints the log and deletes it) and written on: the log
# was copied while the connection that wrote it held it. Its page 1 is in WAL mode (versions
# 2) with a lower change counter than the file's rollback-mode header (versions 1). The
# library applies it all the same, and reads the WAL period's rows.
#
# - grown.db + -wal: Orders 1 to 6 written in WAL mode (STALE-WAL); then in rollback mode
#   Orders 7 to 19 (STALE-ROLLBACK), one transaction each.
# - rewritten.db + -wal: Orders 1 to 12 written in WAL mode; then in rollback mode 2 and 5
#   deleted, 3 and 4 rewritten (STALE-ROLLBACK) and 13 to 16 inserted.
# Name -> (the WAL period's Orders, the rollback period's inserts, deletes, rewrites).
STALE_LOG_CASES = {
    'grown': (list(range(1, 7)), list(range(7, 20)), [], []),
    'rewritten': (list(range(1, 13)), list(range(13, 17)), [2, 5], [3, 4]),
}


def write_stale_log(out_dir, work):
    import struct
    import fixtures_journalgen as jg
    import make_fixtures as mf
    for name, (logged, inserted, deleted, rewritten) in STALE_LOG_CASES.items():
        db, con = wal_history(work, name, 'STALE-WAL', logged)
        wal = (work / f'{name}.db-wal').read_bytes()
        con.close()
        con = mf.connect(db)
        mode = con.execute('PRAGMA journal_mode=DELETE').fetchone()[0]
        mf.expect(mode == 'delete', f'{name}.db: journal_mode {mode}')
        con.execute('BEGIN')
        jg.delete(con, deleted)
        con.executemany('UPDATE Notification SET Payload = ? WHERE [Order] = ?',
                        [(jg.row(o, 'STALE-ROLLBACK')[5], o) for o in rewritten])
        con.execute('COMMIT')
        for order in inserted:
            con.execute('BEGIN')
            mf.insert_notifications(con, [jg.row(order, 'STALE-ROLLBACK')])
            con.execute('COMMIT')
        con.close()
        main = db.read_bytes()
        page_1 = wal[mf.WAL_HEADER_SIZE + mf.WAL_FRAME_HEADER_SIZE:][:100]
        counters = [struct.unpack_from('>I', data, 24)[0] for data in (page_1, main)]
        mf.expect(main[18:20] == b'\x01\x01' and page_1[18:20] == b'\x02\x02' and
                  counters[0] < counters[1],
                  f'{name}.db: versions {main[18:20]!r}, log {page_1[18:20]!r}, counters '
                  f'{counters}')
        (out_dir / f'{name}.db').write_bytes(main)
        (out_dir / f'{name}.db-wal').write_bytes(wal)
        beside = [out_dir / f'{name}.db', out_dir / f'{name}.db-wal']
        got = library_count(beside, work / 'check' / f'{name}-beside')
        mf.expect(got == len(logged), f'{name}.db: the library reads {got} rows beside the log')
        alone = library_count(beside[:1], work / 'check' / f'{name}-alone')
        mf.expect(alone == len(logged) + len(inserted) - len(deleted),
                  f'{name}.db: the library reads {alone} rows alone')


SETS = {f'companions/{name}': writer for name, writer in (
    ('utf16_log', write_utf16_log), ('encoding_field', write_encoding_field),
    ('journal_only', write_journal_only), ('own_journal_foreign_log', write_own_journal_foreign_log),
    ('foreign_journal', write_foreign_journal), ('foreign_encoding', write_foreign_encoding),
    ('unreadable_companion', write_unreadable_companion),
    ('few_descriptors', write_few_descriptors), ('log_page_size', write_log_page_size),
    ('stale_log', write_stale_log)) if writer is not None}
