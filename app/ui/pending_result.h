#pragma once

#include <QVariant>
#include <coroutine>
#include <memory>

namespace Ui {

struct PendingState;

// A one-shot answer that exactly one coroutine awaits: a page's pop result, a dialog's answer.
// The first resolve() wins; later ones are ignored, so every way a page can end (pop, back, replace,
// destruction) may resolve it without counting. The waiter is resumed from the event loop, never from
// inside resolve(), so the navigator finishes changing its state before the caller's code runs again.
class PendingResult {
public:
    PendingResult();

    void resolve(QVariant value = {}) const;
    bool isResolved() const;

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<PendingState> state);
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        QVariant await_resume();

    private:
        std::shared_ptr<PendingState> m_state;
    };
    Awaiter operator co_await() const;

private:
    std::shared_ptr<PendingState> m_state;
};

} // namespace Ui
