#pragma once

#include <QObject>

#include <memory>

// Ownership of a job that may be dropped from inside one of its own signals.
// The owner's reset() ends the job's work at once: its cancel(), which every
// job must have, stops what it runs without a signal, and none of
// its signals reaches anyone any more. What is left of it is deleted from
// the event loop, after the call that is reporting has returned. So a
// dropped job never touches what its owner shares with the next one (the
// rows, the folder), whatever events are still queued for it.
template <class T>
struct DeleteLater
{
    void operator()(T *job) const
    {
        QObject::disconnect(job, nullptr, nullptr, nullptr);
        job->cancel();
        job->deleteLater();
    }
};

template <class T>
using LaterPtr = std::unique_ptr<T, DeleteLater<T>>;

template <class T, class... Args>
LaterPtr<T> makeLater(Args &&...args)
{
    return LaterPtr<T>(new T(std::forward<Args>(args)...));
}

// Drops a job at once, for an owner that is being destroyed itself: it goes
// before whatever it uses (the web session, the rows), taking what it holds
// (a connection, a temporary file) with it, also when no event loop runs
// any more. The job must be safe to delete even from inside one of its own
// signals, as the web layer's are.
template <class T>
void dropNow(LaterPtr<T> &job)
{
    delete job.release();
}
