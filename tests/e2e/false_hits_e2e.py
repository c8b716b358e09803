#!/usr/bin/env python3
"""No notification from bytes that hold none: -parse_chunk on random bytes, and on the files
of databases other applications keep (a browser's history, a mail index, a photo catalogue,
with rows deleted and their log left beside), reports no row. The finder and the bounds it
uses must never make a row of chance bytes.

    python3 tests/e2e/false_hits_e2e.py --velk build/velk --data tests/data --real ../shared/data/real
"""

import os
import random
import sqlite3

import velk_e2e as e2e

RANDOM_SIZES = [4096, 65536, 1 << 20, 3 << 20]

SCHEMAS = {
    'history': ['CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT, title TEXT, visits INTEGER, '
                'typed INTEGER, last_visit INTEGER, hidden INTEGER)',
                'CREATE TABLE visits (id INTEGER PRIMARY KEY, url INTEGER, visit_time INTEGER, '
                'from_visit INTEGER, transition INTEGER, segment INTEGER, duration INTEGER)'],
    'mail': ['CREATE TABLE messages (id INTEGER PRIMARY KEY, folder INTEGER, sender TEXT, '
             'subject TEXT, body BLOB, received INTEGER, flags INTEGER, size INTEGER, '
             'thread TEXT, tags TEXT)'],
    'photos': ['CREATE TABLE items (id INTEGER PRIMARY KEY, kind TEXT, path TEXT, thumb BLOB, '
               'width INTEGER, height INTEGER, taken INTEGER, added INTEGER, place TEXT, '
               'rating INTEGER, face_count INTEGER, checksum BLOB)'],
}
WORDS = ['toast', 'tile', 'badge', 'raw', 'home', 'inbox', 'photo', 'https', 'index', 'mail',
         'summer', 'report', 'Grüße', '東京']


def value(rng, declared):
    if 'INTEGER' in declared:
        return rng.choice([0, 1, rng.randrange(1 << 16), rng.randrange(1 << 40),
                           133275328361186704 + rng.randrange(1 << 40), None])
    if 'BLOB' in declared:
        return bytes(rng.randrange(256) for _ in range(rng.choice([16, 20, 200, 3000])))
    return ' '.join(rng.choice(WORDS) for _ in range(rng.randint(1, 30)))


def other_database(path, kind, seed, page_size):
    rng = random.Random(seed)
    con = sqlite3.connect(path, isolation_level=None)
    con.execute(f'PRAGMA page_size={page_size}')
    con.execute('PRAGMA journal_mode=WAL')
    con.execute('PRAGMA secure_delete=OFF')
    con.execute('PRAGMA wal_autocheckpoint=0')
    for sql in SCHEMAS[kind]:
        con.execute(sql)
    tables = [(sql.split()[2], [c.strip().split(' ', 1) for c in
                                sql[sql.index('(') + 1:-1].split(',')][1:])
              for sql in SCHEMAS[kind]]
    for step in range(60):
        con.execute('BEGIN')
        for name, columns in tables:
            rows = [[value(rng, declared) for _, declared in columns]
                    for _ in range(rng.randint(1, 12))]
            marks = ', '.join('?' * len(columns))
            con.executemany(f'INSERT INTO {name} ({", ".join(c for c, _ in columns)}) '
                            f'VALUES ({marks})', rows)
            if step % 3 == 2:
                con.execute(f'DELETE FROM {name} WHERE id % 5 = ?', (rng.randrange(5),))
        con.execute('COMMIT')
        if step == 30:
            con.execute('PRAGMA wal_checkpoint(FULL)')
    return con  # open: its log stays beside the file


class FalseHits(e2e.Case):
    def rows_of(self, path):
        result = self.velk(['-db', path, '-parse_chunk', '-csv', '-quiet'])
        self.assertIn(result.status, (0, 255), result.err)
        return [line for line in result.report()[1:] if line.strip()]

    def test_random_bytes_give_no_row(self):
        for size in RANDOM_SIZES:
            for seed in range(3):
                with self.subTest(size=size, seed=seed):
                    path = self.path(f'random{size}_{seed}.bin')
                    with open(path, 'wb') as f:
                        f.write(random.Random(seed * 7919 + size).randbytes(size))
                    self.assertEqual(self.rows_of(path), [])

    def test_other_applications_databases_give_no_row(self):
        for kind in SCHEMAS:
            for page_size in (1024, 4096, 32768):
                with self.subTest(kind=kind, page_size=page_size):
                    path = self.path(f'{kind}{page_size}.db')
                    con = other_database(path, kind, page_size, page_size)
                    try:
                        for name in (path, path + '-wal'):
                            self.assertEqual(self.rows_of(name), [], name)
                    finally:
                        con.close()


if __name__ == '__main__':
    e2e.run_module_suite()
