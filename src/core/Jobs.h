#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <mutex>

namespace quarvel::core {

// Starts `job` on `pool`. The job is handed to the pool's thread under a lock of the program's
// own, not in the task object, so that a thread checker sees the hand-over (the pool's own
// lock is inside Qt, where it does not look).
//
// The future must not be cancelled before the job starts (the job would never run, nor free
// what it was handed); a job that can be stopped looks at its promise.
//
// Threads: any; the job runs on one of the pool's threads.
template <typename Result>
QFuture<Result> startJob(QThreadPool* pool, std::function<void(QPromise<Result>&)> job)
{
    struct HandOver
    {
        std::mutex mutex;
        std::function<void(QPromise<Result>&)> job;
    };
    auto* handOver = new HandOver;
    {
        const std::lock_guard lock(handOver->mutex);
        handOver->job = std::move(job);
    }
    return QtConcurrent::run(pool, [handOver](QPromise<Result>& promise) {
        std::function<void(QPromise<Result>&)> taken;
        {
            const std::lock_guard lock(handOver->mutex);
            taken = std::move(handOver->job);
        }
        delete handOver;
        taken(promise);
    });
}

} // namespace quarvel::core
