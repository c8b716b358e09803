#!/usr/bin/env python3
"""Rollback journals as the platform leaves them (tests/data/journalgen).

- A transaction open while the files were copied (DELETE and PERSIST mode): under -carve the
  live-labelled rows are the library's rows (it rolls the journal back), each once; none of
  the transaction's inserts has a live label; a committed row whose page the transaction
  changed is read from the page's image in the journal: "journal file valid page", its DB
  the -journal, its record offset inside that image.
- A commit whose journal's deletion was lost (4096- and 1024-byte pages): under -incl_slack
  and -carve every row the transaction inserted, all in the main file, is reported as
  "main db page to be overwritten from journal", and none has a live label.
- A persisted journal of several transactions, its header zeroed, holding two images of one
  page: every version -parse_chunk finds in the journal file is found under -incl_slack as
  "carve journal", the later image's included.
- A persisted journal read alone, its header zeroed (persist_cut): a record whose payload
  spilled onto overflow pages the journal does not hold is cut at its local part, at the
  page size the journal's records give, and its row is marked truncated with every value
  past the cut empty; none is read from the journal's next images.
"""

import csv
import os
import pathlib
import re
import sys

import live_rows_e2e as lr
import velk_e2e as e2e

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'data'))
import fixtures_journalgen as jg  # noqa: E402  (the fixtures' rows and journal readers)
import make_fixtures as mf  # noqa: E402

OVERWRITTEN = 'main db page to be overwritten from journal'
CARVED_JOURNAL = 'carve journal'
LIVE = lr.LIVE_UNDER_CARVE | {lr.LIB}
MODES = ['-incl_slack', '-carve']


def kinds_of(rows):
    """(marker kind, Order) -> the labels of the rows whose payload shows the marker."""
    found = {}
    for row in rows:
        for kind, order in jg.MARKER.findall(row.key[4]):
            found.setdefault((kind, int(order)), []).append(row)
    return found


class Journals(e2e.Case):
    def rows(self, db, *args):
        result = self.velk(['-db', db, '-csv', '-all_fields', '-quiet', *args])
        self.assertEqual(result.status, 0, result.err)
        return lr.velk_rows(result)

    def test_open_transaction_is_rolled_back_under_carve(self):
        for name in jg.OPEN_CASES:
            with self.subTest(db=name):
                db = self.fixture_copy(f'{jg.FOLDER}/{name}')
                expected = lr.library_rows(db, self.path('library', name))
                rows = self.rows(db, '-carve')
                live = [row for row in rows if row.label in lr.LIVE_UNDER_CARVE]
                found = lr.differences(expected, live, [r for r in rows if r not in live])
                found['uncommitted shown live'] = [
                    f'{order} ({row.label} {row.place})'
                    for (kind, order), shown in kinds_of(live).items() for row in shown
                    if kind == 'UNCOMMITTED']
                found['not read from its image'] = self.off_images(db, live)
                found = {kind: items for kind, items in found.items() if items}
                if found:
                    self.fail(f'{name}: {len(expected)} library rows, {len(live)} live: '
                              f'{lr.summary(found)}')

    def off_images(self, db, live):
        """The rows that a page image of the journal holds, in the rolled-back database, and
        that are not read there as "journal file valid page", and the rows so labelled that
        lie elsewhere."""
        journal = pathlib.Path(db + '-journal').read_bytes()
        data, _ = jg.rolled_back(pathlib.Path(db), pathlib.Path(self.path('rolled')))
        main = pathlib.Path(db).read_bytes()
        leaves = jg.leaf_rows(data, mf.root_page(self.path('rolled', os.path.basename(db)),
                                                 'Notification'), mf.PAGE_SIZE)
        images = {}
        for number, at in jg.journal_images(journal, mf.PAGE_SIZE):
            images.setdefault(number, at)
        # Rows whose page the transaction changed in the main file: read elsewhere, wrong.
        changed = {o for o, page in leaves.items()
                   if page in images and mf.page_slice(main, page) != mf.page_slice(data, page)}
        self.assertTrue(changed)
        wrong = []
        for row in live:
            order = int(row.key[0]) if row.key[0].isdigit() else None
            page = leaves.get(order)
            at = int(row.place.split('@')[1], 16) if '@0x' in row.place else -1
            in_image = row.place.startswith('journal@') and page in images and \
                images[page] <= at < images[page] + mf.PAGE_SIZE
            if (row.label == lr.JOURNAL_PAGE) != (page in images) or \
                    (row.label == lr.JOURNAL_PAGE) != in_image:
                wrong.append(f'{order} page {page}{" changed" if order in changed else ""} '
                             f'({row.label} {row.place})')
        return sorted(wrong)

    def test_lost_journal_deletion_leaves_overwritten_pages(self):
        for name in jg.CRASH_CASES:
            db = self.fixture_copy(f'{jg.FOLDER}/{name}')
            main = pathlib.Path(db).read_bytes()
            inserted = jg.markers_in(main, 'CRASH', jg.CRASH_INSERTED)
            self.assertEqual(len(inserted), 100)
            for mode in MODES:
                with self.subTest(db=name, mode=mode):
                    found = kinds_of(self.rows(db, mode))
                    labels = {o: sorted({row.label for row in found.get(('CRASH', o), [])})
                              for o in inserted}
                    wrong = [f'{o} {labels[o]}' for o in inserted
                             if OVERWRITTEN not in labels[o] or set(labels[o]) & LIVE]
                    if wrong:
                        self.fail(f'{name} {mode}: {len(wrong)} of {len(inserted)} rows the '
                                  f'rollback undoes not "{OVERWRITTEN}" alone: '
                                  f'{", ".join(wrong)}')

    def test_every_image_of_a_persisted_journal_is_carved(self):
        db = self.fixture_copy(f'{jg.FOLDER}/{jg.PERSIST_NAME}')
        chunk = set(kinds_of(self.rows(db + '-journal', '-parse_chunk')))
        # The first transaction's rows of the last leaf lie in the journal's later image of
        # that leaf alone.
        self.assertIn(('VERSION-1', jg.PERSIST_ORDERS[-1]), chunk)
        carved = {key for key, rows in kinds_of(self.rows(db, '-incl_slack')).items()
                  if any(row.label == CARVED_JOURNAL for row in rows)}
        missed = sorted(chunk - carved)
        if missed:
            self.fail(f'{len(missed)} of {len(chunk)} versions -parse_chunk finds in the '
                      f'journal not carved from it: {missed}')

    def test_a_record_past_its_image_is_cut_in_a_persisted_journal_read_alone(self):
        journal = self.fixture_copy(f'{jg.FOLDER}/{jg.CUT_NAME}')
        result = self.velk(['-db', journal, '-parse_chunk', '-csv', '-all_fields', '-quiet'])
        self.assertEqual(result.status, 0, result.err)
        header, *rows = list(csv.reader(result.report()))
        at = {caption.strip(): i for i, caption in enumerate(header)}
        cut = [row for row in rows
               if row[at['Payload']].startswith(jg.CUT_TEXT.decode())]
        self.assertEqual(len(cut), 1, rows)
        row = cut[0]
        self.assertIn('"truncated":"true"', row[at['Misc data']])
        # Order, Id and HandlerId lie before the payload, in the image: they are shown.
        self.assertEqual(row[at['Order']], '1099511626072')
        self.assertEqual(row[at['Type']], 'raw')
        past = {caption: row[at[caption]] for caption in
                ('Tag', 'Group', 'Notification ArrivalTime', 'Notification ExpiryTime',
                 'DataVersion', 'PayloadType')}
        self.assertEqual({c: v for c, v in past.items() if v.strip()}, {},
                         'values past the payload\'s local part')


if __name__ == '__main__':
    e2e.run_module_suite()
