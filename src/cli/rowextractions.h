#pragma once

#include "jobs/archiveresult.h"
#include "jobs/batchdownload.h"
#include "util/laterptr.h"

#include <deque>
#include <functional>

class ArchiveExtract;

// `download --extract`: each downloaded archive unpacked into a new folder
// beside it, one at a time, in the order the rows are handed over, while
// the batch goes on. `done` gets each row back with how its extraction
// ended; `idle` runs whenever the last one handed over has ended.
// cancel() kills the one running (its hidden folder is removed off the
// thread; see ArchiveExtract) and gives it and those waiting back at once,
// failed with the reason "stopped".
class RowExtractions
{
public:
    using Done = std::function<void(const BatchDownload::RowReport &, const ArchiveExtractResult &)>;

    RowExtractions(Done done, std::function<void()> idle);
    ~RowExtractions();
    RowExtractions(const RowExtractions &) = delete;
    RowExtractions &operator=(const RowExtractions &) = delete;

    void add(const BatchDownload::RowReport &report);
    bool isIdle() const { return !m_running && m_waiting.empty(); }
    void cancel();

private:
    void startNext();

    Done m_done;
    std::function<void()> m_idle;
    std::deque<BatchDownload::RowReport> m_waiting;
    BatchDownload::RowReport m_current;
    LaterPtr<ArchiveExtract> m_running;
};
