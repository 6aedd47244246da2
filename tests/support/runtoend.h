#pragma once

#include <QEventLoop>
#include <QTimer>

#include <utility>

// Starts `job` and runs an event loop until it reports through `finished`
// or `ms` have passed: what it reported, or `unended` when nothing came.
template <class Job, class Result>
Result RunToEnd(Job &job, void (Job::*finished)(const Result &), Result unended, int ms)
{
    Result result = std::move(unended);
    QEventLoop loop;
    QObject::connect(&job, finished, &loop, [&](const Result &r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return result;
}
