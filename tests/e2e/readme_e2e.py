#!/usr/bin/env python3
"""Acceptance cases: the README, and the rules it links to, say what this build does.

    python3 tests/e2e/readme_e2e.py --velk build/velk --data tests/data --real ../shared/data/real

The README leads with what a new user needs, in a fixed order, and the documents it links to
exist, down to the headings it links to; its column section names every caption the
report's header writes, in order. Every option the README's "Options" section names is one
velk knows, and each of its two tables lists only what the usage text shows (or leaves out);
the help words it names answer as it says; the messages and forms the README or the rules it
links to quote for a run are the ones the run writes.
"""

import os
import re

import velk_e2e as e2e

OPTION_WORD = re.compile(r'-[a-z][a-z0-9_]*')
RULES = 'docs/rules.md'
# The README's first sections: what velk does, how to set it up and run it, then what it
# writes.
FIRST_SECTIONS = ['What velk does', 'Set-up: two commands', 'Quick start', 'Options',
                  'Report columns', 'Where recovered rows come from']


def document(relative):
    with open(os.path.join(e2e.DATA, '..', '..', relative), encoding='utf-8') as f:
        return f.read()


def readme():
    return document('README.md')


def section(text, heading):
    """The text under a heading, up to the next heading of the same or a higher level."""
    level = heading.split(' ', 1)[0]
    start = text.index('\n' + heading + '\n') + len(heading) + 2
    ends = [m.start() for m in re.finditer(r'\n#{1,%d} ' % len(level), text[start:])]
    return text[start:start + ends[0]] if ends else text[start:]


def options_named(text, first_column=False):
    """The option words of the backquoted spans in text (or in its tables' first column)."""
    if first_column:
        text = '\n'.join(line.split(' | ')[0] for line in text.split('\n') if line.startswith('| `'))
    words = (span.split()[0] for span in re.findall(r'`([^`]+)`', text) if span.split())
    return sorted({w for w in words if OPTION_WORD.fullmatch(w)})


def quoted_list(sentence):
    return re.findall(r'`([^`]+)`', sentence)


# (arguments after "-db x.db", what the README says, stream, pattern the run writes, status)
QUOTED = [
    (['-out', '-incl_slack'], '"missing value for -out"', 'err', r'^missing value for -out\n',
     255),
    (['-incl_slack', '-out'], 'the banner on stdout', 'out', r'^velk - .+ -\n', 255),
    (['-quiet', '-csv_separator', ''], '"bad value for -csv_separator: VALUE"', 'err',
     r'^bad value for -csv_separator: ""\n', 255),
    (['-quiet', '-pipe', '-filter_sig', '5|0'],
     '"bad value for -filter_sig: 5\\|0 (a byte is two hexadecimal digits: 5)"', 'err',
     r'^bad value for -filter_sig: 5\|0 \(a byte is two hexadecimal digits: 5\)\n', 255),
    (['-quiet', '-pipe', '-cmd_start_time', '2023-13-45'],
     '"bad value for -cmd_start_time: 2023-13-45 (no such date or time)"', 'err',
     r'^bad value for -cmd_start_time: 2023-13-45 \(no such date or time\)\n', 255),
    (['-quiet', '-pipe', '-cmd_start_time', '1601-01-01'],
     '"bad value for -cmd_start_time: 1601-01-01 (velk reads dates from 1900-01-01 to '
     '3000-12-31)"', 'err',
     r'^bad value for -cmd_start_time: 1601-01-01 \(velk reads dates from 1900-01-01 to '
     r'3000-12-31\)\n', 255),
    (['-quiet', '-timeformat', 'mm:hh:ss'],
     '"bad value for -timeformat: mm:hh:ss (a time is written hh:mm:ss, or hh:mm:ss.xxx with 3 '
     'to 9 x for its fraction digits)"', 'err',
     r'^bad value for -timeformat: mm:hh:ss \(a time is written hh:mm:ss, or hh:mm:ss.xxx with '
     r'3 to 9 x for its fraction digits\)\n', 255),
    (['-quiet', '-base10'],
     '"option not used: -base10 (only -csvl2t and -all_fields write numbers in a base)"', 'err',
     r'^option not used: -base10 \(only -csvl2t and -all_fields write numbers in a base\)\n', 0),
    (['-quiet', '-all_fields', '-base16', '-base10'], '"option not used: -base10 (-base16 wins)"',
     'err', r'^option not used: -base10 \(-base16 wins\)\n', 0),
    (['-quiet', '-pipe', '-out', 'r.csv'],
     '"removed results file r.csv: the run failed before any report line"', 'err',
     r'^removed results file r.csv: the run failed before any report line\n', 255),
    (['-quiet', '-dateformat', 'dd/mm-yyyy'],
     '"bad value for -dateformat: T, using default format"', 'err',
     r'^bad value for -dateformat: dd/mm-yyyy, using default format\n', 0),
    (['-quiet', '-out', 'r.txt', '-append'], '"option not used: -append"', 'err',
     r'^option not used: -append\b', 0),
    (['-quiet', '-xml'], '"option ignored by velk: -xml"', 'err',
     r'^option ignored by velk: -xml\n', 0),
    (['-quiet', 'zz'], '"unknown option ignored: ARG"', 'err', r'^unknown option ignored: zz\n', 0),
    (['-quiet', ' -csv'], "`unknown option ignored: ' -csv'`", 'err',
     r"^unknown option ignored: ' -csv'\n", 0),
    (['-quiet', '-profile'], '`->0 secs`', 'err', r'^->\d+ secs\n\Z', 0),
    (['-quiet'], 'written `mm/dd/yyyy` unless', 'out', r'^Run time: \d\d/\d\d/\d{4} ', 0),
    (['-quiet', '-dateformat', 'yyyy-mm-dd'], 'run date follows an accepted',
     'out', r'^Run time: \d{4}-\d\d-\d\d ', 0),
]

# (the name velk is started by, fixture, arguments after "-db FIXTURE -quiet", what the README
# or the rules say, pattern, whether a report line matches it)
REPORTED = [
    ('build/velk', 'values/values.db', [], "a payload's `a | b` as `a ; b`", r">Pipe ; and ",
     True),
    ('build/velk', 'values/values.db', ['-multiline'], '`-multiline` writes it as stored',
     r">Pipe \| and ", True),
    ('/tmp/x/my-velk', 'sample/wpndatabase.db', ['-csvl2t'],
     '`my-velk (vestrel)` for a copy started as `/tmp/x/my-velk`', r",my-velk \(vestrel\),db: ",
     True),
    ('build/velk', 'sample/wpndatabase.db', ['-incl_slack', '-all_fields'],
     'No handler is shown as a row of its own', r'VELK-DELETED-HANDLER-1', False),
]


class ReadmeOptions(e2e.Case):
    def setUp(self):
        super().setUp()
        self.text = readme()
        self.options = section(self.text, '## Options')
        self.usage = self.velk(['-h']).err
        self.usage_words = set(re.findall(r'(?<![\w-])-[a-z][a-z0-9_]*', self.usage))

    def test_each_table_lists_what_the_usage_text_shows_or_leaves_out(self):
        shows = options_named(section(self.options, '### Options the usage text shows'), True)
        leaves = options_named(section(self.options, '### Options the usage text leaves out'),
                               True)
        self.assertTrue(shows and leaves)
        self.assertEqual([w for w in shows if w not in self.usage_words], [])
        self.assertEqual([w for w in leaves if w in self.usage_words], [])

    def test_every_option_named_is_known(self):
        db = self.fixture_copy('sample/wpndatabase.db', 'x.db')
        named = options_named(self.options)
        self.assertIn('-profile', named)
        for word in named:
            with self.subTest(option=word):
                result = self.velk(['-db', db, '-quiet', word])
                self.assertNotIn('unknown option ignored: ' + word + '\n', result.err)

    def test_help_words_answer_as_said(self):
        options = ' '.join(self.options.split())
        said = re.search(r'help words ((?:`[^`]+`(?:, | or )?)+)', options)
        refused = re.search(r'((?:`[^`]+`(?: and )?)+) are no help words', options)
        self.assertTrue(said and refused, 'the help words are not listed')
        for word in quoted_list(said.group(1)):
            with self.subTest(word=word):
                result = self.velk([word])
                self.assertEqual((result.status, result.out, result.err), (0, '', self.usage))
        for word in quoted_list(refused.group(1)):
            with self.subTest(word=word):
                result = self.velk([word])
                self.assertEqual(result.status, 255, result.err)

    def test_quoted_messages_are_written(self):
        db = self.fixture_copy('sample/wpndatabase.db', 'x.db')
        text = ' '.join((self.text + document(RULES)).split())
        for args, said, stream, pattern, status in QUOTED:
            with self.subTest(args=args):
                self.assertTrue(said in text, 'neither the README nor the rules say ' + said)
                result = self.velk(['-db', db] + args)
                self.assertEqual(result.status, status, result.err)
                self.assertRegex(getattr(result, stream), re.compile(pattern, re.M))

    def test_report_lines_are_as_said(self):
        text = ' '.join((self.text + document(RULES)).split())
        for program, fixture, args, said, pattern, shown in REPORTED:
            with self.subTest(program=program, args=args, pattern=pattern):
                self.assertTrue(said in text, 'neither the README nor the rules say ' + said)
                db = self.fixture_copy(fixture)
                result = e2e.run(['-db', db, '-quiet'] + args, self.tmp, argv0=program)
                self.assertEqual(result.status, 0, result.err)
                matched = [line for line in result.report() if re.search(pattern, line)]
                self.assertEqual(bool(matched), shown, matched[:1])


def limit_leads(text):
    """The words each item of a list of limits opens with, up to its first colon."""
    return re.findall(r'^- (.*?):', text, re.M)


def slug(heading):
    """The anchor a Markdown renderer gives a heading."""
    return re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')


class ReadmeLayout(e2e.Case):
    def setUp(self):
        super().setUp()
        self.text = readme()

    def test_first_sections_come_in_order(self):
        headings = re.findall(r'^## (.+)$', self.text, re.M)
        self.assertEqual(headings[:len(FIRST_SECTIONS)], FIRST_SECTIONS)
        setup = section(self.text, '## ' + FIRST_SECTIONS[1])
        for command in ('make run', 'make test'):
            self.assertIn('\n    ' + command + ' ', setup)
        self.assertIn('What velk does not do', headings)

    def test_linked_documents_and_headings_exist(self):
        links = re.findall(r'\]\((docs/[^)#]+)(?:#([^)]+))?\)', self.text)
        self.assertIn(RULES, [path for path, _ in links])
        for path, anchor in links:
            with self.subTest(link=path + '#' + anchor):
                target = document(path)
                if anchor:
                    self.assertIn(anchor, [slug(h) for h in re.findall(r'^#+ (.+)$', target,
                                                                       re.M)])

    def test_every_limit_has_its_detail(self):
        """Each limit the README gives in one line is set out in the rules, under the same
        words and in the same order."""
        said = limit_leads(section(self.text, '## What velk does not do'))
        detailed = limit_leads(section(document(RULES), '## Limits in detail'))
        self.assertTrue(said)
        self.assertEqual(said, detailed)

    def test_column_section_names_every_caption(self):
        db = self.fixture_copy('sample/wpndatabase.db', 'x.db')
        table = section(self.text, '## Report columns')
        named = [line.split(' | ')[0][len('| `'):-1] for line in table.split('\n')
                 if line.startswith('| `')]
        default = self.velk(['-db', db, '-quiet', '-csv'])
        every = self.velk(['-db', db, '-quiet', '-csv', '-all_fields', '-incl_settings'])
        for result in (default, every):
            self.assertEqual(result.status, 0, result.err)
        self.assertEqual(named, every.report()[0].split(','))
        self.assertLess(set(default.report()[0].split(',')), set(named))


if __name__ == '__main__':
    e2e.run_module_suite()
