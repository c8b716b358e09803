#!/usr/bin/env python3
"""Acceptance cases: runs under the limits a shared or container host sets, and what the
diagnostics file echoes.

    python3 tests/e2e/limits_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

- Where no thread can be started (an address-space limit below a thread's stack), every mode
  gives the report an unlimited run gives, byte for byte, and status 0.
- With TMPDIR a small tmpfs that holds one private copy at a time, a -pipe or -enumdir batch
  reads every input on every run; where the copy fits but the library's -shm beside it does
  not, the message names TMPDIR and the lack of room. The tmpfs is mounted in a mount
  namespace of the run's own (unshare); where the system allows none, those cases are
  skipped with the reason.
- The -diags file writes a control character of a typed or listed name as a visible escape,
  names an input that cannot be read as standard error does, in every mode, and ends with a
  line break.
"""

import collections
import csv
import os
import re
import resource
import shutil
import sqlite3
import subprocess

import velk_e2e as e2e

LIMITS_DB = 'limits/wpndatabase.db'
BATCH = 12  # inputs of a batch run

# A thread's stack is as large as the stack limit says; the address space is well above what
# a run needs without threads and below one such stack, so every thread start is refused.
THREAD_STACK_BYTES = 1 << 30
ADDRESS_SPACE_BYTES = 512 << 20

# tmpfs sizes (KiB) against the fixture's copy (database and -wal, 264 KiB in 4 KiB pages)
# and the 32 KiB -shm the library adds beside it: room for one copy with its -shm but not
# for two copies; room for the copy alone.
ONE_COPY_KIB = 400
COPY_ONLY_KIB = 272


def no_thread_limits():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    _, hard = resource.getrlimit(resource.RLIMIT_STACK)
    stack = THREAD_STACK_BYTES if hard == resource.RLIM_INFINITY else min(hard,
                                                                          THREAD_STACK_BYTES)
    resource.setrlimit(resource.RLIMIT_STACK, (stack, hard))
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_BYTES, ADDRESS_SPACE_BYTES))


def sanitizer_build():
    with open(e2e.VELK, 'rb') as f:
        return b'__asan_init' in f.read()


def threads_refused():
    """Whether a child under no_thread_limits is refused a thread: the cases below must run
    velk's paths without one."""
    probe = subprocess.run(
        ['python3', '-c', 'import threading; threading.Thread(target=int).start()'],
        preexec_fn=no_thread_limits, capture_output=True, timeout=60, check=False)
    return probe.returncode != 0 and b"can't start new thread" in probe.stderr


def mount_namespace_refusal(folder):
    """Why no tmpfs can be mounted for a run here; None when it can."""
    if shutil.which('unshare') is None:
        return 'unshare (util-linux) not installed'
    os.makedirs(folder, exist_ok=True)
    probe = subprocess.run(['unshare', '-Urm', 'sh', '-c',
                            'mount -t tmpfs -o size=64k tmpfs "$0"', folder],
                           capture_output=True, timeout=60, check=False)
    if probe.returncode != 0:
        return 'no tmpfs in a mount namespace of its own: ' + probe.stderr.decode().strip()
    return None


# The labels of live rows as the own walk gives them, by where each row's cell lies.
WALKED_LIVE = {'carve main', 'carve main from wal data', 'wal file valid page'}


def live_rows(result, sources):
    """The report's rows of the given sources, each as its cells but the two that tell where
    it was read (its source and the file its cell lies in), sorted."""
    header, *rows = csv.reader(result.report())
    taken = []
    for row in rows:
        cells = dict(zip(header, row))
        source = re.search(r'"src":"([^"]*)"', cells.get('Misc data', ''))
        if source and source.group(1) in sources:
            taken.append(tuple(v for k, v in cells.items() if k not in ('Misc data', 'DB')))
    return sorted(taken)


def report_without_run_time(result):
    """The output without the banner's second line, which holds the run's date and time."""
    lines = result.lines
    return lines[:1] + lines[2:]


class Limits(e2e.Case):
    def velk_run(self, args, stdin=b'', preexec=None, tmpfs_kib=None):
        """velk in the case's folder, TMPDIR its folder T (a tmpfs of tmpfs_kib when given,
        mounted for this run alone), under the limits preexec sets."""
        tmpdir = self.path('T')
        os.makedirs(tmpdir, exist_ok=True)
        command = [os.path.abspath(e2e.VELK)] + args
        if tmpfs_kib is not None:
            command = ['unshare', '-Urm', 'sh', '-c',
                       f'mount -t tmpfs -o size={tmpfs_kib}k tmpfs "$0" && exec "$@"',
                       tmpdir] + command
        done = subprocess.run(command, cwd=self.tmp, input=stdin, capture_output=True,
                              env=dict(os.environ, TMPDIR=tmpdir), preexec_fn=preexec,
                              timeout=300, check=False)
        self.assertEqual(os.listdir(tmpdir), [], 'a private copy outlived the run')
        return e2e.Run(done.returncode, done.stdout.decode('utf-8', 'surrogateescape'),
                       done.stderr.decode('utf-8', 'surrogateescape'))

    def batch_inputs(self):
        """BATCH copies of the fixture in folder b: listed one per line, and as a folder."""
        names = [self.fixture_copy(LIMITS_DB, f'b/x{i}.db') for i in range(BATCH)]
        return ''.join(os.path.relpath(name, self.tmp) + '\n' for name in names).encode()

    def test_no_thread_and_small_tmpdir(self):
        self.fixture_copy(LIMITS_DB, 'x.db')
        listed = self.batch_inputs()
        refusal = mount_namespace_refusal(self.path('probe'))
        # (name, args, standard input, limit: 'threads' or the KiB of a tmpfs TMPDIR)
        cases = [
            ('default', ['-db', 'x.db', '-quiet'], b'', 'threads'),
            ('csv_carve', ['-db', 'x.db', '-quiet', '-csv', '-carve'], b'', 'threads'),
            ('incl_slack', ['-db', 'x.db', '-quiet', '-incl_slack'], b'', 'threads'),
            ('pipe_no_thread', ['-pipe', '-quiet', '-csv'], listed, 'threads'),
            ('pipe_small_tmpdir', ['-pipe', '-quiet'], listed, ONE_COPY_KIB),
            ('enumdir_small_tmpdir', ['-enumdir', 'b', '-quiet'], b'', ONE_COPY_KIB),
        ]
        for name, args, stdin, limit in cases:
            with self.subTest(name):
                if limit == 'threads':
                    if sanitizer_build():
                        self.skipTest('a sanitizer build cannot run under an address-space '
                                      'limit')
                    self.assertTrue(threads_refused(), 'the limit does not refuse threads')
                elif refusal is not None:
                    self.skipTest(refusal)
                expected = self.velk_run(args, stdin)
                self.assertEqual(expected.status, 0, expected.err)
                # A batch's removals overlap the next copy differently on each run.
                for _ in range(1 if limit == 'threads' else 5):
                    got = self.velk_run(args, stdin,
                                        no_thread_limits if limit == 'threads' else None,
                                        None if limit == 'threads' else limit)
                    self.assertEqual((got.status, got.err), (0, expected.err))
                    self.assertEqual(report_without_run_time(got),
                                     report_without_run_time(expected))

    def test_library_without_room_is_said_and_walked_in_its_place(self):
        # The library cannot read when TMPDIR takes no copy (the real database's 1 MiB in a
        # tmpfs of 500 KiB), or the copy but not its -shm: that is said with TMPDIR and the
        # lack of room, and velk's own walk gives the live rows the library gives with room,
        # in every mode; the evidence stays as it was, with no -shm beside it.
        refusal = mount_namespace_refusal(self.path('probe'))
        if refusal is not None:
            self.skipTest(refusal)
        inputs = {'real': self.real_wal_copy('x.db'),
                  'fixture': self.fixture_copy(LIMITS_DB, 'fixture/x.db')}
        copy_failed = 'cannot copy {db} into TMPDIR {T}: No space left on device'
        shm_failed = 'cannot make the -shm of the copy of {db} in TMPDIR {T}: ' \
                     'No space left on device'
        # (name, input, args ({db}, {dir}: the input and its folder, relative), standard input,
        #  tmpfs KiB, the line saying why)
        cases = [
            ('copy_default', 'real', ['-db', '{db}'], '', 500, copy_failed),
            ('copy_incl_slack', 'real', ['-db', '{db}', '-incl_slack'], '', 500, copy_failed),
            ('copy_pipe', 'real', ['-pipe'], '{db}\n', 500, copy_failed),
            ('copy_enumdir', 'real', ['-enumdir', '{dir}'], '', 500, copy_failed),
            ('shm_default', 'fixture', ['-db', '{db}'], '', COPY_ONLY_KIB, shm_failed),
            ('shm_incl_slack', 'fixture', ['-db', '{db}', '-incl_slack'], '', COPY_ONLY_KIB,
             shm_failed),
        ]
        for name, which, args, stdin, kib, why in cases:
            with self.subTest(name):
                db = os.path.relpath(inputs[which], self.tmp)
                folder = os.path.dirname(db)
                before = e2e.folder_bytes(self.path(folder))
                args = [a.format(db=db, dir=folder) for a in args] + ['-quiet', '-csv',
                                                                       '-all_fields']
                stdin = stdin.format(db=db).encode()
                with_room = self.velk_run(args, stdin)
                got = self.velk_run(args, stdin, tmpfs_kib=kib)
                self.assertEqual(got.status, 0, got.err)
                self.assertEqual(got.err.count(why.format(db=db, T=self.path('T')) + '\n'), 1,
                                 got.err)
                self.assertEqual(got.err.count(
                    f'prob reading {db}: the SQLite library could not read it: velk\'s own walk '
                    'read the live rows in its place ('), 1, got.err)
                self.assertNotIn('disk I/O error', got.err)
                library = live_rows(with_room, {'sqlite lib'})
                self.assertEqual(len(library), 5 if which == 'real' else 248)
                self.assertEqual(live_rows(got, WALKED_LIVE), library)
                self.assertEqual(e2e.folder_bytes(self.path(folder)), before)

    def test_the_walk_that_stands_in_places_each_row(self):
        # The library cannot read (no room for its -shm): velk's own walk reads the tables
        # through the live view in its place, and each row is labelled by where its cell
        # lies, as -carve labels it: the main file's page 1 is whole, so no row is "carve
        # main from wal data", and a row of the log's current frames names the log.
        refusal = mount_namespace_refusal(self.path('probe'))
        if refusal is not None:
            self.skipTest(refusal)
        self.fixture_copy(LIMITS_DB, 'x.db')
        scratch = self.fixture_copy(LIMITS_DB, 'library/x.db')
        con = sqlite3.connect(scratch)  # the log applied, as the library reads it
        library = con.execute('SELECT count(*) FROM Notification').fetchone()[0]
        con.close()
        got = self.velk_run(['-db', 'x.db', '-quiet', '-incl_slack', '-csv'],
                            tmpfs_kib=COPY_ONLY_KIB)
        self.assertEqual(got.status, 0, got.err)
        rows = [line for line in got.out.split('\n') if '"src":' in line]
        labels = collections.Counter(re.search(r'"src":"([^"]*)"', r).group(1) for r in rows)
        self.assertEqual(labels['carve main from wal data'], 0, labels)
        self.assertEqual(labels['carve main'] + labels['wal file valid page'], library, labels)
        for row in rows:
            if '"src":"wal file valid page"' in row:
                self.assertIn('x.db-wal,', row)


class DiagnosticsItems(e2e.Case):
    def test_typed_and_listed_names(self):
        os.mkdir(self.path('w'))
        open(self.path('w/empty.db'), 'wb').close()
        missing = 'prob accessing file missing.db: No such file or directory'
        # (name, args, standard input, the line of the diagnostics file, what it holds); no
        # input is read in any of them
        cases = [
            ('command_line', ['-db', 'esc\x1b[31mred.bin'], b'', 0, '-db esc\\x1b[31mred.bin'),
            ('listed_name', ['-pipe'], b'up\x1b[1Aline.db\n', 1, '->up\\x1b[1Aline.db'),
            ('listed_name_missing', ['-pipe'], b'up\x1b[1Aline.db\n', 2,
             '->prob accessing file up\\x1b[1Aline.db: No such file or directory'),
            ('db_missing', ['-db', 'missing.db'], b'', 1, '->' + missing),
            ('pipe_missing', ['-pipe'], b'missing.db\n', 2, '->' + missing),
            ('walked_empty', ['-enumdir', 'w'], b'', 2,
             '->prob accessing file w/empty.db: the file is empty'),
            ('chunk_missing', ['-parse_chunk', '-db', 'missing.db'], b'', 1, '->' + missing),
            ('piped_chunk_missing', ['-pipe', '-parse_chunk'], b'missing.db\n', 2, '->' + missing),
        ]
        for name, args, stdin, line, text in cases:
            with self.subTest(name):
                result = self.velk(args + ['-quiet', '-diags', 'd.txt'], stdin)
                self.assertEqual(result.status, 255)
                with open(self.path('d.txt'), 'rb') as f:
                    diags = f.read().decode('utf-8')
                self.assertNotIn('\x1b', diags)
                self.assertIn(text, diags.split('\n')[line], result.err)
                # The elapsed time closes the file as a line of its own.
                self.assertRegex(diags, r'\n->[0-9]+ secs\n\Z')


if __name__ == '__main__':
    e2e.run_module_suite()
