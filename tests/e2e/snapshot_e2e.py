#!/usr/bin/env python3
"""Every row velk recovers from a generated corpus, held against a committed snapshot.

tests/data/snapshot_corpus.py writes into a temporary folder, from fixed seeds, about 1,100
inputs: histories the library wrote (three text encodings, four page sizes, WAL and
rollback), their companions (cut, stale, zeroed, another history's of the next page size,
and another history's of another page size and text encoding beside both kinds of file),
copies with damaged header fields, raw windows, record shapes the library or a byte
placement left, long rowids under auto_vacuum, a log restarted under new salts over older
frames, and a hot journal left after the page cache spilled. velk reads each database in
each mode (default, -incl_slack, -carve) and, under -parse_chunk, each file no other input
holds (the main file, the companion, a window); each row it reports is reduced to a line of
tests/data/snapshot/recovered.txt:

    INPUT FILE@OFFSET LABEL TEXT COLUMNS MODES

TEXT the version's text its payload begins with; COLUMNS one mark per column of COLUMNS
(Order, Id, HandlerId, Type, Tag, Group, the two notification times, Payload, PayloadType,
ActivityId, DataVersion, and the cells joined from the handler and the channel: Source of
Notification, Handler CreatedTime and ModifiedTime, Channel CreatedTime and ExpiryTime,
Channel Uri): '=' the value the version holds (for a joined cell, what the history's handler
and channel rows for the version's HandlerId hold), '<' an own prefix (of a text) in a row
or value marked cut, '0' empty, '!' not its own; MODES the modes that gave the row (d default, s
-incl_slack, c -carve, p -parse_chunk, *N where a mode gave it N times). A row with no
version's text has TEXT '-' and COLUMNS a short hash of its values. One line per run gives
its exit status, peak memory class and what its stderr said:

    INPUT ~MODE:FILE status=S mem=CLASS said=KIND,KIND,...

each KIND a line of stderr with the files named by their kinds (db, wal, journal, chunk) and
no paths or figures, as its first words and a digest of the whole (the set, sorted; '-' for
none), so that a change in what a run says moves its line.

Any difference fails the test, listed by group: vanished (an input of the snapshot the corpus
no longer builds, named: a full run builds every input), lost, now wrong (a column worse: an
equal value now cut, empty or not its own), now right, relabelled, moved (same row, another
offset), new, changed (a row of no version whose values changed), and the runs whose
status, memory class or stderr kinds changed. Rows are matched by input, mode and version
text, then by place, by label and marks, and in order.

    python3 tests/e2e/snapshot_e2e.py --velk build/velk --data tests/data --real R
    ... --update                     rewrite the snapshot with what this velk gives
    ... --against FILE               compare with another snapshot file
    ... --compare-with OTHER_VELK    compare with what another velk gives
    ... --write FILE                 write what this velk gives to FILE
    ... --every N  --show N  --jobs N

A sanitizer build (its path holds 'build-asan'; or VELK_SNAPSHOT_EVERY=N) reads every
ASAN_EVERY-th (Nth) input only, against the same snapshot's lines of those inputs (no input
is 'vanished' then), and compares no memory class.
"""

import argparse
import collections
import concurrent.futures
import hashlib
import multiprocessing
import os
import pathlib
import re
import subprocess
import sys
import tempfile

import truth_e2e as truth
import velk_e2e as e2e

import snapshot_corpus as corpus  # noqa: E402  (tests/data is on the path through truth_e2e)

SNAPSHOT = pathlib.Path('snapshot', 'recovered.txt')  # in the data folder
# The cells velk joins to a row from the handler and the channel rows of its HandlerId.
JOINED = ['Source of Notification', 'Handler CreatedTime', 'Handler ModifiedTime',
          'Channel CreatedTime', 'Channel ExpiryTime', 'Channel Uri']
COLUMNS = truth.CAPTIONS + ['PayloadType', 'ActivityId', 'DataVersion'] + JOINED
# The texts a cut row may show an own prefix of: the PayloadType too, a text like the others.
CUTTABLE = truth.CUTTABLE + ('PayloadType',)
TIMES = set(truth.TIMES) | {c for c in JOINED if c.endswith('Time')}
MODES = {'d': [], 's': ['-incl_slack'], 'c': ['-carve'], 'p': ['-parse_chunk']}
FILES = {corpus.MAIN: 'db', corpus.WAL_FILE: 'wal', corpus.JOURNAL_FILE: 'journal',
         'chunk.bin': 'chunk'}
ASAN_EVERY = 9
# Peak memory classes. A run counts the memory of the worker that started it, about 30 MiB.
MEMORY = [(64, '<64M'), (256, '<256M'), (1024, '<1G')]
RANK = {'!': 0, '0': 1, '<': 2, '=': 3}
GROUPS = ['vanished', 'lost', 'now wrong', 'now right', 'relabelled', 'moved', 'new',
          'changed', 'runs']
SHOW = 12
# What a stderr line says, less what differs from input to input: the files' names (as
# their kinds), paths, hex and decimal figures.
FILE_NAMES = re.compile(r'(?:wpndatabase\.db(?:-wal|-journal)?|chunk\.bin)(?![\w-])')
PATH = re.compile(r'\S*/\S*')
FIGURES = re.compile(r'0x[0-9a-fA-F]+|[0-9]+')
KIND_WORDS = 8  # the words a kind keeps before the digest of the whole line


def memory_class(kib):
    return next((name for limit, name in MEMORY if kib < limit * 1024), '>=1G')


# ---- A run, reduced --------------------------------------------------------------------------

def run_velk(velk, folder, mode, target):
    """velk's status, report, stderr and peak memory (KiB) on folder/target."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(
            [velk, '-db', target, *MODES[mode], '-csv', '-all_fields', '-csv_separator',
             truth.SEPARATOR, '-quiet'], cwd=folder, stdout=out, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return process.returncode, out.read().decode('utf-8', 'surrogateescape'), \
            err.read().decode('utf-8', 'replace'), usage.ru_maxrss


def kind(line):
    """A stderr line's kind: its first words, with files named by their kinds and no paths
    or figures, and a digest of all of it, so that any change of wording shows."""
    text = FILE_NAMES.sub(lambda m: FILES.get(m.group(), m.group()), line)
    text = ' '.join(FIGURES.sub('', PATH.sub('', text)).split())
    words = re.sub(r'[^\w:;.()\'-]', '', '_'.join(text.split(' ')[:KIND_WORDS]))
    return f'{words}~{hashlib.sha1(text.encode()).hexdigest()[:4]}'


def said(err):
    """The kinds of a run's stderr lines, sorted, each once: '-' for none."""
    return ','.join(sorted({kind(line) for line in err.splitlines() if line.strip()})) or '-'


def mark(caption, value, whole, truncated):
    """One column's mark: '=', '<', '0' or '!'."""
    if caption in TIMES:
        value = value.strip()
        if value == '':
            return '=' if whole is None else '0'
        return '=' if truth.ob.filetime_ms(value) == whole else '!'
    marked = False
    for marker in truth.ob.MARKERS:
        if caption in truth.CUTTABLE and value.endswith(marker):
            value, marked = value[:-len(marker)], True
    if value == whole:
        return '='
    if value == '':
        return '0'
    cut = caption in CUTTABLE and truth.is_prefix(value, whole)
    return '<' if cut and (truncated or marked) else '!'


def wanted(version):
    """The version's values by caption as velk shows them, joined cells included (times in
    milliseconds)."""
    want = truth.shown(version)
    want['PayloadType'] = 'Xml'
    want['ActivityId'] = corpus.guid_text(getattr(version, 'activity', bytes(16)))
    data_version = getattr(version, 'data_version', 0)
    want['DataVersion'] = str(data_version) if data_version else ''
    want.update(getattr(version, 'joined', None) or {})
    return want


def reduced(out, versions):
    """The report's rows, each as (FILE@OFFSET, LABEL, TEXT, COLUMNS)."""
    found = []
    for row in truth.report_rows(out):
        values = row.values
        misc = values.get('Misc data', '')
        name = os.path.basename(values.get('DB', ''))
        place = f'{FILES.get(name, name)}@{row.place.split("@", 1)[1]}'
        label = row.label.replace(' ', '_')
        start = truth.TEXT.match(values.get('Payload', ''))
        version = versions.get(start.group()) if start else None
        if version is None:
            digest = hashlib.sha1('\x1f'.join(values.get(c, '') for c in COLUMNS).encode(
                'utf-8', 'surrogateescape')).hexdigest()[:8]
            found.append((place, label, '-', digest))
            continue
        want = wanted(version)
        truncated = truth.TRUNCATED in misc
        found.append((place, label, version.text,
                      ''.join(mark(c, values.get(c, ''), want[c], truncated) for c in COLUMNS)))
    return found


WORKER = {}


def worker(velk, out, versions):
    """A worker's start: what every input it reads needs."""
    WORKER.update(velk=velk, out=out, versions=versions)


def read_input(name, chunks):
    """The snapshot's lines of one input: velk on its database in each mode but
    -parse_chunk, and on each of its chunks under -parse_chunk."""
    folder, versions = WORKER['out'] / name, WORKER['versions']
    runs = [(mode, corpus.MAIN) for mode in 'dsc' if (folder / corpus.MAIN).exists()]
    rows = collections.Counter()
    lines = []
    for mode, target in runs + [('p', chunk) for chunk in chunks]:
        status, report, err, kib = run_velk(WORKER['velk'], folder, mode, target)
        lines.append(f'{name} ~{mode}:{FILES[target]} status={status} mem={memory_class(kib)} '
                     f'said={said(err)}')
        rows.update((row, mode) for row in reduced(report, versions))
    modes = collections.defaultdict(list)
    for (row, mode), count in rows.items():
        modes[row].append(mode + (f'*{count}' if count > 1 else ''))
    lines += [f'{name} {" ".join(row)} {"".join(sorted(found))}' for row, found in modes.items()]
    return lines


def snapshot(velk, every=1, jobs=None):
    """The snapshot's lines for velk, and the inputs read."""
    velk = os.path.abspath(velk)
    shm = '/dev/shm' if os.access('/dev/shm', os.W_OK) else None  # a tmpfs spares the disk
    with tempfile.TemporaryDirectory(prefix='velk-snapshot-', dir=shm) as folder:
        out = pathlib.Path(folder)
        inputs, versions = corpus.build(out, every, jobs)
        # Fresh workers: a process velk starts from counts the memory of the one that
        # started it, which is small then.
        with concurrent.futures.ProcessPoolExecutor(
                jobs, mp_context=multiprocessing.get_context('spawn'), initializer=worker,
                initargs=(velk, out, versions)) as pool:
            done = pool.map(read_input, *zip(*inputs), chunksize=4)
            lines = sorted(line for found in done for line in found)
    return lines, [n for n, _ in inputs]


# ---- Comparing two snapshots -----------------------------------------------------------------

def parse(lines, inputs=None, memory=True):
    """Rows: (input, mode, text) -> [(place, label, columns)], and runs: (input, run) ->
    status, memory and what stderr said (no memory when not memory); only of inputs, when
    given."""
    rows, runs = collections.defaultdict(list), {}
    for line in lines:
        name, *fields = line.split(' ')
        if inputs is not None and name not in inputs:
            continue
        if fields[0].startswith('~'):
            runs[(name, fields[0][1:])] = [f for f in fields[1:]
                                          if memory or not f.startswith('mem=')]
            continue
        place, label, text, columns, modes = fields
        for mode in re.findall(r'([a-z])(?:\*([0-9]+))?', modes):
            rows[(name, mode[0], text)] += [(place, label, columns)] * int(mode[1] or 1)
    return rows, runs


def worse(old, new):
    """'now wrong' where a column is worse, 'now right' where one is better, else None."""
    if len(old) != len(new) or old == new:
        return None
    if any(RANK.get(b, 0) < RANK.get(a, 0) for a, b in zip(old, new)):
        return 'now wrong'
    return 'now right' if any(RANK.get(b, 0) > RANK.get(a, 0) for a, b in zip(old, new)) \
        else None


def paired(old, new, named=True):
    """Old and new rows of one version (or, not named, of no version) in one mode and input,
    matched: (group, old, new)."""
    old, new = collections.Counter(old), collections.Counter(new)
    same = old & new
    old, new = sorted((old - same).elements()), sorted((new - same).elements())
    changes = []
    for key in (lambda r: r[0], lambda r: (r[1], r[2]), lambda r: 0):
        for a in list(old):
            b = next((b for b in new if key(a) == key(b)), None)
            if b is None:
                continue
            old.remove(a)
            new.remove(b)
            if a[2] != b[2]:
                group = (worse(a[2], b[2]) or 'now wrong') if named else 'changed'
            else:
                group = 'moved' if a[1] == b[1] else 'relabelled'
            changes.append((group, a, b))
    changes += [('lost', a, None) for a in old] + [('new', None, b) for b in new]
    return changes


def input_names(lines):
    return {line.split(' ', 1)[0] for line in lines}


def compare(old_lines, new_lines, inputs=None, memory=True, whole=False):
    """The moved rows: group -> [(input, mode, text, old, new)]. Only the old snapshot's
    lines of inputs are held, when given; whole (every input was built): each input of the
    old snapshot not among them is 'vanished'."""
    groups = collections.defaultdict(list)
    if whole and inputs is not None:
        groups['vanished'] = [(name, '', '', None, None)
                              for name in sorted(input_names(old_lines) - set(inputs))]
    old_rows, old_runs = parse(old_lines, inputs, memory)
    new_rows, new_runs = parse(new_lines, inputs, memory)
    for key in sorted(set(old_rows) | set(new_rows)):
        for group, a, b in paired(old_rows.get(key, []), new_rows.get(key, []), key[2] != '-'):
            groups[group].append((*key, a, b))
    for key in sorted(set(old_runs) | set(new_runs)):
        if old_runs.get(key) != new_runs.get(key):
            groups['runs'].append((key[0], key[1], '', old_runs.get(key), new_runs.get(key)))
    return groups


def row_text(change):
    name, mode, text, a, b = change
    if not mode:
        return f'{name}: in the snapshot, no longer built'
    show = lambda r: ' '.join(r) if r else '(none)'  # noqa: E731
    return f'{name} {mode}{" " + text if text else ""}: {show(a)} -> {show(b)}'


def facets(name, mode):
    """An input's family, journal kind, encoding, page size; and the mode."""
    family, history, *variant = name.split('/')
    kind, encoding, page_size, _ = history.split('.')
    return {'family': family + ('/' + variant[0].split('-')[0] if variant else ''),
            'kind': kind, 'encoding': encoding, 'page': page_size, 'mode': mode}


def summary(groups, show=SHOW, by=()):
    """The groups' counts, the counts by each facet in by, and the first rows of each."""
    lines = ['moved rows: ' + ', '.join(f'{g} {len(groups[g])}' for g in GROUPS)]
    for facet in by:
        for group in GROUPS:
            if groups[group] and group != 'vanished':
                counts = collections.Counter(facets(c[0], c[1].split(':')[0])[facet]
                                             for c in groups[group])
                lines.append(f'  {group} by {facet}: ' + ', '.join(
                    f'{k} {n}' for k, n in sorted(counts.items())))
    for group in GROUPS:
        if groups[group]:
            lines.append(f'{group} ({len(groups[group])}):')
            first = groups[group] if group == 'vanished' else groups[group][:show]
            lines += ['  ' + row_text(c) for c in first]
    return lines


# ---- The test and the command line -----------------------------------------------------------

def asan_every(velk):
    if os.environ.get('VELK_SNAPSHOT_EVERY'):
        return int(os.environ['VELK_SNAPSHOT_EVERY'])
    return ASAN_EVERY if 'build-asan' in str(velk) else 1


class Snapshot(e2e.Case):
    def test_recovered_rows_match_the_snapshot(self):
        every = asan_every(e2e.VELK)
        lines, inputs = snapshot(e2e.VELK, every)
        held = (pathlib.Path(e2e.DATA) / SNAPSHOT).read_text(encoding='utf-8').splitlines()
        # A full run builds every input: one of the snapshot it did not build is named.
        groups = compare(held, lines, set(inputs), memory=every == 1, whole=every == 1)
        if any(groups.values()):
            self.fail(f'{len(inputs)} inputs read; rows moved against {SNAPSHOT.name} '
                      f'(a change that moves rows updates it, --update, and names each group '
                      'and why):\n' + '\n'.join(summary(groups, by=['family', 'mode'])))


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--update', action='store_true')
    parser.add_argument('--write')
    parser.add_argument('--against')
    parser.add_argument('--compare-with')
    parser.add_argument('--every', type=int)
    parser.add_argument('--show', type=int, default=SHOW)
    parser.add_argument('--jobs', type=int)
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    if not (args.update or args.write or args.against or args.compare_with):
        e2e.run_module_suite()
    e2e.parse_paths()
    every = args.every or asan_every(e2e.VELK)
    lines, inputs = snapshot(e2e.VELK, every, args.jobs)
    print(f'{len(inputs)} inputs, {len(lines)} lines', file=sys.stderr)
    text = '\n'.join(lines) + '\n'
    if args.update:
        target = pathlib.Path(e2e.DATA) / SNAPSHOT
        target.parent.mkdir(exist_ok=True)
        target.write_text(text, encoding='utf-8')
    if args.write:
        pathlib.Path(args.write).write_text(text, encoding='utf-8')
    if args.against or args.compare_with:
        old = pathlib.Path(args.against).read_text(encoding='utf-8').splitlines() \
            if args.against else snapshot(args.compare_with, every, args.jobs)[0]
        groups = compare(old, lines, set(inputs), memory=every == 1, whole=every == 1)
        print('\n'.join(summary(groups, args.show, ['family', 'kind', 'encoding', 'page',
                                                     'mode'])))


if __name__ == '__main__':
    main()
