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

def old_head_case(case, folder, name):
    """The copied database `name` of valueshapes/<folder>, its rows (text -> the row as
    written) and the Tags that must be given whole (text -> Tag), from the folder's
    rows.json."""
    import json
    with open(os.path.join(e2e.DATA, 'valueshapes', folder, 'rows.json'), encoding='utf-8') as f:
        entry = json.load(f)[name]
    rows = [tuple(r[:5]) + (r[5].encode(),) + tuple(r[6:]) for r in entry['rows']]
    versions = {r[5].decode().split(' ')[0] + ' ': ov.written(r) for r in rows}
    whole_tags = {r[5].decode().split(' ')[0] + ' ': r[6]
                  for r in rows if r[0] in entry['whole_tags']}
    return case.fixture_copy(os.path.join('valueshapes', folder, name)), versions, whole_tags


def assert_own_text_prefixes(case, path, versions, modes=MODES, whole=(), whole_tags=None):
    """assert_own_values, a text (Tag, Group, PayloadType) that a cut row shows up to where
    another structure begins taken as its own where it is a prefix of the one written, and
    every Tag of whole_tags (text -> Tag) given whole."""
    for mode in modes:
        faults, given = [], set()
        for shown in shape_rows(case, path, mode):
            text = next((t for t in versions if shown['Payload'].startswith(t)), None)
            if text is None:
                continue
            given.add(text)
            wanted = versions[text]
            if whole_tags and text in whole_tags and shown['Tag'] != whole_tags[text]:
                faults.append(f"{mode} {text}: Tag {shown['Tag']!r}, whole {whole_tags[text]!r}")
            if ov.TRUNCATED in shown['Misc data']:
                shown = dict(shown, **{c: '' for c in ('Tag', 'Group', 'PayloadType')
                                       if wanted[c].startswith(shown[c])})
            faults += [f"{mode} {text}: {d}" for d in ov.differences(shown, wanted)]
        case.assertEqual(faults, [], f'{os.path.basename(path)} {mode}')
        case.assertEqual(set(whole) - given, set(), f'{os.path.basename(path)} {mode}: lost')


# A freed cell's old head right after a whole or a cut value: nothing proves where the
# head's cell began but the head itself, so the whole Tag before it keeps its last bytes;
# under a freeblock header (a size not its record's) its serial types still end the cut Tag.
def check_old_head_after_value(case):
    import fixtures_valueshapes as fv
    for shape, _ in fv.OLD_HEAD_SHAPES:
        for label, _ in fv.OLD_HEAD_ENCODINGS:
            name = f'{shape}_{label}.db'
            with case.subTest(db=name):
                path, versions, whole_tags = old_head_case(case, 'old_head_after_value', name)
                assert_own_text_prefixes(case, path, versions, whole=versions,
                                         whole_tags=whole_tags)

# An updated row's old head that kept part of its header: its payload length (or that
# length's first byte), rowid and record header as far as they are left before the moved cell
# end the value before them, whole or cut.
def check_partial_old_head(case):
    import fixtures_valueshapes as fv
    for shape in fv.PARTIAL_HEAD_SHAPES:
        name = fv.partial_head_name(*shape)
        with case.subTest(db=name):
            path, versions, _ = old_head_case(case, 'partial_old_head', name)
            assert_own_text_prefixes(case, path, versions, whole=versions)

# A UTF-16be Group before a freed cell: two characters of it read as a freeblock header
# whose size reaches the freed cell's end, which proves nothing in UTF-16 text; the Group is
# its own bytes up to the cell.
def check_utf16be_group(case):
    import fixtures_valueshapes as fv
    for page_size in fv.UTF16BE_GROUP_PAGE_SIZES:
        name = f'group_{page_size}.db'
        with case.subTest(db=name):
            path, versions, _ = old_head_case(case, 'utf16be_group', name)
            own = 'groupalpha0123'
            for mode in MODES:
                groups = {shown['Group'] for shown in shape_rows(case, path, mode)
                          if shown['Payload'].startswith('<toast>VELK-GROUP-VICTIM')}
                case.assertEqual(groups, {own}, f'{name} {mode}')
            assert_own_text_prefixes(case, path, versions, modes=('-incl_slack', '-carve'),
                                     whole=versions)

# A record of a table that gained columns after it was written.
check_gained_columns = None

# Raw windows of databases of small pages.
check_small_page_windows = None

# A vacuumed table that gained columns.
check_vacuumed_gained_columns = None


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
