#pragma once
// A thread for one short piece of background work, with a small stack, joined when its owner goes.
#include <windows.h>

#include <functional>
#include <memory>

#include "base/raii.h"

namespace kiosk::win {

class WorkerThread {
public:
    // Starts `work` on a new thread; when no thread can be had, nothing runs and the object is
    // empty. `work` must not throw.
    explicit WorkerThread(std::function<void()> work) {
        auto owned = std::make_unique<std::function<void()>>(std::move(work));
        thread_.reset(::CreateThread(nullptr, kStackBytes, &WorkerThread::Run, owned.get(),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (thread_) owned.release(); // the thread owns it now
    }
    // Empty: no thread, as when none can be had.
    WorkerThread() = default;
    ~WorkerThread() { Join(); }
    WorkerThread(WorkerThread&&) noexcept = default;
    WorkerThread& operator=(WorkerThread&&) = delete; // would drop a running thread unjoined

    explicit operator bool() const { return static_cast<bool>(thread_); }
    void Join() {
        if (thread_) ::WaitForSingleObject(thread_.get(), INFINITE);
        thread_.reset();
    }

private:
    static constexpr SIZE_T kStackBytes = 256 * 1024;
    static DWORD WINAPI Run(void* param) {
        const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(param));
        (*work)();
        return 0;
    }
    UniqueHandle thread_;
};

} // namespace kiosk::win
