"""Fixtures of companions and header fields in states an examiner meets on evidence (the
sets companions/<state>, folder tests/data/companions/<state>), read by
tests/e2e/companion_states_e2e.py. Each writer takes (out_dir, work) like the other sets'.

    python3 tests/data/make_fixtures.py companions/<state>
"""

# A UTF-16 database in WAL mode whose main file was never checkpointed.
write_utf16_log = None

# A text-encoding field that is no valid value.
write_encoding_field = None

# Records that only a journal holds.
write_journal_only = None

# The file's own hot journal beside another database's log of another page size.
write_own_journal_foreign_log = None

# Another database's journal beside the file.
write_foreign_journal = None

# A companion that cannot be read, or is not what its name says.
write_unreadable_companion = None

# Too few file descriptors.
write_few_descriptors = None


SETS = {f'companions/{name}': writer for name, writer in (
    ('utf16_log', write_utf16_log), ('encoding_field', write_encoding_field),
    ('journal_only', write_journal_only), ('own_journal_foreign_log', write_own_journal_foreign_log),
    ('foreign_journal', write_foreign_journal), ('unreadable_companion', write_unreadable_companion),
    ('few_descriptors', write_few_descriptors)) if writer is not None}
