#pragma once

#include "core/api_client.h"
#include "core/sync_service.h"

#include <QCoro/QCoroTask>
#include <QFlags>
#include <QList>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Every synchronisation of the process goes through here, one run at a time, so that two callers never
// read and push the same queued rows. A run does its steps in this order: push the offline queues, pull
// the register (from scratch when no last-pull time of the signed-in user is stored, incremental
// otherwise), replay queued work-order changes. The client is built from the stored server address and token.
//
// A request arriving during a run joins it when none of its steps has started yet; otherwise the whole
// request waits and goes into one follow-up run, shared by every request that waited. A start-up
// request (onlyWhenStale) is covered by a run whose pull has not finished, and in a run of its own asks
// the server's staleness timestamp when that run starts.
class SyncRunner : public QObject {
    Q_OBJECT
public:
    enum Step { Push = 0x1, Pull = 0x2, ReplayWorkOrders = 0x4 };
    Q_DECLARE_FLAGS(Steps, Step)

    struct Request {
        Steps steps;
        // Only when the server's staleness timestamp differs from the stored last-pull time.
        bool onlyWhenStale = false;
        // Called once, when a run starts working on the request; never when nothing runs for it.
        std::function<void()> onStarted;
    };

    struct Outcome {
        // False when nothing ran for the request: no server address or token is stored, or the
        // server had nothing newer for a start-up request.
        bool ran = false;
        // What the run that covered the request pulled, when it pulled.
        std::optional<SyncResult> pulled;
    };

    static SyncRunner &instance();

    // Completes when the run covering the request has ended. Fails with the failure of that run's push
    // (reading a queue) or pull when the request asked for that step or a later one, and with a failure
    // to read the stored login or open the database. Pass a named Request (g++ 12 and std::function).
    QCoro::Task<Outcome> request(Request request);
    // A push right after something was queued. Its failure only leaves the rows queued for a later run,
    // so it is logged (as the push of `what`) and never thrown.
    QCoro::Task<> pushQuietly(const char *what);

    bool isRunning() const { return m_active != nullptr; }
    // While a run pushes the offline queues: the rows not refused are on their way.
    bool isPushing() const { return m_pushing; }

    // What the screens show of the last or current synchronisation; set by the callers that report it.
    const SyncStatus &status() const { return m_status; }
    void setStatus(SyncStatus status);

    // A client for the stored server address and token; absent when either is missing.
    static QCoro::Task<std::optional<ApiClient>> storedClient();

signals:
    void statusChanged();
    void runningChanged(bool running);
    void pushingChanged(bool pushing);
    // During a pull from scratch: assets pulled so far and the estimated total.
    void pullProgress(int pulled, int estimate);
    // After a run: false when it failed because the server could not be reached (no connection, time-out),
    // true when its pull went through. Runs that show neither (a push alone) say nothing.
    void serverReached(bool reached);

private:
    struct Waiter;
    struct Run;
    class Settled;

    SyncRunner() = default;

    bool joinActive(const std::shared_ptr<Waiter> &waiter);
    QCoro::Task<> drive();
    QCoro::Task<> execute(std::shared_ptr<Run> run);
    void startWork(Run &run);
    void settle(const std::shared_ptr<Waiter> &waiter);
    void finish(Run &run);
    void setPushing(bool pushing);

    std::shared_ptr<Run> m_active;
    std::shared_ptr<Run> m_next;
    SyncStatus m_status;
    bool m_pushing = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SyncRunner::Steps)
