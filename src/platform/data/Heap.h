#pragma once

namespace velna::data {

// Keeps the C library's heap from shrinking and growing again around every
// short-lived buffer of a long run. A large result goes through thousands of
// statements that build and drop their own sorters and temporary trees (a
// routine called per row) and through compression buffers of the same size,
// and glibc, by default, hands the top of the heap back to the kernel as soon
// as 128 KiB are free, only to ask for it again on the next row; at 100k rows
// a third of the time went into those system calls. Process-wide, so called
// once at the start of one of our own programs (later calls do nothing); never
// by the library, whose heap is the host's and is left as the host set it.
void keepHeapWarm();

// Hands back to the kernel the heap that a finished phase of one of our own
// programs has freed. Called between reading a report's statements and writing
// its pages: the statements' sorters and temporary indexes are gone by then,
// and the writing, whose blocks come in other sizes, would otherwise grow the
// process past them (at 100k rows some 5 MB of its peak). As keepHeapWarm,
// never called by the library.
void releaseFreedHeap();

}  // namespace velna::data
