#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

// An action of a screen as its method returns it, so that one method serves both callers: the view
// starts it (and ignores the value), C++ awaits finished(). A coroutine cannot be handed to QML itself:
// the engine would have to copy the move-only task.
class ScreenAction {
    Q_GADGET

public:
    ScreenAction() = default;
    ScreenAction(QCoro::Task<> task) : m_task(std::make_shared<QCoro::Task<>>(std::move(task))) {}

    // Resolves once the action has run to its end; at once for an empty one.
    QCoro::Task<> finished() const
    {
        const std::shared_ptr<QCoro::Task<>> task = m_task;
        if (task) co_await *task;
    }

private:
    std::shared_ptr<QCoro::Task<>> m_task;
};
