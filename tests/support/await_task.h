#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The result of a task run to completion: its value, or the exception it ended with.
// QCoro::waitFor() alone never returns when the task throws, so tests await through awaitTask().
template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    // Rethrows the task's exception, or returns its value.
    T get() const
    {
        if (error) std::rethrow_exception(error);
        return *value;
    }

    // The exception's text form, for failure messages; empty when the task succeeded.
    QString describe() const
    {
        if (!error) return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return errorText(e);
        } catch (...) {
        }
        return QStringLiteral("unknown exception");
    }

    // The exception as E; nothing when the task succeeded or failed with another kind.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace await_task_detail {
template <typename T> QCoro::Task<TaskOutcome<T>> captureOutcome(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome;
    try {
        outcome.value = co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}
} // namespace await_task_detail

// Runs the task in a nested event loop (tests only) and returns how it ended.
// Check a value with AWAIT_COMPARE(outcome, expected) so that a failure names the exception.
template <typename T> TaskOutcome<T> awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(await_task_detail::captureOutcome(std::move(task)));
}

// Runs the task in a nested event loop (tests only) and returns its value, or rethrows its exception.
template <typename T> T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        const auto capture = [](QCoro::Task<> inner, std::exception_ptr *caught) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                *caught = std::current_exception();
            }
        };
        QCoro::waitFor(capture(std::move(task), &error));
        if (error) std::rethrow_exception(error);
    } else {
        TaskOutcome<T> outcome = awaitTask(std::move(task));
        return outcome.get();
    }
}

#define AWAIT_COMPARE(outcome, expected)                                                                     \
    do {                                                                                                     \
        const auto &awaitOutcome_ = (outcome);                                                               \
        QVERIFY2(!awaitOutcome_.error, qPrintable(awaitOutcome_.describe()));                                \
        QCOMPARE(*awaitOutcome_.value, expected);                                                            \
    } while (false)
