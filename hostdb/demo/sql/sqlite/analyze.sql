-- Only the file itself: its other names are attachments of the same file.
ANALYZE main
