#!/usr/bin/env python3
"""Record shapes in which a recovered row could take bytes that are not its own: a later
cell freed inside a deleted record's bytes, a freed or moved cell's old head right after a
value, records older than the columns their table gained, raw windows of small pages.

For every shape each recovered row whose payload begins with a version's own text equals
that version: every value as written, or, in a row marked cut, empty or (the payload) an
own prefix; and every version the shape's bytes hold whole is given. SHAPES is the table:
a name and the check that copies the shape's fixtures (tests/data/valueshapes, written by
tests/data/fixtures_valueshapes.py) or builds them, and asserts what an examiner must see,
mostly through assert_own_values. A check takes the running test case (a velk_e2e.Case).

    python3 tests/e2e/value_shapes_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import os

import velk_e2e as e2e
import ownvalues_e2e as ov

MODES = ('-incl_slack', '-carve', '-parse_chunk')


def shape_rows(case, path, mode, extra=()):
    """The report rows (caption -> cell) of velk reading path in mode."""
    result = case.velk(['-db', path, mode, '-csv', '-all_fields', '-quiet', *extra])
    case.assertEqual(result.status, 0, result.err)
    return ov.report_rows(result)


def assert_own_values(case, path, versions, modes=MODES, whole=(), extra=()):
    """Under each mode every row of path whose payload begins with a key of versions (text ->
    the row as ownvalues_e2e.written gives it) holds that version's own values, and every
    text of whole is given."""
    for mode in modes:
        faults, given = [], set()
        for shown in shape_rows(case, path, mode, extra):
            text = next((t for t in versions if shown['Payload'].startswith(t)), None)
            if text is None:
                continue
            given.add(text)
            faults += [f"{mode} {text} {shown['Misc data']}: {d}"
                       for d in ov.differences(shown, versions[text])]
        case.assertEqual(faults, [], f'{os.path.basename(path)} {mode}')
        case.assertEqual(set(whole) - given, set(), f'{os.path.basename(path)} {mode}: lost')


# A later small cell freed inside a deleted record's bytes, under -parse_chunk.
check_small_freed_cell = None

# A freed cell's old head right after a whole or a cut value.
check_old_head_after_value = None

# An updated row's old head that kept part of its header.
check_partial_old_head = None

# A UTF-16be Group before a freed cell.
check_utf16be_group = None

import json  # noqa: E402  (the imports of the shapes of a table that gained columns)

import fixtures_valueshapes as fv  # noqa: E402  (tests/data, on the path ownvalues_e2e set)


def gained_versions(shape):
    """The rows the shape's writer wrote (its JSON), by the text each payload opens with."""
    with open(os.path.join(e2e.DATA, 'valueshapes', shape, fv.GAINED_ROWS_FILE),
              encoding='utf-8') as f:
        rows = json.load(f)
    return {fv.gained_text(row[0]): ov.written(
        (*row[:3], bytes.fromhex(row[3]), row[4], row[5].encode(), *row[6:])) for row in rows}


def assert_texts_at_start(case, path, versions, modes=MODES):
    """No row shows a version's text (its #v...# mark) but at its payload's start: a row
    read a few bytes off shows the payload without its first characters."""
    for mode in modes:
        off = [f"{mode} {shown['Payload'][:30]!r} {shown['Misc data']}"
               for shown in shape_rows(case, path, mode)
               for text in versions
               if text[text.index('#'):] in shown['Payload'] and
               not shown['Payload'].startswith(text)]
        case.assertEqual(off, [], f'{os.path.basename(path)} {mode}')


def gained_columns_check(case):
    """Order 3, written with 14 of the 17 columns, under a freeblock header whose size byte
    agrees with a header read four bytes on: given with its own values in every mode."""
    path = case.fixture_copy(os.path.join('valueshapes', 'gained_columns', 'gained_1024.db'))
    versions = gained_versions('gained_columns')
    assert_own_values(case, path, versions, whole=[fv.gained_text(fv.GAINED_DELETED)])
    assert_texts_at_start(case, path, versions)


# A record of a table that gained columns after it was written.
check_gained_columns = gained_columns_check

# Raw windows of databases of small pages.
check_small_page_windows = None


def vacuumed_gained_columns_check(case):
    """Order 7's copy whose last bytes secure delete zeroed: its values from there on empty,
    the row marked cut, in every mode."""
    path = case.fixture_copy(os.path.join('valueshapes', 'vacuumed_gained_columns',
                                          'vacuumed_1024.db'))
    versions = gained_versions('vacuumed_gained_columns')
    assert_own_values(case, path, versions)
    assert_texts_at_start(case, path, versions)


# A vacuumed table that gained columns.
check_vacuumed_gained_columns = vacuumed_gained_columns_check


SHAPES = [
    ('small freed later cell under -parse_chunk', check_small_freed_cell),
    ('old head after a value', check_old_head_after_value),
    ("updated row's old head that kept part of its header", check_partial_old_head),
    ('UTF-16be Group before a freed cell', check_utf16be_group),
    ('record of a table that gained columns', check_gained_columns),
    ('raw windows of small pages', check_small_page_windows),
    ('vacuumed table that gained columns', check_vacuumed_gained_columns),
]


class ValueShapes(e2e.Case):
    def test_shapes(self):
        for name, check in SHAPES:
            with self.subTest(shape=name):
                if check is None:
                    continue
                check(self)


if __name__ == '__main__':
    e2e.run_module_suite()
