#pragma once

// How long the SQLite files wait for another program's lock: a statement
// that meets one is tried again for at most this long (see SqliteFile).
namespace BusyRule {

// A statement on a store's own thread (the index's pages), or on a thread
// that may wait (the command line's).
constexpr int WorkerWaitMs = 10000;

} // namespace BusyRule
