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

import json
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
def shape_versions(folder):
    """For each file of a shape folder: its versions (the payload's text up to its first blank
    -> the row as ownvalues_e2e.written gives it) from the folder's rows.json, each row [Order,
    Id, HandlerId, Type, Payload, Tag, Group, ExpiryTime, ArrivalTime, PayloadType] (the
    payload's bytes as Latin-1 text); only rows whose payload is a text of its own ('<' first)
    are versions."""
    with open(os.path.join(e2e.DATA, folder, 'rows.json'), encoding='utf-8') as f:
        files = json.load(f)
    versions = {}
    for name, rows in files.items():
        written = [(o, nid, handler, None, kind, payload.encode('latin-1'), tag, group, expiry,
                    arrival, None, payload_type)
                   for o, nid, handler, kind, payload, tag, group, expiry, arrival, payload_type
                   in rows]
        versions[name] = {row[5].split(b' ')[0].decode(): ov.written(row) for row in written
                          if row[5].startswith(b'<')}
    return versions


def check_small_freed_cell(case):
    """A deleted toast in a 1024-byte page's gap whose payload a later raw row's cell took
    from inside, that row freed too: every mode ends the toast at the freed cell's header
    (its Tag, Group, times and PayloadType empty, the row marked cut), also -parse_chunk of
    the whole file, which reads the pages four at a time."""
    folder = os.path.join('valueshapes', 'small_freed_cell')
    for name, versions in shape_versions(folder).items():
        with case.subTest(db=name):
            path = case.fixture_copy(os.path.join(folder, name))
            assert_own_values(case, path, versions, whole=versions)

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
def check_small_page_windows(case):
    """4096-byte windows cut at page bounds of a database of 1024-byte pages, each read alone
    under -parse_chunk: a record whose payload spilled onto an overflow page keeps its values
    within its local part (the pages around it not taken for pages of 2048 bytes, nor its
    local part read on into the next page's text where no run of pages is found), and every
    row whose text a window holds is given."""
    folder = os.path.join('valueshapes', 'small_page_windows')
    for name, versions in shape_versions(folder).items():
        with case.subTest(chunk=name):
            path = case.fixture_copy(os.path.join(folder, name))
            with open(path, 'rb') as f:
                window = f.read()
            held = [text for text in versions if text.encode() in window]
            assert_own_values(case, path, versions, modes=('-parse_chunk',), whole=held)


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


def check_inner_head(case):
    """A later cell's head (payload length, rowid of 1 to 9 bytes, a record header that fits)
    inside a deleted record's PayloadType or Tag, after its first character, in each text
    encoding: the value keeps that character alone and the row is marked cut, in every mode;
    never the head's bytes read as text."""
    folder = os.path.join('valueshapes', 'inner_head')
    with open(os.path.join(e2e.DATA, folder, 'rows.json'), encoding='utf-8') as f:
        files = json.load(f)
    for name, rows in files.items():
        with case.subTest(db=name):
            versions = {payload[:9]: ov.written((o, nid, handler, None, kind,
                                                 payload.encode('latin-1'), tag, group, expiry,
                                                 arrival, None, payload_type))
                        for o, nid, handler, kind, payload, tag, group, expiry, arrival,
                        payload_type in rows}
            placed = [row[4][:9] for row in rows if row[0] > 900]
            path = case.fixture_copy(os.path.join(folder, name))
            assert_own_text_prefixes(case, path, versions, whole=placed)


SHAPES = [
    ('small freed later cell under -parse_chunk', check_small_freed_cell),
    ('old head after a value', check_old_head_after_value),
    ("updated row's old head that kept part of its header", check_partial_old_head),
    ('UTF-16be Group before a freed cell', check_utf16be_group),
    ('record of a table that gained columns', check_gained_columns),
    ('raw windows of small pages', check_small_page_windows),
    ('vacuumed table that gained columns', check_vacuumed_gained_columns),
    ("later cell's head inside a text value", check_inner_head),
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
