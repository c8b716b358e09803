"""Fixture set `staleindex`: a hot journal whose transaction cleared old notifications and
wrote new ones into the pages the clearing freed, while the file's own index trees still
link to those pages.

    python3 tests/data/make_fixtures.py staleindex

stale_4096.db, stale_1024.db (+ -journal): a push database in rollback mode (DELETE) at
4096- and 1024-byte pages with handlers 2, 7, 9 and 10, Orders 1 to 300 committed (Orders 1
to 200 `VELK-STALE-OLD-<Order>`, the rest `VELK-STALE-KEPT-<Order>`, each with its own Tag),
grown to 1 MiB. Then a transaction, open while the files were copied, deleted Orders 1 to
200 (OLD), freeing index leaves, and inserted Orders 301 to 400 (`VELK-STALE-NEW-<Order>`)
under a small page cache (SPILL), so changed pages reached the file before the commit. Every
marker stands at the start of its row's payload.

Some freed index leaves came back as table leaves holding new rows and were spilled, while
the index page linking to them was not: the file's own index tree still reaches a page that
now is a leaf of the Notification table, which the file's table tree does not reach. The
journal is hot; rolled back, Orders 1 to 300. The journal is copied under a fixed nonce, so
every byte is the same on every run with the same SQLite.
"""

import pathlib
import sqlite3
import struct

import fixtures_hotjournal as hj
import fixtures_journalgen as jg
import make_fixtures as mf

FOLDER = 'staleindex'
NONCE = 0x7374616C
OLD = list(range(1, 201))
KEPT = list(range(201, 301))
NEW = list(range(301, 401))
# name -> (page size, page cache in pages): a cache small enough that the new leaves spill
# while the index page that still links to one of them stays unwritten.
CASES = {'stale_4096.db': (4096, 1), 'stale_1024.db': (1024, 30)}

INTERIOR_INDEX, INTERIOR_TABLE, LEAF_INDEX, LEAF_TABLE = 0x02, 0x05, 0x0A, 0x0D


def marker(kind, order):
    return f'VELK-STALE-{kind}-{order:05d}'


def row(order, kind):
    """A toast of about 200 bytes whose payload begins with its marker."""
    t = mf.filetime(2023, 6, 2, 8, 15, 0, 5_050_505) + order * mf.MINUTE
    text = f'{marker(kind, order)} ' + 'the meeting moved to the next room. ' * 3
    payload = text.encode() + mf.toast('Chat', f'reply {order}')
    return mf.notification(order, 7000 + order, jg.HANDLER_IDS[order % 4], 'toast', payload, t,
                           3 * mf.DAY, tag=f'chat-{order:05d}', group='Messages')


def write_stale(out_dir, work, name, page_size, cache):
    db = work / name
    con = jg.new_database(db, 'DELETE', page_size)
    con.execute('BEGIN')
    mf.insert_notifications(con, [row(o, 'OLD') for o in OLD] + [row(o, 'KEPT') for o in KEPT])
    con.execute('COMMIT')
    jg.hj_pad(db)
    con.execute(f'PRAGMA cache_size={cache}')
    con.execute('BEGIN')
    jg.delete(con, OLD)
    mf.insert_notifications(con, [row(o, 'NEW') for o in NEW])
    hj.copy_hot(db, pathlib.Path(f'{db}-journal').read_bytes(), out_dir / name, NONCE,
                page_size)
    con.execute('ROLLBACK')
    con.close()
    check_stale(out_dir / name, page_size, work / 'check')


def tree_pages(data, root, page_size):
    """Page number -> type byte of every page a walk from root reaches, through interior
    pages of either kind."""
    found, todo = {}, [root]
    while todo:
        page = todo.pop()
        if page in found or page == 0 or page * page_size > len(data):
            continue
        mf.expect(len(found) < 10000, f'b-tree loop at page {page}')
        base = (page - 1) * page_size
        hdr = base + (100 if page == 1 else 0)
        found[page] = kind = data[hdr]
        if kind in (INTERIOR_INDEX, INTERIOR_TABLE):
            count = struct.unpack_from('>H', data, hdr + 3)[0]
            todo += [struct.unpack_from('>I', data, base + struct.unpack_from(
                '>H', data, hdr + 12 + 2 * i)[0])[0] for i in range(count)]
            todo.append(struct.unpack_from('>I', data, hdr + 8)[0])
    return found


def schema_roots(db):
    con = sqlite3.connect(f'file:{db}?mode=ro&immutable=1', uri=True)
    roots = dict(con.execute('SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0'))
    con.close()
    return roots


def stale_leaves(db, page_size):
    """The pages the file's own index trees reach that are table leaves no table tree of the
    file reaches."""
    data = db.read_bytes()
    tables, indexes = {}, {}
    for name, root in schema_roots(db).items():
        reached = tree_pages(data, root, page_size)
        (tables if reached[root] in (INTERIOR_TABLE, LEAF_TABLE) else indexes).update(reached)
    return {p for p, kind in indexes.items() if kind == LEAF_TABLE and p not in tables}


def check_stale(db, page_size, scratch):
    main = db.read_bytes()
    journal = pathlib.Path(f'{db}-journal').read_bytes()
    mf.expect(journal[:8] == mf.JOURNAL_MAGIC, f'{db.name}: the journal is not hot')
    con = mf.open_copy([db, pathlib.Path(f'{db}-journal')], scratch)
    orders = [r[0] for r in con.execute('SELECT [Order] FROM Notification ORDER BY [Order]')]
    mf.expect(con.execute('PRAGMA integrity_check').fetchone()[0] == 'ok',
              f'{db.name}: rolled back, the integrity check fails')
    con.close()
    mf.expect(orders == OLD + KEPT, f'{db.name}: rolled back, not the committed rows')
    pages = {o: main.find(marker('NEW', o).encode()) // page_size + 1 for o in NEW
             if marker('NEW', o).encode() in main}
    mf.expect(len(pages) >= len(NEW) // 4, f'{db.name}: {len(pages)} uncommitted rows in the file')
    stale = stale_leaves(db, page_size)
    mf.expect(stale & set(pages.values()),
              f'{db.name}: no new row on a leaf only a stale index reaches ({stale})')


def write_staleindex(out_dir, work):
    (work / 'check').mkdir(exist_ok=True)
    for name, (page_size, cache) in CASES.items():
        write_stale(out_dir, work, name, page_size, cache)


SETS = {FOLDER: write_staleindex}
