/*
 * Lets a coroutine await an answer given later by other code. Copies share one state, which stores
 * the first answer and one waiting coroutine; resolving queues the resumption on the application's
 * event loop, so the waiter does not run inside resolve.
 */
#include "ui/pending_result.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <optional>

namespace Ui {

struct PendingState {
    std::optional<QVariant> value;
    std::coroutine_handle<> waiter;
};

namespace {

void resumeLater(const std::shared_ptr<PendingState> &state)
{
    auto *app = QCoreApplication::instance();
    if (!app) return; // shutting down: nothing is left to run the caller's code
    QMetaObject::invokeMethod(
        app,
        [state] {
            // The handle is cleared before resuming, so a waiter is resumed only once.
            if (auto waiter = std::exchange(state->waiter, {})) waiter.resume();
        },
        Qt::QueuedConnection);
}

} // namespace

PendingResult::PendingResult() : m_state(std::make_shared<PendingState>()) {}

void PendingResult::resolve(QVariant value) const
{
    // The first answer wins. Even an invalid QVariant counts, because the optional records that an
    // answer was given.
    if (m_state->value) return;
    m_state->value = std::move(value);
    if (m_state->waiter) resumeLater(m_state);
}

bool PendingResult::isResolved() const
{
    return m_state->value.has_value();
}

PendingResult::Awaiter PendingResult::operator co_await() const
{
    return Awaiter(m_state);
}

PendingResult::Awaiter::Awaiter(std::shared_ptr<PendingState> state) : m_state(std::move(state)) {}

bool PendingResult::Awaiter::await_ready() const noexcept
{
    return m_state->value.has_value();
}

void PendingResult::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    m_state->waiter = waiter;
}

QVariant PendingResult::Awaiter::await_resume()
{
    return m_state->value.value_or(QVariant());
}

} // namespace Ui
