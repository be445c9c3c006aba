#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <optional>

// Work handed to the global thread pool, its result awaited as a QFuture (QCoro awaits those). A plain
// function, not a coroutine: the work and its captures never live in a coroutine frame. A failure
// travels back as an exception pointer and is thrown again by valueOf on the awaiting side.
namespace OffThread {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QFuture<Outcome<T>> start(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<Outcome<T>>>();
    QFuture<Outcome<T>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        Outcome<T> outcome;
        try {
            outcome.value = work();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(outcome);
        promise->finish();
    });
    return future;
}

template <typename T> T valueOf(const Outcome<T> &outcome)
{
    if (outcome.error) std::rethrow_exception(outcome.error);
    return *outcome.value;
}

} // namespace OffThread
