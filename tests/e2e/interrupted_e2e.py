#!/usr/bin/env python3
"""A hot journal's interrupted transaction, read as an examiner reads it: the live rows are
the rolled-back database's, each once; every version the transaction wrote into the main
file is found by -incl_slack as by -carve, under the transaction's label ("main db page to
be overwritten from journal"), with the values written; a persisted journal gives every
record it holds; a damaged header costs what a sound one costs.

The databases are the committed hot-journal pairs of tests/data/ownvalues, the
interrupted/added_column pair, the staleindex pairs, the journal fixture with a damaged
header, and seeded databases of tests/data/generate_platform.py
(written when the test runs), each seed one whose interrupted transaction takes the shape
a case is about.

    python3 tests/e2e/interrupted_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import collections
import os
import resource
import subprocess
import time

import live_rows_e2e as lr
import truth_e2e as te
import velk_e2e as e2e

TRANSACTION = te.OVERWRITTEN
# Seeds whose interrupted transaction takes a case's shape (generate_platform's rollback
# shapes): run -> seeds.
ADDED_COLUMN = {'CRASH': [7],  # committed: page 1 in the file declares the column
                'DELETE': [2]}  # open: page 1 never reached the file
# A transaction of rows of every Type, spilling payloads: -carve's walk reads what the
# record finder does not.
SPILLED = {'CRASH': [2, 9], 'DELETE': [4]}
# A free leaf taken back while the freelist trunk stayed unwritten (DELETE 7, TRUNCATE 3);
# the file grown while page 1 still counts the old pages (TRUNCATE 6).
TAKEN_PAGES = {'DELETE': [7], 'TRUNCATE': [3, 6]}
# Many commits in PERSIST mode: older records lie past newer ones at their own alignment.
PERSISTED = {'PERSIST': [15]}


def seeds_of(table):
    return [(run, seed) for run, seeds in table.items() for seed in seeds]


class InterruptedTransaction(e2e.Case):
    def generated(self, run, seed):
        versions = []
        db = lr.generate(self.path(run, str(seed)), seed, run, versions=versions)
        files, places, page_size = te.texts_in_files(db)
        return db, versions, files, places, page_size

    def examined(self, db, versions, mode):
        result = te.run_velk(db, mode)
        self.assertIn(result.status, (0, 255), result.err)
        rows = te.report_rows(result.out)
        faults, seen, _ = te.examine(0, mode, versions, rows)
        return rows, faults, seen

    def report(self, db, mode):
        """velk's CSV report of db in mode (-incl_slack or -carve), which must succeed."""
        result = self.velk(['-db', db, mode, '-csv', '-all_fields', '-csv_separator',
                            lr.SEPARATOR, '-quiet'])
        self.assertEqual(result.status, 0, result.err)
        return result

    def test_live_rows_once_beside_a_hot_journal(self):
        """A leaf the transaction unlinked is still the rolled-back database's: its rows are
        live, and no carve gives them again as "carve main"."""
        for page_size in (1024, 2048):
            db = self.fixture_copy(f'ownvalues/hot_{page_size}/wpndatabase.db')
            expected = lr.library_rows(db, self.path(f'library_{page_size}'))
            for mode, live in (('-carve', lr.LIVE_UNDER_CARVE), ('-incl_slack', {lr.LIB})):
                with self.subTest(page_size=page_size, mode=mode):
                    result = self.report(db, mode)
                    rows = lr.velk_rows(result)
                    shown = collections.Counter(row.key[0] for row in rows
                                                if row.label in live | te.ob.LIVE)
                    self.assertEqual(shown, collections.Counter(key[0] for key in expected))

    def test_added_column_committed_before_the_crash(self):
        """tests/data/interrupted/added_column: the transaction added a column and 30 rows, and
        its commit reached the file: each of the 30 is found once under the transaction's
        label by -incl_slack and by -carve, with its Order and Id, none live; the 40
        committed rows are the live ones."""
        db = self.fixture_copy('interrupted/added_column/wpndatabase.db')
        for mode in ('-incl_slack', '-carve'):
            with self.subTest(mode=mode):
                result = self.report(db, mode)
                added = collections.Counter()
                live = collections.Counter()
                for row in lr.velk_rows(result):
                    order, nid, payload = row.key[0], row.key[1], row.key[4]
                    if row.label in lr.LIVE_UNDER_CARVE | te.ob.LIVE:
                        live[order] += 1
                    elif f'VELK-JGEN-ADDED-{int(order or 0):05d}' in payload:
                        self.assertEqual((row.label, nid), (TRANSACTION, str(5000 + int(order))))
                        added[order] += 1
                self.assertEqual(added, collections.Counter(str(o) for o in range(1000, 1030)))
                self.assertEqual(live, collections.Counter(str(o) for o in range(10, 401, 10)))

    def test_rows_on_a_leaf_a_stale_index_reaches(self):
        """tests/data/staleindex: the transaction cleared Orders 1 to 200 and wrote Orders 301
        to 400 into the pages that freed, one of them a leaf the file's own index tree still
        links to. Every new row whose marker lies in the main file is found once under the
        transaction's label by -incl_slack and by -carve, with its Id, none live; Orders 1 to
        300 are the live rows."""
        for page_size in (4096, 1024):
            relative = f'staleindex/stale_{page_size}.db'
            with open(os.path.join(e2e.DATA, relative), 'rb') as f:
                main = f.read()
            in_main = collections.Counter(str(o) for o in range(301, 401)
                                          if f'VELK-STALE-NEW-{o:05d}'.encode() in main)
            self.assertGreater(len(in_main), 50, relative)
            db = self.fixture_copy(relative)
            for mode in ('-incl_slack', '-carve'):
                with self.subTest(page_size=page_size, mode=mode):
                    result = self.report(db, mode)
                    new = collections.Counter()
                    live = collections.Counter()
                    for row in lr.velk_rows(result):
                        order, nid, payload = row.key[0], row.key[1], row.key[4]
                        if payload.startswith('VELK-STALE-NEW-'):
                            # Known by its marker: a row whose rowid was not read shows an
                            # empty Order.
                            marked = int(payload[15:20])
                            self.assertEqual((row.label, nid), (TRANSACTION, str(7000 + marked)))
                            self.assertIn(order, (str(marked), ''))
                            new[str(marked)] += 1
                        elif row.label in lr.LIVE_UNDER_CARVE | te.ob.LIVE:
                            live[order] += 1
                    self.assertEqual(sorted(in_main - new, key=int), [], 'not found')
                    self.assertEqual(new, in_main)
                    self.assertEqual(live, collections.Counter(str(o) for o in range(1, 301)))

    def test_transaction_found_whole_under_its_label(self):
        """Every version the transaction wrote into the main file, of a Type the finder takes,
        is found by -incl_slack and by -carve alike, under the transaction's label, with its
        values: a transaction that added a column (its records read with its own layout), one
        whose rows spill or whose Types only a walk reads, and one that took pages off the
        freelist or past the page count without the file's trunk or page 1 saying so."""
        for run, seed in seeds_of(ADDED_COLUMN) + seeds_of(SPILLED) + seeds_of(TAKEN_PAGES):
            db, versions, files, places, page_size = self.generated(run, seed)
            uncommitted = te.uncommitted_in_main(versions, places)
            self.assertTrue(uncommitted, f'{run} seed {seed}: nothing uncommitted in the file')
            found = {}
            for mode in te.MODES:
                with self.subTest(run=run, seed=seed, mode=mode):
                    rows, faults, seen = self.examined(db, versions, mode)
                    self.assertEqual([te.fault_text(f) for f in faults], [])
                    self.assertFalse(set(uncommitted) & seen.live)
                    found[mode] = set(uncommitted) & seen.recovered
                    labelled = set(uncommitted) & seen.overwritten
                    self.assertEqual(found[mode] - labelled, set(),
                                     'found under another label')
            with self.subTest(run=run, seed=seed):
                self.assertEqual(found['incl_slack'], found['carve'])
                named = {v.text: v for v in versions if v.text}
                findable = {t for t in uncommitted if named[t].type.startswith(te.FINDER_TYPES)}
                missed = sorted(findable - found['carve'])
                self.assertEqual(missed, [], '; '.join(
                    f'{t} at {te.where(files, *places[t][0], page_size)}' for t in missed[:5]))

    def test_persisted_journal_gives_every_record(self):
        """Every superseded version a persisted journal holds, as -parse_chunk of the journal
        alone finds it, is found beside its database by -incl_slack, with its values."""
        for run, seed in seeds_of(PERSISTED):
            db, versions, _, _, _ = self.generated(run, seed)
            seen = {}
            for mode in ('incl_slack', 'parse_chunk_journal'):
                _, faults, seen[mode] = self.examined(db, versions, mode)
                self.assertEqual([te.fault_text(f) for f in faults], [], mode)
            with self.subTest(run=run, seed=seed):
                self.assertTrue(seen['parse_chunk_journal'].recovered)
                self.assertEqual(seen['parse_chunk_journal'].recovered -
                                 seen['incl_slack'].recovered, set())


class DamagedStatedSize(e2e.Case):
    """The journal fixture with the database's size when its transaction began (bytes 16 to
    19 of the -journal) set to ff ff ff ff: said, and read in the time and memory the sound
    journal takes, with the same rows."""

    def run_measured(self, db, mode):
        # Run beside the database, named alone: the two reports then name it alike.
        args = [e2e.VELK, '-db', os.path.basename(db), '-csv', '-quiet'] + ([mode] if mode else [])
        started = time.monotonic()
        child = subprocess.Popen(args, cwd=os.path.dirname(db), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        out, err = child.communicate()
        seconds = time.monotonic() - started
        return e2e.Run(child.returncode, out.decode('utf-8', 'replace'),
                       err.decode('utf-8', 'replace')), seconds

    def test_size_the_files_cannot_hold(self):
        sound = self.fixture_copy('journal/wpndatabase.db', 'sound/wpndatabase.db')
        damaged = self.fixture_copy('journal/wpndatabase.db', 'damaged/wpndatabase.db')
        with open(damaged + '-journal', 'r+b') as f:
            f.seek(16)
            f.write(b'\xff\xff\xff\xff')
        for mode in ('', '-incl_slack', '-carve'):
            with self.subTest(mode=mode):
                good, _ = self.run_measured(sound, mode)
                bad, seconds = self.run_measured(damaged, mode)
                self.assertEqual(bad.status, 0, bad.err)
                self.assertIn('wpndatabase.db-journal: its header states 4294967295 pages',
                              bad.err)
                self.assertNotIn('states', good.err)
                self.assertEqual(bad.report(), good.report())
                # The sound journal takes hundredths of a second; the damaged one took seconds
                # and half a gigabyte.
                self.assertLess(seconds, 5)
        # The largest peak of any child this process ran (KiB): the damaged field once
        # sized 530 MB.
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, 200 * 1024)


if __name__ == '__main__':
    e2e.run_module_suite()
