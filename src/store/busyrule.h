#pragma once

// How long the SQLite files wait for another program's lock. Work that may
// wait long (the index's pages, the history's records) runs on a store's
// own thread and waits there; the window's thread waits no longer than a
// frame or two, and what it read past that is "busy for now": it asks
// again later, and the file is not failed for it.
namespace BusyRule {

// A statement on a store's own thread, or on a thread that may wait (the
// command line's).
constexpr int WorkerWaitMs = 10000;
// A statement on the window's thread.
constexpr int WindowWaitMs = 50;

} // namespace BusyRule
