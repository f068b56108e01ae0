-- Everything written so far moved from the log into the file itself, so that a
-- copy of the file alone is the whole plant.
PRAGMA main.wal_checkpoint(TRUNCATE)
