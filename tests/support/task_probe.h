#pragma once

#include <QCoro/QCoroTask>
#include <memory>

// Awaits a task the way a screen would, so a test can act while it is suspended and then check how
// often (exactly once, normally) and with what it resumed:
//   auto outcome = watch(services.push(screen));
//   ...
//   QTRY_COMPARE(outcome->resumed, 1);
template <typename T> struct Outcome {
    int resumed = 0;
    T value{};
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    outcome->value = co_await task;
    ++outcome->resumed;
}

template <typename T> std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    capture(std::move(task), outcome);
    return outcome;
}
