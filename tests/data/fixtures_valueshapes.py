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
write_small_freed_cell = None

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
write_small_page_windows = None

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
