/*
 * Serves an archive's queued reads on one worker thread. start keeps a weak reference to the
 * record and sets running. Each queue call appends under lock and wakes the worker, and the first
 * one starts it. stop clears running, wakes the worker and waits on its exit promise.
 */
#include "core/CArchiveRecord.h"

#include "core/SystemArchive.h"

namespace Orvane
{

CArchiveRecord::~CArchiveRecord()
{
    // The last reference can be dropped on the worker thread itself, where joining would fail.
    if (worker_.joinable())
        worker_.detach();
}

void CArchiveRecord::start(const std::shared_ptr<CArchiveRecord>& self)
{
    self_ = self;
    running = true;
}

void CArchiveRecord::startWorker()
{
    auto exit = std::make_shared<std::promise<void>>();
    workerExit_ = exit->get_future();
    // The worker's strong reference keeps the record alive until ArchiveWorkerProc returns.
    worker_ = std::thread([self = self_.lock(), exit] {
        ArchiveWorkerProc(self);
        exit->set_value();
    });
}

bool CArchiveRecord::stop(std::chrono::milliseconds limit)
{
    {
        std::lock_guard guard(lock);
        running = false;
    }
    wake.notify_all();
    if (!worker_.joinable())
        return true;
    if (workerExit_.wait_for(limit) != std::future_status::ready)
    {
        // The worker holds its own reference to the record, so it may finish later on its own.
        worker_.detach();
        return false;
    }
    worker_.join();
    return true;
}

bool CArchiveRecord::queue(std::unique_ptr<ArchiveReadRequest> request)
{
    {
        std::lock_guard guard(lock);
        if (!running)
            return false;
        if (!worker_.joinable())
            startWorker();
        requests.push_back(std::move(request));
    }
    wake.notify_one();
    return true;
}

} // namespace Orvane
