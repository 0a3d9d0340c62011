#pragma once
// A thread for a drawer that paints large pictures many times a second (the laser display, the
// canvas's preview). Qt's raster painter splits a large fill or a scaled image among the threads
// of its global pool unless the painting thread is itself one of them: a drawer on a thread of
// its own then wakes every thread of the pool for each picture (on a 15-core machine, fourteen
// of them and more of the machine than the painting). So the drawer runs as a task of that pool,
// on a thread added to the pool for it, and paints on one thread. (This is how the Qt 6.4 of
// Debian 12 decides; a Qt that splits painting on a pool of its own would need its own answer.)
// The drawer's low priority stays with the pool's thread when it is given back.
#include <QThreadPool>
#include <functional>
#include <semaphore>
#include <utility>

namespace lumivex {

class PainterThread {
public:
    // Starts fn at once (on a thread of its own: the pool grows by one for it).
    explicit PainterThread(std::function<void()> fn) {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(pool->maxThreadCount() + 1);
        pool->start([this, fn = std::move(fn)] {
            fn();
            ended_.release();
        });
    }
    // Waits for fn to return (the owner has told it to), and gives the pool's thread back.
    ~PainterThread() {
        ended_.acquire();
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setMaxThreadCount(pool->maxThreadCount() - 1);
    }
    PainterThread(const PainterThread&) = delete;
    PainterThread& operator=(const PainterThread&) = delete;

private:
    std::binary_semaphore ended_{0};
};

}  // namespace lumivex
