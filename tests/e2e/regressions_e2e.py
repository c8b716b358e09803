#!/usr/bin/env python3
"""One case for each shape in which a build read a row right and a later build lost it or
read it wrong, each on a small fixture of tests/data/regressions (written by
tests/data/fixtures_regressions.py) or one the case builds itself.

    python3 tests/e2e/regressions_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

CASES is the table: a name, and the check that runs velk on the case's input and asserts what
an examiner must see. A check takes the running test case (a velk_e2e.Case) as its argument.
"""

import csv
import os
import resource
import struct
import subprocess

import velk_e2e as e2e


# Item 1: a stale freeblock header whose size reaches over the moved cell still ends the
# record before it.
ITEM_MODES = ('-incl_slack', '-carve', '-parse_chunk')


def item_rows(case, relative, marker, mode):
    """The report rows (caption -> cell) whose payload begins with marker."""
    import csv
    db = case.fixture_copy(relative)
    result = case.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator', ',', '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    header, *rows = csv.reader(result.report())
    cells = [dict(zip((c.strip() for c in header), row)) for row in rows]
    return [row for row in cells if row.get('Payload', '').startswith(marker)]


def check_item1(case):
    # The victim's payload lost its last two bytes to the old cell's freeblock header, and
    # every column after it lies past that header.
    payload = '<toast>VELK-REG1-VICTIM ' + 'v' * 150 + '</toas'
    for name in ('moved_5_utf16le_2048.db', 'moved_10_utf8_4096.db'):
        for mode in ITEM_MODES:
            with case.subTest(fixture=name, mode=mode):
                rows = item_rows(case, f'regressions/item1/{name}', '<toast>VELK-REG1-', mode)
                case.assertEqual(len(rows), 1, rows)
                row = rows[0]
                case.assertEqual(row['Payload'], payload)
                case.assertEqual((row['Id'], row['Type']), ('300003', 'toast'))
                for caption in ('Tag', 'Group', 'Notification ExpiryTime',
                                'Notification ArrivalTime', 'PayloadType'):
                    case.assertEqual(row[caption].strip(), '', caption)
                case.assertIn('"truncated":"true"', row['Misc data'])


# Item 2: a value's own last byte is kept where it equals the next cell's payload length + 1.
def check_item2(case):
    payload = ("<toast>VELK-REG2-VICTIM <visual><binding template='ToastGeneric'><text>"
               + 'w' * 90 + '</text></binding></')
    for mode in ITEM_MODES:
        with case.subTest(mode=mode):
            rows = item_rows(case, 'regressions/item2/lone_utf8_4096.db', '<toast>VELK-REG2-',
                             mode)
            case.assertEqual([row['Payload'] for row in rows], [payload])
            case.assertIn('"truncated":"true"', rows[0]['Misc data'])


# Item 3: beside any log, every row the file with its hot journal gives is given.
ITEM3 = 'regressions/item3/wpndatabase.db'


def check_item3(case):
    """A log of the database's WAL period (settings changes, two commits) beside the hot
    journal of its rollback period: the library rolls the journal back, then reads the log
    over it. Every row the file with its journal alone gives under -incl_slack and -carve is
    given beside the log too, under the same label and at the same place: the interrupted
    transaction's rows on the leaves it took from the freelist, which no journal image and
    no frame holds, among them. The default report's rows are the library's."""
    import live_rows_e2e as lr
    alone = case.fixture_copy(ITEM3, 'alone/wpndatabase.db', companions=('-journal',))
    beside = case.fixture_copy(ITEM3, 'log/wpndatabase.db')

    def rows(db, options):
        result = case.velk(['-db', db, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                            '-quiet'] + options)
        case.assertEqual(result.status, 0, result.err)
        return {(row.label, row.key, row.place) for row in lr.velk_rows(result)}

    for mode in ('-incl_slack', '-carve'):
        with case.subTest(mode=mode):
            given = rows(alone, [mode])
            transaction = [row for row in given
                           if row[0] == 'main db page to be overwritten from journal']
            case.assertGreaterEqual(len(transaction), 30)
            lost = sorted(given - rows(beside, [mode]))
            if lost:
                case.fail(f'{len(lost)} rows lost beside the log: ' +
                          ', '.join(f'{label} Order {key[0]} {place}'
                                    for label, key, place in lost))
    result = case.velk(['-db', beside, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                        '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    found = lr.differences(lr.library_rows(beside, case.path('library')), lr.velk_rows(result))
    case.assertFalse(found, lr.summary(found))


# Item 4: a damaged page-size field beside a hot journal keeps the handler joins.
def report_fields(result):
    """The report's data rows (-csv -all_fields) as dicts by column caption."""
    rows = list(csv.reader(result.report()))
    return [dict(zip(rows[0], row)) for row in rows[1:] if len(row) == len(rows[0])]


def damaged_copy(case, relative, folder, edits):
    """A copy of a committed fixture (with its companions) in folder, its main file's bytes
    edited: {offset: bytes}."""
    db = case.fixture_copy(relative, f'{folder}/{os.path.basename(relative)}')
    with open(db, 'r+b') as f:
        for offset, data in edits.items():
            f.seek(offset)
            f.write(data)
    return db


# Bytes of page 1 of reals/reals_wal.db changed (schema texts and cell bytes): the library
# reads no table. In the first, the NotificationHandler table's schema row is damaged, and
# the handlers come from the carve alone; in the second, Notification's CREATE text, so that
# its layout is unknown and the log's stale rows are read in the layouts velk knows.
REALS_WAL_FLIPS = {684: b'\x05', 1572: b'\x29', 1810: b'\xf0', 2512: b'\x04', 2933: b'\x60',
                   3106: b'\xf0', 3641: b'\x56', 3727: b'\x8b'}
REALS_WAL_CREATE_FLIPS = {328: b'\x1e', 614: b'\x8c', 662: b'\x27', 2029: b'\x51',
                          2241: b'\xc0', 2589: b'\xe4', 3413: b'\xf5', 3949: b'\x97'}


def check_item4(case):
    # (input, fixture, bytes changed, the label whose rows must all join; None: every row, as
    # every row of the undamaged file joins)
    inputs = [(f'page size {size}', 'hotjournal/wpndatabase.db',
               {16: struct.pack('>H', size)}, None) for size in (512, 1024, 2048)]
    inputs.append(('reals_wal handler schema', 'reals/reals_wal.db', REALS_WAL_FLIPS, None))
    inputs.append(('reals_wal notification schema', 'reals/reals_wal.db', REALS_WAL_CREATE_FLIPS,
                   'main db page to be overwritten from wal'))
    for name, relative, edits, label in inputs:
        db = damaged_copy(case, relative, f'item4/{name.replace(" ", "_")}', edits)
        for mode in ('-incl_slack', '-carve'):
            if label is not None and mode == '-carve':
                continue  # under -carve the walk reads those pages, as it always did
            with case.subTest(item=4, input=name, mode=mode):
                result = case.velk(['-db', db, '-csv', '-quiet', '-all_fields', mode])
                case.assertEqual(result.status, 0, result.err)
                rows = [row for row in report_fields(result)
                        if label is None or f'"src":"{label}"' in row['Misc data']]
                case.assertTrue(rows, result.err)
                unjoined = [row['Id'] for row in rows if not row['Handler PrimaryId']]
                case.assertEqual(unjoined, [], f'{len(unjoined)} of {len(rows)} rows unjoined')


# Item 5: -carve gives the rows its own -incl_slack gives as the library's.
def check_item5(case):
    for size in (8192, 32768):
        db = damaged_copy(case, 'walopen/walopen.db', f'item5/{size}',
                          {16: struct.pack('>H', size)})
        with case.subTest(item=5, page_size=size):
            found = {}
            for mode in ('-incl_slack', '-carve'):
                result = case.velk(['-db', db, '-csv', '-quiet', '-all_fields', mode])
                case.assertEqual(result.status, 0, result.err)
                found[mode] = report_fields(result)
            library = {(row['Id'], row['Payload']) for row in found['-incl_slack']
                       if '"src":"sqlite lib"' in row['Misc data']}
            case.assertEqual(len(library), 60)
            carved = {(row['Id'], row['Payload']) for row in found['-carve']}
            case.assertEqual(sorted(i for i, _ in library - carved), [])


# Item 6: another database's journal decides labels, never whether a main file row appears.
# ownvalues/hot_2048 (2048-byte pages, its own hot journal) beside the hot journals of other
# databases (4096- and 8192-byte pages, played over the file's pages they cover): the deleted
# row at 0x102d5 (Id 3039, on a page no tree or freelist of the file names) is still given,
# under the interrupted transaction's label, in -incl_slack and -carve; and where the library
# cannot read the database the rollback leaves, no row whose page the file's own journal gives
# to its interrupted transaction is live (the walk of that database reads such rows from the
# file as it stands, which proves nothing then). Nor is a row of no proven value live.
ITEM6_DB = 'ownvalues/hot_2048/wpndatabase.db'
# Journal -> whether the library reads the database its rollback leaves. The one of 8192-byte
# pages saves a page past the file's end: the library reads the file as it stands, and its
# rows, the interrupted transaction's included, are live in every mode.
ITEM6_JOURNALS = {'hotjournal/wpndatabase.db-journal': False,
                  'journal/wpndatabase.db-journal': False,
                  'rollback/large_pages/wpndatabase.db-journal': True}
ITEM6_ROW = ('db@0x102d5', '3039')
ITEM6_TRANSACTION = 'main db page to be overwritten from journal'
ITEM6_LIVE = {'sqlite lib', 'carve main', 'carve main from wal data', 'wal file valid page',
              'journal file valid page'}


def item6_rows(case, db, mode):
    import live_rows_e2e as lr  # here, so the other slots' imports stay as they are
    result = case.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator', lr.SEPARATOR,
                        '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    return lr.velk_rows(result)


def check_item6(case):
    own = case.fixture_copy(ITEM6_DB, 'own/wpndatabase.db')
    # The places of the file that its own journal gives to the interrupted transaction.
    written = {row.place for row in item6_rows(case, own, '-carve')
               if row.label == ITEM6_TRANSACTION}
    case.assertIn(ITEM6_ROW[0], written)
    for n, (journal, library_reads) in enumerate(ITEM6_JOURNALS.items()):
        db = case.fixture_copy(ITEM6_DB, f'other{n}/wpndatabase.db', companions=())
        e2e.copy_writable(f'{e2e.DATA}/{journal}', db + '-journal')
        for mode in ('-incl_slack', '-carve'):
            with case.subTest(journal=journal, mode=mode):
                rows = item6_rows(case, db, mode)
                kept = [row.label for row in rows
                        if row.place == ITEM6_ROW[0] and row.key[1] == ITEM6_ROW[1]]
                case.assertEqual(kept, [ITEM6_TRANSACTION])
                live = [f'{row.label} {row.place}' for row in rows
                        if row.label in ITEM6_LIVE and row.place in written]
                if not library_reads:
                    case.assertEqual(live, [])
                unproven = [row.place for row in rows if row.label in ITEM6_LIVE and
                            row.key[:2] == ('0', '0') and not any(row.key[2:])]
                case.assertEqual(unproven, [])


# Item 7: memory follows the files' sizes, never a field's value.
# A hot journal of 4096-byte pages beside which a log or the journal itself names a page far
# past the files: each run must fit in a few MiB, and is checked under an address-space limit
# far below what a view sized by that number takes (a bit for each of its 2^32 pages alone is
# 512 MiB), and by its peak resident size, which a sanitizer build is checked by alone.
ITEM7_HOT = 'rollback/segments/wpndatabase.db'
ITEM7_PAGE_SIZE = 4096
ITEM7_FAR_PAGE = 0xFFFFFFF0
ITEM7_LIMIT_KIB = 256 * 1024
ITEM7_PEAK_KIB = 128 * 1024


def item7_log(page_1, commit_pages):
    """A log of two frames SQLite validates (big-endian checksums, the header's salts): page 1,
    then a commit frame of page ITEM7_FAR_PAGE holding the same bytes."""
    def checksum(data, s1, s2):
        for at in range(0, len(data), 8):
            x0, x1 = struct.unpack_from('>II', data, at)
            s1 = (s1 + x0 + s2) & 0xFFFFFFFF
            s2 = (s2 + x1 + s1) & 0xFFFFFFFF
        return s1, s2
    salts = (0x5EED0007, 0x5EED0070)
    head = struct.pack('>IIIIII', 0x377F0683, 3007000, ITEM7_PAGE_SIZE, 0, *salts)
    s1, s2 = checksum(head, 0, 0)
    log = head + struct.pack('>II', s1, s2)
    for number, commit in ((1, 0), (ITEM7_FAR_PAGE, commit_pages)):
        frame = struct.pack('>II', number, commit)
        s1, s2 = checksum(frame + page_1, s1, s2)
        log += frame + struct.pack('>II', *salts) + struct.pack('>II', s1, s2) + page_1
    return log


def item7_journal(page_1):
    """A hot journal of one record, the file's page 1 with its page count ITEM7_FAR_PAGE, under
    a header that states 2^32 - 1 pages."""
    image = bytearray(page_1)
    struct.pack_into('>I', image, 28, ITEM7_FAR_PAGE)
    nonce = 0x6A6F7572
    total, at = nonce, len(image) - 200
    while at > 0:
        total += image[at]
        at -= 200
    head = bytes.fromhex('d9d505f920a163d7') + struct.pack('>IIIII', 1, nonce, 0xFFFFFFFF, 512,
                                                            ITEM7_PAGE_SIZE)
    return (head.ljust(512, b'\0') + struct.pack('>I', 1) + bytes(image)
            + struct.pack('>I', total & 0xFFFFFFFF))


def item7_run(case, args, limited):
    """velk's status, stderr and peak resident size (KiB), under ITEM7_LIMIT_KIB when
    limited."""
    def limit():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if limited:
            resource.setrlimit(resource.RLIMIT_AS, (ITEM7_LIMIT_KIB * 1024,) * 2)

    child = subprocess.Popen([os.path.abspath(e2e.VELK)] + args, cwd=case.tmp,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=limit)
    err = child.stderr.read().decode('utf-8', 'surrogateescape')
    child.stderr.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, err, usage.ru_maxrss


def check_item7(case):
    with open(os.path.join(e2e.DATA, ITEM7_HOT), 'rb') as f:
        main = f.read()
    page_1 = main[:ITEM7_PAGE_SIZE]
    with open(e2e.VELK, 'rb') as f:
        sanitized = b'__asan_init' in f.read()
    shapes = {'far frame beside the journal': ('-wal', item7_log(page_1, len(main) // 4096)),
              'far page count of the restored page 1': ('-journal', item7_journal(page_1))}
    for shape, (suffix, companion) in shapes.items():
        for n, mode in enumerate(([], ['-incl_slack'], ['-carve'])):
            with case.subTest(shape=shape, mode=mode):
                db = case.fixture_copy(ITEM7_HOT, f'{n}{suffix}/wpndatabase.db')
                with open(db + suffix, 'wb') as f:
                    f.write(companion)
                status, err, peak = item7_run(case, ['-db', db, '-quiet'] + mode,
                                              not sanitized)
                case.assertEqual(status, 0, err[-600:])
                case.assertNotIn('out of memory', err)
                case.assertLess(peak, ITEM7_PEAK_KIB, f'peak resident size {peak} KiB')


# Item 8: the -diags counts mean what the README says.
# "records found" counts the rows database processing reads as live, "slack recs found" the
# rows recovered besides: under -incl_slack beside a log, the file's stale rows that its own
# walk reads are recovered ones, as they were when the slack carve alone found them. (file,
# options, the counts; None: the line is absent.) The sample's are the README's; altered's
# stale rows are all the walk's, which left the carve nothing.
ITEM8_COUNTS = [
    ('sample/wpndatabase.db', [], 11, None),
    ('sample/wpndatabase.db', ['-incl_slack'], 11, 44),
    ('sample/wpndatabase.db', ['-carve'], 21, 34),
    ('livecarve/altered/wpndatabase.db', ['-incl_slack'], 9, 6),
]


def check_item8(case):
    for n, (relative, options, found, slack) in enumerate(ITEM8_COUNTS):
        with case.subTest(fixture=relative, options=options):
            db = case.fixture_copy(relative, f'item8_{n}/wpndatabase.db')
            diags = case.path(f'item8_{n}', 'diags.txt')
            result = case.velk(['-db', db, '-quiet', '-diags', diags] + options)
            case.assertEqual(result.status, 0, result.err)
            with open(diags, encoding='utf-8') as f:
                items = [line for line in f.read().split('\n')
                         if line.startswith('->') and line.endswith('found')]
            expected = [f'->{found} records found']
            if slack is not None:
                expected.append(f'->{slack} slack recs found')
            case.assertEqual(items, expected)


# Item 9: a failed run never removes a name it did not make.
# A run that fails before any report line (-db of a missing file) removes its results file
# only where it made it: a symbolic link to an earlier report, and a file that was there, keep
# their names, and the earlier report every byte.
def check_item9(case):
    folder = case.path('item9')
    os.makedirs(folder)
    earlier = os.path.join(folder, 'earlier.csv')
    for name, prepare, kept in [('link.csv', 'link', True), ('there.csv', 'file', True),
                                ('new.csv', None, False)]:
        with case.subTest(out=name):
            path = os.path.join(folder, name)
            with open(earlier, 'w', encoding='utf-8') as f:
                f.write('an earlier report\n')
            if prepare == 'link':
                os.symlink('earlier.csv', path)
            elif prepare == 'file':
                with open(path, 'w', encoding='utf-8') as f:
                    f.write('an earlier report\n')
            result = case.velk(['-db', 'nosuch.db', '-quiet', '-out', name], cwd=folder)
            case.assertEqual(result.status, 255, result.err)
            case.assertEqual(os.path.lexists(path), kept, result.err)
            case.assertEqual(os.path.islink(path), prepare == 'link')
            case.assertTrue(os.path.isfile(earlier))
            case.assertEqual('removed results file' in result.err, not kept, result.err)
            if kept:
                with open(path, encoding='utf-8') as f:
                    case.assertEqual(f.read(), 'an earlier report\n')


# Items 11 and 12: another database's companion decides neither how the file's own records
# read nor whether they appear. Each pair of regressions/item11 (a hot journal of another
# page size and text encoding) and regressions/item12 (a log of another page size beside a
# file in WAL mode whose page-size field holds) is read beside its companion and alone: the
# file's rows VELK-REG-101 .. 110 (104 deleted) are the same texts in both, read in the file's
# own encoding, and beside a log the live ones live where the library reads them.
FOREIGN_PAIRS = [('item11', 'u16le_512_beside_u16be_1024'),
                 ('item11', 'u8_512_beside_u16le_1024'),
                 ('item12', '4096_beside_512'),
                 ('item12', '4096_beside_512_whole'),
                 ('item12', '16384_beside_4096')]
FOREIGN_LIVE = {'sqlite lib', 'carve main'}


def foreign_rows(case, db, mode):
    """(text, Type, PayloadType, live) of each report row of the file's own history."""
    result = case.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator', ',',
                        '-quiet'])
    case.assertEqual(result.status, 0, result.err)
    header, *rows = csv.reader(result.report())
    header = [c.strip() for c in header]
    found = []
    for row in (dict(zip(header, r)) for r in rows):
        text = row.get('Payload', '')[len('<tile>'):][:len('VELK-REG-101')]
        if text.startswith('VELK-REG-1'):
            live = row['Misc data'].split('"')[3] in FOREIGN_LIVE
            found.append((text, row['Type'], row['PayloadType'], live))
    return sorted(found)


def check_foreign_companions(case):
    for item, pair in FOREIGN_PAIRS:
        db = case.fixture_copy(f'regressions/{item}/{pair}/wpndatabase.db', f'{pair}/wpndatabase.db')
        alone = case.fixture_copy(f'regressions/{item}/{pair}/wpndatabase.db',
                                  f'{pair}-alone/wpndatabase.db', companions=())
        for mode in ('-incl_slack', '-carve'):
            with case.subTest(pair=pair, mode=mode):
                rows = foreign_rows(case, db, mode)
                # Labels are the companion's to give: another database's journal takes every
                # page of the file for its transaction's (item 6 above).
                texts = [row[:3] for row in rows]
                case.assertEqual(texts, [row[:3] for row in foreign_rows(case, alone, mode)])
                whole = {text for text, kind, payload_type in texts
                         if (kind, payload_type) == ('tile', 'Xml')}
                case.assertEqual(whole, {f'VELK-REG-{n}' for n in range(101, 111)})
                # Beside a log that commits no page 1 the library reads the file's own rows;
                # beside one that does, the database that log gives, and none of the file's.
                if item == 'item12':
                    live = [] if pair.endswith('_whole') else \
                        [f'VELK-REG-{n}' for n in range(101, 111) if n != 104]
                    case.assertEqual([n for n, *_, is_live in rows if is_live], live)


# A run that its -diags file alone failed says its report is whole.
# The diagnostics file removed during the run fails it (255), but every report line reached
# the report all the same: the end of the run says the report at -out is whole and names the
# lost file (on standard output, only that), under -quiet too, in every mode. A run whose
# report itself failed says what it always said. The run is held while the file goes: a -pipe
# list not yet written ('list'), or standard error a pipe already full ('held'), where its
# first message waits, after the output files are open and before any input is read. (name,
# options, standard input, how it is held, what is removed then, what standard error says
# once: the end of the run's line, or its start.)
WHOLE_AT_R = 'the run failed: the whole report stays at r.txt; diagnostics were lost from d.txt\n'
LOST_ALONE = 'the run failed: diagnostics were lost from d.txt\n'
TO_FILES = ['-out', 'r.txt', '-diags', 'd.txt']
REMOVED_DIAGS_CASES = [
    ('db', ['-db', 'x.db'] + TO_FILES, '', 'held', 'd.txt', WHOLE_AT_R),
    ('pipe_quiet', ['-pipe', '-quiet'] + TO_FILES, 'x.db\n', 'list', 'd.txt', WHOLE_AT_R),
    ('enumdir', ['-enumdir', 'w'] + TO_FILES, '', 'held', 'd.txt', WHOLE_AT_R),
    ('parse_chunk', ['-parse_chunk', '-db', 'bare1500.bin'] + TO_FILES, '', 'held', 'd.txt',
     WHOLE_AT_R),
    ('pipe_chunk_quiet', ['-pipe', '-parse_chunk', '-quiet'] + TO_FILES, 'bare1500.bin\n', 'list',
     'd.txt', WHOLE_AT_R),
    ('db_standard_output', ['-db', 'x.db', '-diags', 'd.txt'], '', 'held', 'd.txt', LOST_ALONE),
    ('pipe_standard_output_quiet', ['-pipe', '-quiet', '-diags', 'd.txt'], 'x.db\n', 'list',
     'd.txt', LOST_ALONE),
    # The library stops reading the table partway: the report is partial, and says so.
    ('cut_table', ['-db', 'cut.db'] + TO_FILES, '', 'held', 'd.txt',
     'the run failed: a partial report of '),
    # The results file went too: that failure alone is said of the report.
    ('results_file_too', ['-pipe', '-quiet'] + TO_FILES, 'x.db\n', 'list', ('r.txt', 'd.txt'),
     'prob writing results file: r.txt: it was removed during the run\n'),
]


def check_removed_diagnostics(case):
    import stops_e2e as stops  # here, so the other slots' imports stay as they are
    case.fixture_copy('sample/wpndatabase.db', 'x.db')
    case.fixture_copy('sample/wpndatabase.db', 'w/x.db')
    case.fixture_copy('chunk/bare1500.bin', 'bare1500.bin')
    case.fixture_copy('liveimage/cycle.db', 'cut.db')
    tmpdir = case.path('tmp')
    os.makedirs(tmpdir)
    for name, args, stdin, held, removed, said in REMOVED_DIAGS_CASES:
        with case.subTest(name):
            whole = 'whole report' in said
            if whole:
                result = case.velk(args, stdin.encode())
                case.assertEqual(result.status, 0, result.err)
                with open(case.path('r.txt'), 'rb') as f:
                    undisturbed = f.read()
            for left in ('r.txt', 'd.txt'):  # gone before the run: what it made is removed
                if os.path.exists(case.path(left)):
                    os.remove(case.path(left))
            status, err = stops.run_with_streams(case, args, stdin, 'pipe',
                                                 'pipe' if held == 'list' else 'held', None,
                                                 tmpdir, removed)
            case.assertEqual(status, 255, err)
            case.assertEqual(os.listdir(tmpdir), [])
            case.assertEqual(err.count('prob writing diagnostics file: d.txt: it was removed '
                                       'during the run\n'), 1, err)
            case.assertEqual(err.count(said), 1, err)
            ends = said.startswith('the run failed: ')
            case.assertEqual(err.count('the run failed: '), int(ends), err)
            case.assertTrue(not ends or err.splitlines(True)[-1].startswith(said), err)
            case.assertEqual('partial report' in err, 'partial report' in said, err)
            case.assertEqual('whole report' in err, whole, err)
            if whole:
                with open(case.path('r.txt'), 'rb') as f:
                    case.assertEqual(stops.StopSignals.steady_lines(f.read(), 'out'),
                                     stops.StopSignals.steady_lines(undisturbed, 'out'))


# Item 10: a long rowid's rest after a stale freeblock header ends the record before it.
# The victim's ArrivalTime runs two bytes into the header over a later cell (next block 0, a
# size of 256 to 383), which took that cell's payload length and the first bytes of its
# six-byte rowid: the whole values before it stay, the ArrivalTime and every column after it
# are none of the victim's (no time of the header's zeros, no DataVersion of its size's high
# byte), and the row is cut.
ITEM10_FIXTURES = ('len1_utf8_512.db', 'len2_utf8_512.db', 'len1_bits_utf8_512.db')


def check_item10(case):
    whole = {'Id': '800003', 'Type': 'toast', 'Tag': 'tg3', 'Group': 'gp3',
             'Notification ExpiryTime': '2024-05-07 09:22:00.392'}
    for name in ITEM10_FIXTURES:
        for mode in ITEM_MODES:
            with case.subTest(fixture=name, mode=mode):
                rows = item_rows(case, f'regressions/item10/{name}', '<toast>VELK-REG10-', mode)
                case.assertEqual([row['Payload'] for row in rows],
                                 ['<toast>VELK-REG10-VICTIM</toast>'])
                row = rows[0]
                case.assertEqual({caption: row[caption].strip() for caption in whole}, whole)
                for caption in ('Notification ArrivalTime', 'DataVersion', 'PayloadType'):
                    case.assertEqual(row[caption].strip(), '', caption)
                case.assertIn('"truncated":"true"', row['Misc data'])


# Handlers whose WNFEventName SQLite stores in fewer than eight bytes (0, 1 and 5, with a NULL
# or a blob property set) are found in a raw chunk as -carve finds them: each notification
# joins its handler's PrimaryId and times.
ITEM13_MODES = ('-carve', '-parse_chunk')


def check_item13(case):
    for encoding in ('UTF-8', 'UTF-16le', 'UTF-16be'):
        for mode in ITEM13_MODES:
            with case.subTest(encoding=encoding, mode=mode):
                rows = item_rows(case, f'regressions/item13/{encoding}.db', '<toast>VELK-REG13-',
                                 mode)
                joined = {row['Payload']: (row['Source of Notification'].strip(),
                                           row['Handler CreatedTime'].strip(),
                                           row['Handler ModifiedTime'].strip()) for row in rows}
                case.assertEqual(joined, {
                    f'<toast>VELK-REG13-{rid}</toast>':
                    (f'Contoso.EventName{rid}', f'2024-05-06 07:0{rid}:00.000',
                     f'2024-05-06 08:0{rid}:00.000') for rid in range(1, 8)})


# A never-checkpointed database in WAL mode (UTF-8, its log holding page 1 and every table)
# whose main file's encoding word was changed to name UTF-16le or UTF-16be: the library reads
# the texts in the encoding of the page 1 it reads, the log's; so do -carve and -incl_slack,
# which read them in the word's before, and velk says the word gives way.
ENCODING_WORD_NOTE = ("the header's text encoding field names {} and the page 1 the SQLite "
                      "library reads names UTF-8: its texts are read as UTF-8")


def check_encoding_word_beside_log(case):
    for word, name in ((2, 'UTF-16le'), (3, 'UTF-16be')):
        db = damaged_copy(case, 'companions/log_page_size/never.db', f'word{word}',
                          {56: struct.pack('>I', word)})
        for mode in ('-carve', '-incl_slack'):
            with case.subTest(word=word, mode=mode):
                result = case.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator',
                                    ',', '-quiet'])
                case.assertEqual(result.status, 0, result.err)
                case.assertIn(ENCODING_WORD_NOTE.format(name), result.err)
                header, *rows = csv.reader(result.report())
                cells = [dict(zip((c.strip() for c in header), row)) for row in rows]
                case.assertTrue(cells)
                case.assertEqual({row['Type'].strip() for row in cells} - {'toast', 'tile',
                                                                          'badge', 'raw', ''},
                                 set())
                case.assertTrue(all(row['Source of Notification'].isascii() for row in cells))


CASES = [
    ('moved cell after a stale freeblock header', check_item1),
    ('own last byte equal to a length', check_item2),
    ('log beside a hot journal', check_item3),
    ('damaged page size beside a hot journal', check_item4),
    ('WAL database with another page size', check_item5),
    ("another database's journal", check_item6),
    ('page number far past the files', check_item7),
    ('diagnostics counts beside a log', check_item8),
    ('failed run with -out a symbolic link', check_item9),
    ("another database's companion beside the file", check_foreign_companions),
    ('removed diagnostics file', check_removed_diagnostics),
    ('long rowid before a stale freeblock header', check_item10),
    ('handler with a small integer event name', check_item13),
    ("encoding word naming another encoding than the log's page 1",
     check_encoding_word_beside_log),
]


class Regressions(e2e.Case):
    def test_cases(self):
        for name, check in CASES:
            with self.subTest(case=name):
                if check is None:
                    continue
                check(self)


if __name__ == '__main__':
    e2e.run_module_suite()
