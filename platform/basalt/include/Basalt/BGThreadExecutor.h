#pragma once

#include <Basalt/BGThread.h>
#include <Basalt/basalt_export.h>

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <type_traits>

namespace Basalt {

// Runs functions on the background pool and hands their results back as futures. Without a pool,
// with a pool of no threads, or when called from a pool job, a function runs at once on the calling
// thread, so that waiting for its future cannot hang.
class BASALT_EXPORT BGThreadExecutor
{
public:
    explicit BGThreadExecutor(std::shared_ptr<BGThread> thread);

    void add(std::function<void()> job);

    // The future holds the function's result; an exception escaping the function fails it.
    template <typename Function>
    auto submit(Function function) -> QFuture<std::invoke_result_t<Function>>
    {
        using Result = std::invoke_result_t<Function>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        add([promise, function = std::move(function)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    function();
                } else {
                    promise->addResult(function());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

private:
    std::shared_ptr<BGThread> m_thread;
};

} // namespace Basalt
