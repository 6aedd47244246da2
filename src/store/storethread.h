#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

// A thread of a store's own, for the work that may wait for another
// program's lock, so that the thread that hands it over (the window's
// included) never waits. Tasks run there one after another in the order
// handed over; what a task leaves to do on the owner's thread runs there,
// from the event loop, in the same order. A SQLite connection serves the
// thread that opened it: a store's tasks open theirs, and the store's
// destructor closes it through end().
class StoreThread : public QObject
{
    Q_OBJECT

public:
    // What a task leaves to do on the owner's thread; may be empty.
    using Answer = std::function<void()>;
    using Task = std::function<Answer()>;

    explicit StoreThread(const QString &name, QObject *parent = nullptr);
    // end(), if the owner has not.
    ~StoreThread() override;

    // Hands `task` over; nothing may be handed over after end().
    void post(Task task);
    // Runs every task handed over, then `last`, on the thread, ends the
    // thread and returns when it has ended. The answers still to come are
    // dropped with this object.
    void end(const std::function<void()> &last = {});

    // Every task handed over has had its answer.
    bool isIdle() const { return m_pending == 0; }

signals:
    // The last task handed over so far has had its answer.
    void allDone();

private:
    void answered(const Answer &answer);

    QThread m_thread;
    // Lives on the thread: the tasks are its events.
    QObject *m_context;
    int m_pending = 0;
};
