-- Write-ahead logging, kept in the file: readers (the maps) never block the
-- plant's writers, nor writers the readers.
PRAGMA main.journal_mode = WAL
