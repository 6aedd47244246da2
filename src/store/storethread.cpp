#include "store/storethread.h"

#include <QPointer>

StoreThread::StoreThread(const QString &name, QObject *parent)
    : QObject(parent)
    , m_context(new QObject)
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

StoreThread::~StoreThread()
{
    end();
}

void StoreThread::post(Task task)
{
    ++m_pending;
    QMetaObject::invokeMethod(
        m_context,
        [this, task = std::move(task)] {
            const Answer answer = task();
            // The owner waits in end() for the thread before this object
            // goes, and an answer posted meanwhile goes with it.
            QMetaObject::invokeMethod(
                this, [this, answer] { answered(answer); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void StoreThread::answered(const Answer &answer)
{
    // The answer's slots may delete the owner, and this with it.
    const QPointer<StoreThread> self(this);
    if (answer)
        answer();
    if (self && --m_pending == 0)
        emit allDone();
}

void StoreThread::end(const std::function<void()> &last)
{
    if (!m_context)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [last] {
            if (last)
                last();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    // Its thread has ended: nothing of it runs any more.
    delete m_context;
    m_context = nullptr;
}
