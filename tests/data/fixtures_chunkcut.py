"""Fixture set `chunkcut`: chunks of raw pages to read at any alignment.

    python3 tests/data/make_fixtures.py chunkcut

- pages.bin: four packed leaf pages of the Notification table (4096 bytes each, 60 toasts,
  Orders 1 to 60), cut out of a database in rollback-journal mode (DELETE) with the
  platform's schema. The tests put zero bytes in front of it, as a chunk cut from an image
  at a sector boundary has them, and expect the same 60 records whatever the lead.
- pages512.bin, pages1024.bin: the first sixteen leaf pages of the Notification table of a
  database with 512- and 1024-byte pages, written in WAL mode and checkpointed (toasts of
  varied length, "Small N", one to two records a 512-byte page, three to five a 1024-byte
  one). The tests cut them into two runs of pages at various offsets from a 4096-byte step.
- interior8192.bin: the Notification root and its first leaf (two 8192-byte pages, longer
  than the 4096 bytes a chunk is read by) of a database in rollback-journal mode. The root
  was the table's only leaf until the table grew, and keeps the old leaf's cells below the
  divider cells written from its end down: the divider cells took the last bytes of the
  Tag of Order 1 (INTERIOR_TAG_ORDER), its Group and the values after. A record read there
  must end where the divider cells begin.

Comes out byte for byte the same on every run.
"""

import struct

import make_fixtures as mf

T0 = mf.filetime(2024, 6, 1, 10, 0, 0, 7_654_321)
HANDLERS = [(2, 'Contoso.Chunk_8wekyb3d8bbwe!App', None, 'app:immersive', None,
             '2024-06-01 09:00:00')]
PAGES = 4
ROWS_PER_PAGE = 15
# The pages of each small-page chunk, and the rows written to fill more than that many.
SMALL_PAGE_SIZES = [512, 1024]
SMALL_PAGES = 16
SMALL_ROWS = 100
INTERIOR_PAGE_SIZE = 8192
# The rows written one at a time until the root's divider cells reach into the Tag of the
# first row's record, still whole in the root below them.
INTERIOR_ROWS = 41
INTERIOR_TAG_ORDER = 1


def toast_rows(count, first_id, title, words_of, extra=lambda order: {}):
    """Rows 1 to count: Id first_id + Order, a toast titled "<title> <Order>" over the words
    words_of(Order) gives, one second apart."""
    return [mf.notification(order, first_id + order, 2, 'toast',
                            mf.toast(f'{title} {order}', words_of(order)),
                            T0 + order * mf.SECOND, mf.DAY, **extra(order))
            for order in range(1, count + 1)]


def chunk_rows(count):
    # About 250 bytes a record: fifteen fill a page, and a page boundary falls inside a
    # record for most leads.
    return toast_rows(count, 500, 'Chunk',
                      lambda order: ' '.join(f'c{order:02d}w{i:02d}' for i in range(10)))


def small_page_rows(count):
    # Cells of 208 to 288 bytes: their ends fall at many offsets in a small page.
    return toast_rows(count, 900, 'Small', lambda order: ' '.join(
        f's{order:03d}w{i:02d}' for i in range(2 + order * 7 % 11)))


def interior_tag(order):
    return f'VELK-INTERIOR-TAG-{order:04d}'


def interior_rows(count):
    # About 1700 bytes a record: five fill a leaf, so the root has a divider cell for every
    # fifth row.
    return toast_rows(count, 700, 'Interior',
                      lambda order: ' '.join(f'i{order:03d}w{i:02d}' for i in range(150)),
                      lambda order: {'tag': interior_tag(order), 'group': f'Group-{order:04d}'})


def build_interior(db_path):
    con = mf.create_database(db_path, 'DELETE', INTERIOR_PAGE_SIZE)
    mf.insert_handlers(con, HANDLERS)
    # One transaction a row, as the platform writes them: each split of a leaf adds one
    # divider cell to the root.
    for row in interior_rows(INTERIOR_ROWS):
        con.execute('BEGIN')
        mf.insert_notifications(con, [row])
        con.execute('COMMIT')
    con.close()
    data = db_path.read_bytes()
    root = mf.root_page(db_path, 'Notification')

    def page(number):
        return data[(number - 1) * INTERIOR_PAGE_SIZE:number * INTERIOR_PAGE_SIZE]

    root_page = page(root)
    mf.expect(root_page[0] == 0x05, 'chunkcut: the Notification root is no interior page')
    first_leaf = struct.unpack_from('>I', root_page, struct.unpack_from('>H', root_page, 12)[0])[0]
    content = struct.unpack_from('>H', root_page, 5)[0]
    tag = interior_tag(INTERIOR_TAG_ORDER).encode()
    # The first bytes of the Tag lie below the divider cells, its last ones under them.
    kept = root_page.rfind(tag[:8])
    mf.expect(0 < kept < content < kept + len(tag),
              f'chunkcut: divider cells from {content}, the Tag at {kept}')
    pages = root_page + page(first_leaf)
    mf.expect(pages[INTERIOR_PAGE_SIZE] == 0x0D, 'chunkcut: the first child is no leaf')
    return pages


def build_pages(db_path):
    con = mf.create_database(db_path, 'DELETE')
    con.execute('BEGIN')
    mf.insert_handlers(con, HANDLERS)
    mf.insert_notifications(con, chunk_rows(PAGES * ROWS_PER_PAGE + 20))
    con.execute('COMMIT')
    con.close()
    data = db_path.read_bytes()
    leaves = mf.table_leaves(data, mf.root_page(db_path, 'Notification'))[:PAGES]
    pages = b''.join(mf.page_slice(data, page)[1] for page in leaves)
    counts = [struct.unpack_from('>H', pages, i * mf.PAGE_SIZE + 3)[0] for i in range(PAGES)]
    mf.expect(counts == [ROWS_PER_PAGE] * PAGES, f'chunkcut: cells per page {counts}')
    mf.check_in_bytes(pages, 'chunkcut', ['Chunk 1<', 'Chunk 60<'])
    return pages


def leaves_of(data, root, page_size):
    """The table's leaf pages, left to right, in a database of page_size-byte pages (the
    table is two levels deep: an interior root over its leaves)."""
    def page(number):
        return data[(number - 1) * page_size:number * page_size]

    root_page = page(root)
    mf.expect(root_page[0] == 0x05, 'chunkcut: the Notification root is no interior page')
    count = struct.unpack_from('>H', root_page, 3)[0]
    children = [struct.unpack_from('>I', root_page,
                                   struct.unpack_from('>H', root_page, 12 + 2 * i)[0])[0]
                for i in range(count)]
    children.append(struct.unpack_from('>I', root_page, 8)[0])
    leaves = [page(number) for number in children]
    mf.expect(all(leaf[0] == 0x0D for leaf in leaves), 'chunkcut: a child is no leaf')
    return leaves


def build_small_pages(db_path, page_size):
    # WAL, as the platform writes: the rows go to the log first and reach the file at the
    # checkpoint.
    con = mf.create_database(db_path, 'WAL', page_size)
    con.execute('BEGIN')
    mf.insert_handlers(con, HANDLERS)
    mf.insert_notifications(con, small_page_rows(SMALL_ROWS))
    con.execute('COMMIT')
    busy, _, _ = con.execute('PRAGMA wal_checkpoint(TRUNCATE)').fetchone()
    mf.expect(busy == 0, 'chunkcut: the checkpoint was blocked')
    con.close()
    leaves = leaves_of(db_path.read_bytes(), mf.root_page(db_path, 'Notification'), page_size)
    mf.expect(len(leaves) > SMALL_PAGES, f'chunkcut: {len(leaves)} leaves of {page_size}')
    pages = b''.join(leaves[:SMALL_PAGES])
    counts = [struct.unpack_from('>H', pages, i * page_size + 3)[0] for i in range(SMALL_PAGES)]
    mf.expect(min(counts) >= 1, f'chunkcut: cells per {page_size}-byte page {counts}')
    mf.check_in_bytes(pages, 'chunkcut', ['Small 1<'])
    return pages


def write_chunkcut(out_dir, work):
    (out_dir / 'pages.bin').write_bytes(build_pages(work / 'chunkcut.db'))
    for page_size in SMALL_PAGE_SIZES:
        pages = build_small_pages(work / f'chunkcut{page_size}.db', page_size)
        (out_dir / f'pages{page_size}.bin').write_bytes(pages)
    (out_dir / 'interior8192.bin').write_bytes(build_interior(work / 'chunkcut8192.db'))


SETS = {'chunkcut': write_chunkcut}
