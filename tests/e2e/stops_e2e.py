#!/usr/bin/env python3
"""Acceptance cases: how a run ends and where its output may go.

    python3 tests/e2e/stops_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

- Every signal that ends a process, sent while the private copy of a database is being made,
  leaves TMPDIR empty and says so once; SIGPIPE and SIGXFSZ end nothing, the write that met
  them fails and is said.
- -out and -diags are judged on the file opened: a name flipped between nothing and a link to
  evidence by another process never gets the evidence emptied.
- In batch runs a file that may be an input is never emptied to hold the report.
- A walk reads a database's companions with it, and every failure names its cause.
"""

import fcntl
import hashlib
import os
import pathlib
import resource
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

import velk_e2e as e2e

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / 'bench'))
import bench  # noqa: E402  (the bench's database writer)

# The signals sent from outside whose default action ends a process.
ENDING_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                  signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM,
                  signal.SIGPROF]
SAMPLE_PAGE = 4096
NOTIFICATION_PAGE = 7  # the sample's Notification table root, a leaf holding its rows


def no_core_files():
    """Run in the child: SIGQUIT and SIGXCPU would otherwise leave a core file behind."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def file_size_limit(size):
    def apply():
        no_core_files()
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_below(folder):
    return sorted(os.path.join(root, name) for root, _, names in os.walk(folder)
                  for name in names)


def wait_until_stopped(pid, seconds=30):
    """Until every thread of pid is stopped (state T), as SIGSTOP takes a moment to reach
    a thread that is running."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            states = [pathlib.Path(f'/proc/{pid}/task/{task}/stat').read_text().rsplit(')', 1)[1]
                      .split()[0] for task in os.listdir(f'/proc/{pid}/task')]
        except OSError:
            return  # the process or a thread ended meanwhile: the caller's checks say so
        if all(state in ('T', 't') for state in states):
            return
        time.sleep(0.0005)


def sleeps_in(pid):
    """Where pid's main thread sleeps, as the kernel names it ('' running or gone)."""
    try:
        where = pathlib.Path(f'/proc/{pid}/wchan').read_text()
    except OSError:
        return ''
    return '' if where == '0' else where


def waits_for_room(pid):
    """Whether pid's main thread sleeps waiting for room in a pipe (in poll, or in a write to
    a blocking pipe); where the kernel does not name the places a thread sleeps in (this
    test's parent waits for it, so it sleeps), whether it sleeps at all."""
    if sleeps_in(os.getppid()):
        return any(word in sleeps_in(pid) for word in ('poll', 'pipe_write'))
    try:
        return pathlib.Path(f'/proc/{pid}/stat').read_text().rsplit(')', 1)[1].split()[0] == 'S'
    except (OSError, IndexError):
        return False


def velk_path():
    return os.path.abspath(e2e.VELK)


def full_pipe(non_blocking):
    """A pipe filled to the brim, as a reader that has not read yet leaves it: (read end,
    write end, the bytes in it). The next write into it waits until it is read (non_blocking:
    fails at once, the write end's flag being shared with whoever is handed it)."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    size = 0
    try:
        while True:
            size += os.write(write_end, b'x' * 4096)
    except BlockingIOError:
        pass
    if not non_blocking:
        fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end, size


def remove_once_made(case, removed, child):
    """Removes the file or folder removed names in case's folder (or each of several) once
    velk has made them all: a folder once velk has made its results file r.txt there."""
    paths = [case.path(relative) for relative in
             ((removed,) if isinstance(removed, str) else removed)]
    made = [path if not os.path.isdir(path) else os.path.join(path, 'r.txt') for path in paths]
    deadline = time.monotonic() + 60
    while not all(os.path.exists(path) for path in made):
        case.assertIsNone(child.poll(), f'velk ended before it made {made}')
        case.assertLess(time.monotonic(), deadline, f'{made} never made')
        time.sleep(0.002)
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)


def read_to_end(fd):
    got = []
    while chunk := os.read(fd, 1 << 20):
        got.append(chunk)
    return b''.join(got)


def run_with_streams(case, args, stdin, out_to, err_to, limit, tmpdir, removed=None):
    """velk run in case's folder: (status, standard error). Standard output and error each go
    to 'pipe' (read), 'null', 'closed' (a pipe no one reads), 'full' (/dev/full) or 'held'
    (a pipe already full, so that velk's first write there waits; read once removed is
    gone: a run holding any input back until then); removed (remove_once_made) is removed
    once made, before standard input is written."""
    ends = {}
    held = None
    for which, to in (('out', out_to), ('err', err_to)):
        if to == 'closed':
            read_end, write_end = os.pipe()
            os.close(read_end)
            ends[which] = write_end
        elif to == 'full':
            ends[which] = os.open('/dev/full', os.O_WRONLY)
        elif to == 'held':
            held = (which,) + full_pipe(False)
            ends[which] = held[2]
        else:
            ends[which] = subprocess.DEVNULL if to == 'null' else subprocess.PIPE
    child = subprocess.Popen([velk_path()] + args, cwd=case.tmp,
                             env=dict(os.environ, TMPDIR=tmpdir), stdin=subprocess.PIPE,
                             stdout=ends['out'], stderr=ends['err'],
                             preexec_fn=file_size_limit(limit) if limit else no_core_files)
    for end in ends.values():
        if isinstance(end, int) and end >= 0:
            os.close(end)
    drained = []
    try:
        if removed is not None:
            remove_once_made(case, removed, child)
        if held is not None:
            reader = threading.Thread(target=lambda: drained.append(read_to_end(held[1])))
            reader.start()
        _, err = child.communicate(stdin.encode(), timeout=120)
        if held is not None:
            reader.join()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        if held is not None:
            os.close(held[1])
    if held is not None and held[0] == 'err':
        err = drained[0][held[3]:]
    return child.returncode, (err or b'').decode('utf-8', 'replace')


class StopSignals(e2e.Case):
    """A run stopped while its private copy is being made."""

    def slow_copy_input(self):
        """A database whose -wal takes a while to copy (sparse: nothing on disk here)."""
        db = self.fixture_copy('sample/wpndatabase.db', 'big/x.db', companions=())
        with open(db + '-wal', 'wb') as f:
            f.truncate(128 * 1024 * 1024)
        tmpdir = self.path('tmp')
        os.makedirs(tmpdir, exist_ok=True)
        return db, tmpdir

    def frozen_mid_copy(self, db, tmpdir):
        """A run stopped (SIGSTOP) while its copy exists: once the copy of the -wal has
        begun. A run that got past its copy before the stop reached it is run again."""
        for _ in range(e2e.MISSED_MOMENT_TRIES):
            child = subprocess.Popen([velk_path(), '-db', db, '-quiet'],
                                     env=e2e.signalled_run_env(tmpdir), cwd=self.tmp,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     preexec_fn=e2e.behind_the_test)
            while child.poll() is None:
                if any(name.endswith('-wal') for name in files_below(tmpdir)):
                    break
                time.sleep(0.001)
            child.send_signal(signal.SIGSTOP)
            wait_until_stopped(child.pid)  # a thread still running could remove the copy yet
            if child.poll() is None and files_below(tmpdir):
                return child
            child.send_signal(signal.SIGCONT)
            _, err = child.communicate(timeout=120)
            self.assertEqual((child.returncode, files_below(tmpdir)), (0, []), err)
        self.fail('every run got past its copy before it could be stopped')

    def test_each_signal_mid_copy_removes_the_copy_and_says_so_once(self):
        # (name, signals sent while the run is stopped, the statuses it may end with)
        cases = [(number.name, [number], [-number]) for number in ENDING_SIGNALS]
        cases += [
            # Two at once: the first handled ends the run, the second adds no line.
            ('TERM_and_INT', [signal.SIGTERM, signal.SIGINT], [-signal.SIGINT, -signal.SIGTERM]),
            # Ignored: the run goes on to its end and removes the copy itself.
            ('PIPE', [signal.SIGPIPE], [0]),
            ('XFSZ', [signal.SIGXFSZ], [0]),
        ]
        db, tmpdir = self.slow_copy_input()
        for name, numbers, statuses in cases:
            with self.subTest(name):
                child = self.frozen_mid_copy(db, tmpdir)
                for number in numbers:
                    child.send_signal(number)
                child.send_signal(signal.SIGCONT)
                _, err = child.communicate(timeout=120)
                err = err.decode('utf-8', 'replace')
                self.assertIn(child.returncode, statuses, err)
                self.assertEqual(files_below(tmpdir), [])
                self.assertEqual(os.listdir(tmpdir), [])
                if child.returncode == 0:
                    self.assertNotIn('interrupted', err)
                    continue
                ended_by = signal.Signals(-child.returncode).name
                self.assertEqual(err.count('interrupted by'), 1, err)
                self.assertIn(f'interrupted by {ended_by}, private copy of the database '
                              'removed\n', err)

    def test_failed_writes_end_as_failed_writes(self):
        db = self.fixture_copy('edge/wal_checksum.db', 'w/x.db')
        plain = self.fixture_copy('sample/wpndatabase.db', 'p/x.db', companions=())
        big = self.fixture_copy('sample/wpndatabase.db', 'b/y.db', companions=())
        with open(big + '-wal', 'wb') as f:
            f.write(b'\0' * (4 * 1024 * 1024))  # past the limit below
        # The library stops reading its Notification table partway: 36 rows, then a failure.
        cut = self.fixture_copy('liveimage/cycle.db', 'c/x.db')
        # (name, args, stdin, where stdout and stderr go ('closed': a pipe no one reads,
        #  'full': /dev/full), the limit on file sizes, status, fragment standard error holds,
        #  and optionally what is removed once it exists, before standard input is written,
        #  and what -out names before the run: 'earlier', r.txt holding an earlier report,
        #  or 'link', a link l.txt to it)
        # A failed run that wrote no report line leaves no results file: the banner alone
        # would read as the report of a database without notifications.
        gone = 'removed results file r.txt: the run failed before any report line\n'
        # An earlier report stays, byte for byte, under a run that failed before any line.
        kept = 'left results file r.txt as it was: the run failed before any report line\n'
        kept_link = kept.replace('r.txt', 'l.txt')
        os.makedirs(self.path('o'))
        os.makedirs(self.path('nothing'))
        cases = [
            # Lines written to a standard error that was closed while the copy exists.
            ('stderr_closed', ['-pipe'], db + '\n', ('null', 'closed'), None, 0, None),
            ('stdout_closed', ['-db', db], '', ('closed', 'pipe'), None, 255,
             'prob writing to standard output: Broken pipe\n'),
            ('stdout_full', ['-db', plain, '-quiet'], '', ('full', 'pipe'), None, 255,
             'prob writing to standard output: No space left on device\n'),
            ('results_file_past_limit', ['-db', plain, '-quiet', '-out', 'r.txt'], '',
             ('pipe', 'pipe'), 512, 255, 'prob writing results file: r.txt: File too large; '
             'a partial report of 512 bytes stays at r.txt\n'),
            # The copy that cannot be written is said; the own walk reads in its place.
            ('copy_past_limit', ['-db', big, '-quiet'], '', ('pipe', 'pipe'), 2 * 1024 * 1024,
             0, f'cannot copy {big}-wal into TMPDIR '),
            ('failed_run_out', ['-db', 'nosuch.db', '-quiet', '-out', 'r.txt'], '',
             ('pipe', 'pipe'), None, 255, gone),
            ('empty_list_out', ['-pipe', '-quiet', '-out', 'r.txt'], '', ('pipe', 'pipe'), None,
             255, gone),
            ('chunk_missing_out', ['-parse_chunk', '-db', 'nosuch.bin', '-quiet', '-out', 'r.txt'],
             '', ('pipe', 'pipe'), None, 255, gone),
            # A name with a blank at its edge is shown between quotes, as in every message.
            ('failed_run_blank_edged', ['-db', 'nosuch.db', '-quiet', '-out', ' r.txt'], '',
             ('pipe', 'pipe'), None, 255,
             "removed results file ' r.txt': the run failed before any report line\n"),
            # A results file (or its folder) removed during the run took the report with it.
            ('out_removed', ['-pipe', '-quiet', '-out', 'r.txt'], plain + '\n', ('pipe', 'pipe'),
             None, 255, 'prob writing results file: r.txt: it was removed during the run\n',
             'r.txt'),
            ('out_folder_removed', ['-pipe', '-quiet', '-out', 'o/r.txt'], plain + '\n',
             ('pipe', 'pipe'), None, 255,
             'prob writing results file: o/r.txt: it was removed during the run\n', 'o'),
            # In every mode, also under -append and through a link to it.
            ('failed_run_earlier', ['-db', 'nosuch.db', '-out', 'r.txt'], '', ('pipe', 'pipe'),
             None, 255, kept, None, 'earlier'),
            ('empty_list_earlier', ['-pipe', '-quiet', '-out', 'r.txt'], '', ('pipe', 'pipe'),
             None, 255, kept, None, 'earlier'),
            ('chunk_missing_earlier', ['-parse_chunk', '-db', 'nosuch.bin', '-quiet', '-out',
                                       'r.txt'], '', ('pipe', 'pipe'), None, 255, kept, None,
             'earlier'),
            ('empty_walk_earlier', ['-enumdir', 'nothing', '-quiet', '-out', 'r.txt'], '',
             ('pipe', 'pipe'), None, 255, kept, None, 'earlier'),
            ('failed_run_append', ['-db', 'nosuch.db', '-quiet', '-append', '-out', 'r.txt'], '',
             ('pipe', 'pipe'), None, 255, kept, None, 'earlier'),
            ('failed_run_link', ['-db', 'nosuch.db', '-quiet', '-out', 'l.txt'], '',
             ('pipe', 'pipe'), None, 255, kept_link, None, 'link'),
            ('empty_list_link_append', ['-pipe', '-append', '-out', 'l.txt'], '',
             ('pipe', 'pipe'), None, 255, kept_link, None, 'link'),
            # A run that fails after report lines says where they stay (the earlier report
            # gone, as the new one began), once.
            ('cut_table_earlier', ['-db', cut, '-quiet', '-out', 'r.txt'], '', ('pipe', 'pipe'),
             None, 255, 'the run failed: a partial report of ', None, 'earlier'),
            ('cut_table_listed', ['-pipe', '-out', 'r.txt'], f'nosuch.db\n{cut}\n',
             ('pipe', 'pipe'), None, 255, 'the run failed: a partial report of '),
        ]
        tmpdir = self.path('tmp')
        os.makedirs(tmpdir)
        earlier = self.earlier_report(plain, tmpdir)
        for name, args, stdin, (out_to, err_to), limit, status, said, *more in cases:
            removed, before = more + [None] * (2 - len(more))
            with self.subTest(name):
                # Each case names a results file the run makes, unless it says otherwise: one
                # an earlier case left is the examiner's, which a failed run keeps.
                for left in ('r.txt', 'l.txt'):
                    if os.path.lexists(self.path(left)):
                        os.remove(self.path(left))
                if before is not None:
                    shutil.copyfile(earlier, self.path('r.txt'))
                if before == 'link':
                    os.symlink('r.txt', self.path('l.txt'))
                got, err = run_with_streams(self, args, stdin, out_to, err_to, limit, tmpdir,
                                            removed)
                self.assertEqual(got, status, err)
                self.assertEqual(os.listdir(tmpdir), [])
                self.assertNotIn('interrupted', err)
                if said is not None:
                    self.assertEqual(err.count(said), 1, err)
                # Where a partial report stays is said once at most, and only by a failed run.
                self.assertLessEqual(err.count(' stays at '), int(got != 0), err)
                if said == gone:
                    self.assertFalse(os.path.exists(self.path('r.txt')))
                if said in (kept, kept_link):
                    self.assertEqual(digest(self.path('r.txt')), digest(earlier))
                    self.assertEqual(os.path.islink(self.path('l.txt')), before == 'link')
                if said is not None and said.startswith('the run failed: '):
                    size = os.path.getsize(self.path('r.txt'))
                    self.assertIn(f'{said}{size} bytes stays at r.txt\n', err)
                    with open(self.path('r.txt'), 'rb') as f:
                        self.assertTrue(f.readline().startswith(b'velk - '))

    def test_an_out_removed_mid_list_ends_the_run_at_the_next_block(self):
        """A results file removed while a -pipe list is still open: the next block of the
        report finds it gone and the run ends then, with nothing written into the removed
        file, not once the list ends."""
        folder = pathlib.Path(self.path('bench'))
        folder.mkdir()
        db, _ = bench.build(folder, 1)  # its report passes a block of the results file
        tmpdir = self.path('tmp')
        os.makedirs(tmpdir)
        for quiet in ([], ['-quiet']):
            with self.subTest(quiet=bool(quiet)):
                status, err, held_size = self.run_out_removed_mid_list(db, quiet, tmpdir)
                self.assertEqual(status, 255, err)
                self.assertEqual(err.count('prob writing results file: r.txt: it was removed '
                                           'during the run\n'), 1, err)
                self.assertNotIn(' stays at ', err)
                self.assertEqual(held_size, 0)
                self.assertEqual(os.listdir(tmpdir), [])

    def run_out_removed_mid_list(self, db, quiet, tmpdir):
        """Status, standard error and the bytes written into the removed file: r.txt removed
        once made (held open here, to see what reaches it), then one name written, standard
        input kept open until velk ends or a minute passes."""
        path = self.path('r.txt')
        with open(self.path('err.txt'), 'wb') as err_file:
            child = subprocess.Popen([velk_path(), '-pipe', '-out', 'r.txt'] + quiet,
                                     cwd=self.tmp, env=dict(os.environ, TMPDIR=tmpdir),
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                     stderr=err_file, preexec_fn=no_core_files)
        held = None
        try:
            deadline = time.monotonic() + 60
            while held is None:
                self.assertIsNone(child.poll(), 'velk ended before its results file was made')
                self.assertLess(time.monotonic(), deadline, 'no results file made')
                try:
                    held = os.open(path, os.O_RDONLY)
                except FileNotFoundError:
                    time.sleep(0.002)
            os.unlink(path)
            child.stdin.write(f'{db}\n'.encode())
            child.stdin.flush()
            try:
                child.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.fail('velk went on waiting for names after its results file was removed')
            held_size = os.fstat(held).st_size
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stdin.close()
            if held is not None:
                os.close(held)
        with open(self.path('err.txt'), encoding='utf-8', errors='replace') as f:
            return child.returncode, f.read(), held_size

    def earlier_report(self, db, tmpdir):
        """The report of a run that ended 0, kept aside."""
        got, err = run_with_streams(self, ['-db', db, '-quiet', '-out', 'earlier.txt'], '',
                                    'pipe', 'pipe', None, tmpdir)
        self.assertEqual(got, 0, err)
        return self.path('earlier.txt')

    def test_a_slow_reader_of_a_non_blocking_pipe_gets_every_byte(self):
        """Standard output or standard error handed over as a pipe that its parent set
        non-blocking, read only once velk has filled it: velk waits for the reader, as on a
        blocking pipe, and the reader gets what a blocking pipe gives, byte for byte."""
        folder = pathlib.Path(self.path('bench'))
        folder.mkdir()
        db, _ = bench.build(folder, 1)  # a report of some 800 KB, a dozen pipes full
        os.makedirs(self.path('w'))
        shutil.copy(db, self.path('w', 'x.db'))
        shutil.copy(str(db) + '-wal', self.path('w', 'x.db-wal'))
        os.makedirs(self.path('many'))
        notes = [os.path.join('many', f'notes-{at:04}-' + 'n' * 40 + '.txt') for at in range(1500)]
        for name in notes:  # one line each on standard error: some 100 KB in all
            with open(self.path(name), 'wb') as f:
                f.write(b'case notes\n')
        # (name, args, standard input, the stream read late: 'out' or 'err')
        cases = [
            ('db', ['-db', str(db), '-csv', '-quiet'], '', 'out'),
            ('pipe_list', ['-pipe', '-quiet'], f'{db}\n', 'out'),
            ('enumdir_slack', ['-enumdir', 'w', '-incl_slack', '-quiet'], '', 'out'),
            # The database's "analyzing" and progress lines, then the text files' failures,
            # one after another, so that the pipe fills while velk writes.
            ('messages', ['-pipe', '-incl_slack'], '\n'.join(['w/x.db'] + notes) + '\n', 'err'),
            ('messages_quiet', ['-enumdir', 'many', '-quiet'], '', 'err'),
        ]
        for name, args, stdin, late in cases:
            with self.subTest(name):
                blocking = self.run_read_late(args, stdin, late, False)
                status, got, err, filled = self.run_read_late(args, stdin, late, True)
                self.assertEqual(status, blocking[0], err)
                self.assertTrue(filled, 'the pipe never filled: the case waited for nothing')
                self.assertNotIn(b'Resource temporarily unavailable', err)
                self.assertEqual(self.steady_lines(got, late), self.steady_lines(blocking[1], late),
                                 err)

    def test_a_signal_ends_a_run_waiting_for_a_reader_that_never_reads(self):
        """Standard output or standard error on a pipe that is full before velk starts and is
        never read: velk waits to write its report (the copy gone by then) or its first
        message, and a signal still ends it, its line lost where standard error is stuck."""
        db = self.fixture_copy('sample/wpndatabase.db', 'x.db', companions=())
        tmpdir = self.path('tmp')
        os.makedirs(tmpdir)
        # (name, the stream stuck, whether its pipe is non-blocking for velk, the signal)
        cases = [
            ('blocking', 'out', False, signal.SIGTERM),
            ('non_blocking', 'out', True, signal.SIGTERM),
            ('non_blocking_int', 'out', True, signal.SIGINT),
            ('messages_non_blocking', 'err', True, signal.SIGTERM),
        ]
        for name, stuck, non_blocking, number in cases:
            with self.subTest(name):
                read_end, write_end, _ = full_pipe(non_blocking)
                streams = {'stdout': write_end, 'stderr': subprocess.PIPE} if stuck == 'out' \
                    else {'stdout': subprocess.DEVNULL, 'stderr': write_end}
                child = subprocess.Popen([velk_path(), '-db', db], cwd=self.tmp,
                                         env=e2e.signalled_run_env(tmpdir),
                                         preexec_fn=no_core_files, **streams)
                os.close(write_end)
                while child.poll() is None and not waits_for_room(child.pid):
                    time.sleep(0.001)
                child.send_signal(number)
                try:
                    _, err = child.communicate(timeout=60)
                finally:
                    child.kill()  # a run the signal did not end
                    os.close(read_end)
                err = (err or b'').decode('utf-8', 'replace')
                self.assertEqual(child.returncode, -number, err)
                if stuck == 'out':
                    self.assertTrue(err.endswith(f'interrupted by {number.name}\n'), err)
                self.assertEqual(os.listdir(tmpdir), [])

    @staticmethod
    def steady_lines(text, stream):
        """The lines two runs write alike: the banner's run time and the progress lines,
        drawn as time passes, aside."""
        lines = text.split(b'\n')
        if stream == 'out':
            return lines[2:]
        return [line for line in lines if not line.startswith(b'percent done: ')]

    def run_read_late(self, args, stdin, late, non_blocking):
        """Runs velk with the stream named late on a pipe, non-blocking for velk if asked and
        then read only once velk waits on it full or has ended, the other stream to a file:
        (status, what the late stream got, what the other got, whether the pipe filled)."""
        read_end, write_end = os.pipe()
        if non_blocking:
            fcntl.fcntl(write_end, fcntl.F_SETFL,
                        fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
        with open(self.path('list.txt'), 'wb') as f:
            f.write(stdin.encode())
        # The list from a file: velk never waits for it, so it sleeps only on the late pipe.
        with open(self.path('list.txt'), 'rb') as names, \
                open(self.path('other.txt'), 'w+b') as other:
            streams = {'stdout': write_end, 'stderr': other} if late == 'out' else \
                {'stdout': other, 'stderr': write_end}
            child = subprocess.Popen([velk_path()] + args, cwd=self.tmp, stdin=names,
                                     env=dict(os.environ, TMPDIR=self.tmp),
                                     preexec_fn=no_core_files, **streams)
            # Read once velk waits on the full pipe (it sleeps, and the pipe takes no further
            # write) or has ended.
            room = select.poll()
            room.register(write_end, select.POLLOUT)
            while non_blocking and child.poll() is None and \
                    not (not room.poll(0) and waits_for_room(child.pid)):
                time.sleep(0.001)
            filled = not room.poll(0)
            os.close(write_end)
            got = read_to_end(read_end)
            os.close(read_end)
            status = child.wait(timeout=120)
            other.seek(0)
            return status, got, other.read(), filled


FLIPPER = r'''
import os, sys
target, stop, names = sys.argv[1], sys.argv[2], sys.argv[3:]
open(stop + '.ready', 'w').close()
while not os.path.exists(stop):
    for name in names:
        try:
            os.symlink(target, name)
        except OSError:
            pass
    for name in names:
        try:
            os.unlink(name)
        except OSError:
            pass
'''


# A database with its -wal large enough that copying, reading and reporting each take a
# while, so that signals sent at several moments meet each step.
REPEATED_MB = 24
# When the first signal is sent, each moment tied to what velk has done, never to the clock
# (a busy machine stretches a run, and a second run is no measure of the first): the steps
# of the run to wait for in turn, then a delay in seconds.
# - the copy's folder appears in TMPDIR: the copy being made;
# - the library's -shm beside the copy: the copy read;
# - the report half written;
# - the copy's folder gone again: removed while the report is written;
# - the report whole: the run over, so that a signal ends nothing and velk ends as the run
#   did (the last field of each moment: whether the run must end 0).
MOMENTS = [
    ('copy_begun', ['copy'], 0.0, False),
    ('copy_going', ['copy'], 0.004, False),
    ('copy_read', ['copy', 'shm'], 0.0, False),
    ('report_half', ['copy', 'half'], 0.0, False),
    ('copy_removed', ['copy', 'gone'], 0.0, False),
    ('report_whole', ['copy', 'whole'], 0.0, True),
]
# (name, the two signals, seconds between them, sent through timeout: as timeout sends them,
#  to velk and then to its whole process group, when its time is up)
REPEATED_CASES = [
    ('term_twice', signal.SIGTERM, signal.SIGTERM, 0.003, False),
    ('int_twice_at_once', signal.SIGINT, signal.SIGINT, 0.0, False),
    ('hup_then_term', signal.SIGHUP, signal.SIGTERM, 0.005, False),
    ('timeout_term', signal.SIGTERM, None, None, True),
    ('timeout_int', signal.SIGINT, None, None, True),
    ('timeout_hup', signal.SIGHUP, None, None, True),
]
# timeout's own limit in those cases: never reached, as its time is made up by SIGALRM at
# the moment chosen (timeout takes a SIGALRM as its time being up).
TIMEOUT_LIMIT = '600'
REPORT = 'r.csv'


def bench_and_tmpdir(case, megabytes):
    """A bench database of that size in the case's folder (case.db) and an empty TMPDIR for
    velk's copy (case.tmpdir)."""
    folder = pathlib.Path(case.path('bench'))
    folder.mkdir(parents=True)
    case.db, _ = bench.build(folder, megabytes)
    case.tmpdir = case.path('T')
    os.makedirs(case.tmpdir)


class RepeatedSignals(e2e.Case):
    """Two signals in quick succession, at any moment of a run, leave TMPDIR as it was and
    one true line."""

    def setUp(self):
        super().setUp()
        bench_and_tmpdir(self, REPEATED_MB)

    def start(self, args, prefix=()):
        return subprocess.Popen(list(prefix) + [velk_path(), '-db', str(self.db)] + args,
                                cwd=self.tmp, env=e2e.signalled_run_env(self.tmpdir),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=e2e.behind_the_test, start_new_session=True)

    def whole_report_size(self, args):
        child = self.start(args)
        _, err = child.communicate(timeout=600)
        self.assertEqual((child.returncode, os.listdir(self.tmpdir)), (0, []), err)
        return os.path.getsize(self.path(REPORT))

    def done(self, step, whole):
        """Whether the run has done step (see MOMENTS)."""
        if step == 'copy':
            return bool(os.listdir(self.tmpdir))
        if step == 'shm':
            return any(name.endswith('-shm') for name in files_below(self.tmpdir))
        if step == 'gone':
            return not os.listdir(self.tmpdir)
        size = os.path.getsize(self.path(REPORT)) if os.path.exists(self.path(REPORT)) else 0
        return size >= (whole if step == 'whole' else whole // 2)

    def wait_for(self, child, steps, whole):
        """Until the run has done each step in turn, or has ended."""
        for step in steps:
            while child.poll() is None and not self.done(step, whole):
                time.sleep(0.0002)

    def signalled(self, args, case, moment, whole):
        """The run's status (the signal that ended velk as its negative, also through timeout)
        and its standard error."""
        _, first, second, apart, through_timeout = case
        _, steps, delay, _ = moment
        if os.path.exists(self.path(REPORT)):
            os.remove(self.path(REPORT))
        if through_timeout:
            child = self.start(args, ['timeout', '--preserve-status', '-s', first.name,
                                      TIMEOUT_LIMIT])
        else:
            child = self.start(args)
        self.wait_for(child, steps, whole)
        time.sleep(delay)
        # A run that ended first is left to be reaped: it ended as the run did. Until it is
        # reaped, its pid and group stay its own, even once it has ended.
        if child.poll() is not None:
            pass
        elif through_timeout:
            os.kill(child.pid, signal.SIGALRM)  # timeout's time is up
        else:
            os.kill(child.pid, first)
            time.sleep(apart)
            os.killpg(child.pid, second)  # the group, as timeout's second signal reaches it
        _, err = child.communicate(timeout=600)
        status = child.returncode
        if through_timeout and status > 128:  # the signal that ended velk, as timeout says it
            status = 128 - status
        return status, err.decode('utf-8', 'replace')

    def check_one_true_line(self, status, err):
        """'removed' or 'none' (no copy at that moment), or 'whole' (ended before). The line
        ends with what the results file, made by the run, holds as velk ended."""
        self.assertEqual(os.listdir(self.tmpdir), [], err)
        if status == 0:
            self.assertNotIn('interrupted', err)
            return 'whole'
        self.assertLess(status, 0, err)
        lines = [line for line in err.split('\n') if 'interrupted' in line]
        self.assertEqual(len(lines), 1, err)
        said = f'interrupted by {signal.Signals(-status).name}'
        size = os.path.getsize(self.path(REPORT))
        left = f'a partial report of {size} bytes stays at {REPORT}' if size else \
            f'nothing of the report stays at {REPORT}'
        removed = said + ', private copy of the database removed'
        self.assertIn(lines[0], [f'{said}: {left}', f'{removed}: {left}'])
        return 'removed' if lines[0].startswith(removed) else 'none'

    def test_two_signals_at_any_moment_leave_no_copy_and_one_true_line(self):
        for quiet in ([], ['-quiet']):
            args = ['-csv', '-out', REPORT] + quiet
            whole = self.whole_report_size(args)
            for case in REPEATED_CASES:
                ends = {}
                for moment in MOMENTS:
                    with self.subTest(case[0], quiet=bool(quiet), moment=moment[0]):
                        for left in os.listdir(self.tmpdir):  # an earlier case's failure
                            shutil.rmtree(os.path.join(self.tmpdir, left))
                        status, err = self.signalled(args, case, moment, whole)
                        if moment[3]:
                            self.assertEqual(status, 0, err)
                        ends[moment[0]] = self.check_one_true_line(status, err)
                # The moments that met the copy: a run that got past the copy before the
                # signal reached it is run again.
                for _ in range(e2e.MISSED_MOMENT_TRIES):
                    if 'removed' in ends.values():
                        break
                    ends['copy_begun'] = self.check_one_true_line(
                        *self.signalled(args, case, MOMENTS[0], whole))
                self.assertIn('removed', ends.values(), (case[0], ends))


# A database whose -csv report (some 8 MB, thirty blocks of the results file) takes a while
# to write, so that a signal can meet the report half written.
CUT_MB = 8
# (name, what velk has done when the signal comes, further args). 'copy': its private copy
# is being made, before any report line; 'report': the earlier report emptied away from
# r.csv, the new one being written.
CUT_CASES = [
    ('before_report', 'copy', []),
    ('before_report_quiet', 'copy', ['-quiet']),
    ('mid_report', 'report', []),
    ('mid_report_quiet', 'report', ['-quiet']),
]


class ReportCutByStop(e2e.Case):
    """A signal while r.csv, holding an earlier whole report, is to take the new one: the
    earlier report stays byte for byte until the new one begins; after that the stop line
    says what of the new one stays there."""

    def setUp(self):
        super().setUp()
        bench_and_tmpdir(self, CUT_MB)
        self.report = self.path(REPORT)
        self.earlier = self.path('earlier.csv')

    def start(self, args):
        return subprocess.Popen([velk_path(), '-db', str(self.db), '-csv', '-out', REPORT] + args,
                                cwd=self.tmp, env=e2e.signalled_run_env(self.tmpdir),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=e2e.behind_the_test)

    def reached(self, moment):
        """Whether velk has reached moment (see CUT_CASES), as the files show it."""
        if moment == 'copy':
            return bool(os.listdir(self.tmpdir))
        return os.path.getsize(self.report) != os.path.getsize(self.earlier)

    def still_at(self, moment, child):
        """Whether the run, stopped, is still where moment puts it: alive, and the earlier
        report untouched ('copy') or the new one begun ('report')."""
        return child.poll() is None and \
            (digest(self.report) == digest(self.earlier)) == (moment == 'copy')

    def frozen_at(self, args, moment):
        """A run stopped (SIGSTOP) at moment, r.csv holding the earlier report as it began. A
        run that got past the moment before the stop reached it is run again."""
        for _ in range(e2e.MISSED_MOMENT_TRIES):
            shutil.copyfile(self.earlier, self.report)
            child = self.start(args)
            while child.poll() is None and not self.reached(moment):
                time.sleep(0.0002)
            child.send_signal(signal.SIGSTOP)
            wait_until_stopped(child.pid)
            if self.still_at(moment, child):
                return child
            child.send_signal(signal.SIGCONT)
            child.communicate(timeout=120)
        self.fail(f'every run got past {moment} before it could be stopped')

    def test_the_stop_line_says_what_stays_at_the_results_file(self):
        child = self.start([])
        _, err = child.communicate(timeout=120)
        self.assertEqual(child.returncode, 0, err)
        os.rename(self.report, self.earlier)
        whole = os.path.getsize(self.earlier)
        for name, moment, args in CUT_CASES:
            with self.subTest(name):
                # A run stopped once its last block was going out was over (the signal ends
                # nothing, its report whole): run again.
                for _ in range(e2e.MISSED_MOMENT_TRIES):
                    child = self.frozen_at(args, moment)
                    child.send_signal(signal.SIGTERM)
                    child.send_signal(signal.SIGCONT)
                    _, err = child.communicate(timeout=120)
                    err = err.decode('utf-8', 'replace')
                    if child.returncode != 0:
                        break
                self.assertEqual(child.returncode, -signal.SIGTERM, err)
                self.assertEqual(os.listdir(self.tmpdir), [])
                lines = [line for line in err.split('\n') if 'interrupted' in line]
                self.assertEqual(len(lines), 1, err)
                head, _, left = lines[0].partition(': ')
                self.assertIn(head, ['interrupted by SIGTERM',
                                     'interrupted by SIGTERM, private copy of the database '
                                     'removed'], err)
                if moment == 'copy':
                    self.assertEqual(left, f'left results file {REPORT} as it was')
                    self.assertEqual(digest(self.report), digest(self.earlier))
                    continue
                size = os.path.getsize(self.report)
                self.assertEqual(left, f'a partial report of {size} bytes stays at {REPORT}')
                self.assertTrue(0 < size < whole, size)
                with open(self.report, 'rb') as f:
                    self.assertTrue(f.readline().startswith(b'velk - '))


class OutputNameRace(e2e.Case):
    RUNS = 500

    def test_a_flipped_name_never_reaches_the_evidence(self):
        db = self.fixture_copy('sample/wpndatabase.db', 'in.db', companions=())
        evidence = self.fixture_copy('sample/wpndatabase.db', 'evidence.db', companions=())
        before = digest(evidence), digest(db)
        stop = self.path('stop')
        flipper = subprocess.Popen([sys.executable, '-c', FLIPPER, evidence, stop,
                                    self.path('out.txt'), self.path('d.txt')], cwd=self.tmp)
        statuses = set()
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(stop + '.ready') and time.monotonic() < deadline:
                time.sleep(0.01)
            for _ in range(self.RUNS):
                done = subprocess.run([velk_path(), '-db', 'in.db', '-quiet', '-out', 'out.txt',
                                       '-diags', 'd.txt'], cwd=self.tmp, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=60, check=False)
                statuses.add(done.returncode)
                if done.returncode != 0:
                    self.assertIn(b'prob ', done.stderr)
        finally:
            with open(stop, 'w', encoding='ascii'):
                pass
            flipper.wait(timeout=30)
        # The race was met (a name found as a link to the evidence is refused), and no run
        # ended otherwise than by its status.
        self.assertIn(255, statuses)
        self.assertLessEqual(statuses, {0, 255})
        self.assertEqual((digest(evidence), digest(db)), before)
        self.assertEqual(set(os.listdir(self.tmp)) - {'in.db', 'evidence.db', 'stop', 'stop.ready',
                                                       'out.txt', 'd.txt'}, set())


class BatchOutputFiles(e2e.Case):
    """-out and -diags at a file a batch run may take as an input."""

    def prepare(self):
        plain = self.fixture_copy('sample/wpndatabase.db', 'plain.db', companions=())
        os.makedirs(self.path('f', 'sub'))
        with open(plain, 'rb') as f:
            f.seek((NOTIFICATION_PAGE - 1) * SAMPLE_PAGE)
            page = f.read(SAMPLE_PAGE)
        for name in ('f/page7.bin', 'f/sub/page7.bin', 'page7.bin'):
            with open(self.path(name), 'wb') as f:
                f.write(page)
        for name in ('f/notes.txt', 'notes.txt'):
            with open(self.path(name), 'w', encoding='ascii') as f:
                f.write('case notes\n')
        open(self.path('empty.txt'), 'wb').close()
        earlier = e2e.run(['-db', 'plain.db', '-quiet', '-out', 'f/old.txt', '-diags',
                           'f/old-d.txt'], self.tmp)
        self.assertEqual(earlier.status, 0, earlier.err)

    def test_a_possible_input_is_never_emptied(self):
        chunk = ['-parse_chunk', '-quiet']
        walked = 'it lies in the walked folder '
        listed = 'under -pipe -parse_chunk any file may be an input'
        # (name, args, stdin, status, fragment standard error holds; for a refusal the
        #  fragment after "prob opening file X for R: ")
        cases = [
            ('enumdir_out_at_chunk', ['-enumdir', 'f', '-out', 'f/page7.bin'] + chunk, '', 255,
             walked),
            ('enumdir_diags_at_chunk', ['-enumdir', 'f', '-diags', 'f/page7.bin'] + chunk, '',
             255, walked),
            ('enumdir_out_below_depth', ['-enumdir', 'f', '-out', 'f/sub/page7.bin'] + chunk, '',
             255, walked),
            ('enumdir_database_mode', ['-enumdir', 'f', '-quiet', '-out', 'f/notes.txt'], '', 255,
             walked),
            ('pipe_out_at_listed_chunk', ['-pipe', '-out', 'page7.bin'] + chunk, 'page7.bin\n',
             255, listed),
            ('pipe_diags_at_unlisted_file', ['-pipe', '-diags', 'notes.txt'] + chunk,
             'page7.bin\n', 255, listed),
            # Earlier output of velk is replaced, and the walk skips it.
            ('enumdir_earlier_report', ['-enumdir', 'f', '-out', 'f/old.txt'] + chunk, '', 0,
             'skipping f/old.txt: it is the results file'),
            ('enumdir_earlier_diags', ['-enumdir', 'f', '-diags', 'f/old-d.txt'] + chunk, '', 0,
             'skipping f/old-d.txt: it is the diagnostics file'),
            ('pipe_empty_file', ['-pipe', '-out', 'empty.txt'] + chunk, 'page7.bin\n', 0, ''),
            # A list is read only after the output is emptied, and a listed name's companions
            # need not look like SQLite data: any file may be an input there too.
            ('pipe_database_mode', ['-pipe', '-quiet', '-out', 'notes.txt'], 'plain.db\n', 255,
             'under -pipe any file may be an input'),
            ('enumdir_outside_the_folder', ['-enumdir', 'f', '-out', 'notes.txt'] + chunk, '',
             255, 'under -enumdir -parse_chunk any file may be an input'),
        ]
        for name, args, stdin, status, said in cases:
            with self.subTest(name):
                result, before = self.run_prepared(args, stdin.encode())
                self.assertEqual(result.status, status, result.err)
                if status == 0:
                    self.assertIn(said, result.err)
                    continue
                target = args[args.index('-out' if '-out' in args else '-diags') + 1]
                role = 'output' if '-out' in args else 'diagnostics'
                self.assertIn(f'prob opening file {target} for {role}: {said}', result.err)
                self.assertEqual(result.out, '')
                self.assertEqual(e2e.folder_bytes(self.tmp), before, 'a file was written')


class WalkCompanions(e2e.Case):
    """Companions read with their database; every failure with its cause."""

    def test_companions_and_reasons(self):
        # (name, how the folder w is filled, args after the input, status, notifications,
        #  fragments standard error holds, fragments it must not hold)
        cases = [
            ('wal_beside_its_database', self.sample_with_wal, ['-enumdir', 'w'], 0,
             e2e.SAMPLE_LIVE, [], ['prob ', 'x.db-wal']),
            ('real_with_companions', self.real_with_companions, ['-enumdir', 'w'], 0,
             e2e.REAL_ROWS, [], ['prob ']),
            ('lone_log_and_text', self.lone_log_and_text, ['-enumdir', 'w'], 255, 0,
             ['prob processing file w/y.db-wal: not an SQLite database: a write-ahead log, '
              'read as the "-wal" beside its database (w/y.db is not there) or alone as a '
              'chunk (-parse_chunk)\n',
              'prob processing file w/notes.txt: not an SQLite database\n'], []),
            # A log given in its database's place: the line names the database to give.
            ('log_given_as_database', self.sample_with_wal, ['-db', 'w/x.db-wal'], 255, 0,
             ['prob processing file w/x.db-wal: not an SQLite database: a write-ahead log, '
              'read as the "-wal" beside its database (-db w/x.db) or alone as a chunk '
              '(-parse_chunk)\n'], []),
            ('chunks_read_alone', self.sample_with_wal, ['-enumdir', 'w', '-parse_chunk'], 0,
             None, ['analyzing w/x.db-wal\n', 'analyzing w/x.db\n'], []),
            ('chunk_empty', self.chunk_files, ['-db', 'w/empty.bin', '-parse_chunk'], 255, 0,
             ['prob accessing file w/empty.bin: the file is empty\n'], []),
            ('chunk_folder', self.chunk_files, ['-db', 'w/sub', '-parse_chunk'], 255, 0,
             ['prob accessing file w/sub: a folder, not a regular file\n'], []),
            ('chunk_missing', self.chunk_files, ['-db', 'w/gone.bin', '-parse_chunk'], 255, 0,
             ['prob accessing file w/gone.bin: No such file or directory\n'], []),
            ('walked_chunk_failures', self.chunk_files, ['-enumdir', 'w', '-parse_chunk'], 255,
             0, ['prob accessing file w/empty.bin: the file is empty\n'], []),
        ]
        for name, fill, args, status, rows, said, unsaid in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                os.makedirs(self.path('w'))
                fill()
                result = self.velk(args + ['-csv'])
                self.assertEqual(result.status, status, result.err)
                if rows is not None:
                    self.assertEqual(len(result.report()[1:]), rows, result.out)
                for fragment in said:
                    self.assertEqual(result.err.count(fragment), 1, result.err)
                for fragment in unsaid:
                    self.assertNotIn(fragment, result.err)

    def sample_with_wal(self):
        self.fixture_copy('sample/wpndatabase.db', 'w/x.db')

    def real_with_companions(self):
        self.real_copy('w/wpndatabase.db')
        # An empty log and an index of zeros: what the platform leaves after a checkpoint.
        open(self.path('w/wpndatabase.db-wal'), 'wb').close()
        with open(self.path('w/wpndatabase.db-shm'), 'wb') as f:
            f.write(b'\0' * 32768)

    def lone_log_and_text(self):
        db = self.fixture_copy('sample/wpndatabase.db', 'y.db')
        os.rename(db + '-wal', self.path('w/y.db-wal'))
        with open(self.path('w/notes.txt'), 'w', encoding='ascii') as f:
            f.write('case notes\n')

    def chunk_files(self):
        open(self.path('w/empty.bin'), 'wb').close()
        os.makedirs(self.path('w/sub'))


if __name__ == '__main__':
    e2e.run_module_suite()
