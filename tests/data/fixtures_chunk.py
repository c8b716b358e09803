"""Fixture set `chunk`: bare notification records, as they lie in a chunk that holds no page
headers (a stream of cells cut out of pages, or out of memory), to read at any lead.

    python3 tests/data/make_fixtures.py chunk

- bare1500.bin: 30 notification cells of exactly 1500 bytes each (payload-size and rowid
  varints, then the record), Orders 1 to 30, back to back. Put behind a lead, many of them
  lie across a 4096-byte step, some of them far past it.
- bare6000.bin: 8 notification cells of exactly 6000 bytes each, Orders 101 to 108: every
  one is longer than a step and lies across one or two.

Each is cut out of one table leaf page of a database with 65536-byte pages, where a record
of that length stays on its page. Comes out byte for byte the same on every run.
"""

import struct

import make_fixtures as mf

T0 = mf.filetime(2024, 7, 1, 9, 0, 0, 1_234_567)
HANDLERS = [(2, 'Contoso.Bare_8wekyb3d8bbwe!App', None, 'app:immersive', None,
             '2024-07-01 08:00:00')]
BIG_PAGE = 65536
SETS_OF_CELLS = [('bare1500.bin', 1, 30, 1500), ('bare6000.bin', 101, 8, 6000)]


def bare_row(order, filler):
    words = f'Bare {order} ' + 'w' * filler
    return mf.notification(order, 700 + order, 2, 'toast', mf.toast(f'Bare {order}<', words),
                           T0 + order * mf.SECOND, mf.DAY)


def leaf_cells(data, root):
    """The cells of the Notification table's root page (its only leaf: the table fits on
    it), in cell pointer order, each up to the next cell's start."""
    page = data[(root - 1) * BIG_PAGE:root * BIG_PAGE]
    mf.expect(page[0] == 0x0D, 'chunk: the Notification table is not one leaf page')
    count = struct.unpack_from('>H', page, 3)[0]
    starts = [struct.unpack_from('>H', page, 8 + 2 * i)[0] for i in range(count)]
    ends = sorted(starts) + [BIG_PAGE]
    following = {start: ends[i + 1] for i, start in enumerate(sorted(starts))}
    return [page[start:following[start]] for start in starts]


def build_cells(work, name, first, count, size):
    fillers = [size] * count
    for attempt in range(3):
        db = work / f'{name}.{attempt}.db'
        con = mf.create_database(db, 'DELETE', BIG_PAGE)
        con.execute('BEGIN')
        mf.insert_handlers(con, HANDLERS)
        mf.insert_notifications(con, [bare_row(first + i, fillers[i]) for i in range(count)])
        con.execute('COMMIT')
        con.close()
        cells = leaf_cells(db.read_bytes(), mf.root_page(db, 'Notification'))
        mf.expect(len(cells) == count, f'chunk: {len(cells)} cells')
        # The cells were written from the page's end down, back to back.
        lengths = [len(cell) for cell in cells]
        if lengths == [size] * count:
            return b''.join(cells)
        fillers = [f + size - n for f, n in zip(fillers, lengths)]
    mf.fail(f'chunk: cells of {lengths} bytes, not {size}')
    return b''


def write_chunk(out_dir, work):
    for name, first, count, size in SETS_OF_CELLS:
        cells = build_cells(work, name, first, count, size)
        mf.check_in_bytes(cells, 'chunk', [f'Bare {first}<', f'Bare {first + count - 1}<'])
        (out_dir / name).write_bytes(cells)


SETS = {'chunk': write_chunk}
