#pragma once

#include <QObject>

#include <memory>

// Ownership of a job that may be dropped from inside one of its own signals:
// the owner's reset() silences the job at once (no signal of it reaches
// anyone any more) and deletes it from the event loop, after the call that
// is reporting has returned.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        object->deleteLater();
    }
};

template <class T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;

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
