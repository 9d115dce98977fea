#include "jobListWindow/JobListServiceThread.h"

#include "utils/log/Logger.h"

#include <exception>
#include <utility>

JobListServiceThread::JobListServiceThread() : mThread([this] { run(); }) {}

JobListServiceThread::~JobListServiceThread() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mQueue.clear();
        if (mBusy && mClient)
            mClient->CloseSocket();
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    mClient.reset();
}

void JobListServiceThread::post(Task task, uint64_t tag) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopping)
            return;
        mQueue.push_back(Item{std::move(task), tag});
    }
    mWake.notify_all();
}

void JobListServiceThread::replaceClient(std::unique_ptr<JobListClient> client) {
    // The client is handed over through a shared holder so that the task
    // stays copyable.
    auto holder = std::make_shared<std::unique_ptr<JobListClient>>(std::move(client));
    post([this, holder](JobListClient*) {
        std::unique_ptr<JobListClient> old;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            old = std::exchange(mClient, std::move(*holder));
        }
        // The old client goes outside the lock: nobody can reach it now.
    });
}

void JobListServiceThread::interrupt(uint64_t tag) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (tag != 0 && mBusy && mRunningTag == tag && mClient)
        mClient->CloseSocket();
}

size_t JobListServiceThread::pending() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mQueue.size() + (mBusy ? 1 : 0);
}

void JobListServiceThread::run() {
    for (;;) {
        Item item;
        JobListClient* client = nullptr;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait(lock, [this] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            item = std::move(mQueue.front());
            mQueue.pop_front();
            mBusy = true;
            mRunningTag = item.tag;
            client = mClient.get();
            // An interrupt ended the call before this one; this call runs.
            // Taken under the lock, so an interrupt of this call that comes
            // later holds for all of it.
            if (client != nullptr)
                client->Reopen();
        }
        try {
            item.task(client);
        } catch (const std::exception& error) {
            TS_LOG_ERROR("JobListServiceThread::run") << "job-list call failed: " << error.what();
        } catch (...) {
            TS_LOG_ERROR("JobListServiceThread::run") << "job-list call failed";
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mBusy = false;
        mRunningTag = 0;
    }
}
