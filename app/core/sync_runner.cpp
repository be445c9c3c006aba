/*
 * Gathers synchronisation requests into runs and carries them out one at a time. request() wraps
 * each call in a shared Waiter, which either joins m_active through joinActive() or goes into
 * m_next, and the caller then suspends on Settled. drive() turns m_next into m_active until none
 * is left; execute() does the steps and keeps the result or exception in the Run. finish() copies
 * that to the waiters, and settle() wakes their callers through the event loop. The run's stage
 * decides who may still join, so it must be set before each step is awaited.
 */
#include "core/sync_runner.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/settings_service.h"
#include "core/sync_push.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>
#include <coroutine>
#include <utility>

// Defined in sync_service.cpp, so the runner and the service log under one category.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace {

// The steps in the order a run makes them. A run's stage is 0 while it prepares, then the position
// (from 1) of the step under way.
constexpr SyncRunner::Step kOrder[] = {SyncRunner::Push, SyncRunner::Pull, SyncRunner::ReplayWorkOrders};
constexpr int kStages = int(std::size(kOrder));

// Counts from 1 because 0 means preparing: Push gives 1, Pull 2, ReplayWorkOrders 3.
int stageOf(SyncRunner::Step step)
{
    for (int i = 0; i < kStages; ++i)
        if (kOrder[i] == step) return i + 1;
    return 0;
}

// The stage of the first (or last) of these steps; 0 when there is none.
int firstStage(SyncRunner::Steps steps)
{
    for (int i = 0; i < kStages; ++i)
        if (steps.testFlag(kOrder[i])) return i + 1;
    return 0;
}

int lastStage(SyncRunner::Steps steps)
{
    for (int i = kStages - 1; i >= 0; --i)
        if (steps.testFlag(kOrder[i])) return i + 1;
    return 0;
}

// The steps that come after this stage.
SyncRunner::Steps stepsAfter(SyncRunner::Steps steps, int stage)
{
    SyncRunner::Steps later;
    // kOrder[stage - 1] is the step under way, so starting at stage skips it: stage 1 leaves Pull
    // and ReplayWorkOrders, stage 0 leaves all three.
    for (int i = stage; i < kStages; ++i)
        if (steps.testFlag(kOrder[i])) later |= kOrder[i];
    return later;
}

bool isUnreachable(const std::exception_ptr &failure)
{
    // The type held by an exception_ptr shows only when it is rethrown; types other than these two
    // give false.
    try {
        std::rethrow_exception(failure);
    } catch (const SocketException &) {
        return true;
    } catch (const TimeoutException &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

// Shared between the suspended request() and the run, so the result outlives the run that produced
// it.
struct SyncRunner::Waiter {
    Request request;
    // Keeps onStarted to one call and later decides Outcome::ran.
    bool started = false;
    bool settled = false;
    Outcome outcome;
    std::exception_ptr error;
    // Empty until the caller suspends; a waiter settled before that is caught by await_ready()
    // instead.
    std::coroutine_handle<> handle;
};

struct SyncRunner::Run {
    Steps steps;
    int stage = 0;
    QList<std::shared_ptr<Waiter>> waiters;
    std::optional<SyncResult> pulled;
    bool signedOut = false;
    // -1 while nothing has failed; 0 is a real value, a failure during preparation, and concerns
    // every waiter.
    int failedStage = -1;
    std::exception_ptr error;
};

// Suspends the caller until its waiter is settled.
class SyncRunner::Settled {
public:
    explicit Settled(std::shared_ptr<Waiter> waiter) : m_waiter(std::move(waiter)) {}
    bool await_ready() const noexcept { return m_waiter->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_waiter->handle = handle; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<Waiter> m_waiter;
};

SyncRunner &SyncRunner::instance()
{
    static SyncRunner runner;
    return runner;
}

void SyncRunner::setStatus(SyncStatus status)
{
    if (status == m_status) return;
    m_status = std::move(status);
    emit statusChanged();
}

QCoro::Task<std::optional<ApiClient>> SyncRunner::storedClient()
{
    const std::optional<QString> token = co_await SettingsService::getToken();
    if (!token) co_return std::nullopt;
    const std::optional<QString> serverUrl = co_await SettingsService::getServerUrl();
    if (!serverUrl) co_return std::nullopt;
    co_return ApiClient(*serverUrl, token);
}

QCoro::Task<SyncRunner::Outcome> SyncRunner::request(Request request)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->request = std::move(request);
    if (!joinActive(waiter)) {
        if (!m_next) m_next = std::make_shared<Run>();
        m_next->waiters.append(waiter);
        m_next->steps |= waiter->request.steps;
        // Not awaited: a QCoro task starts at once and goes on by itself. With a run active, the
        // loop already in drive() picks up m_next.
        if (!m_active) drive();
    }
    Settled settled(waiter);
    co_await settled;
    if (waiter->error) std::rethrow_exception(waiter->error);
    co_return waiter->outcome;
}

// `what` is kept as a bare pointer across the wait, so it must outlive the push, as a string
// literal does.
QCoro::Task<> SyncRunner::pushQuietly(const char *what)
{
    try {
        Request push;
        push.steps = Push;
        co_await request(push);
    } catch (const std::exception &error) {
        qCDebug(lcSync) << "Pushing" << what << "failed; it stays queued:" << error.what();
    } catch (...) {
        qCDebug(lcSync) << "Pushing" << what << "failed; it stays queued";
    }
}

bool SyncRunner::joinActive(const std::shared_ptr<Waiter> &waiter)
{
    if (!m_active) return false;
    Run &run = *m_active;
    const Request &request = waiter->request;
    // While preparing, anyone may join. Later, a Pull request arriving during Push has first stage
    // 2 > 1 and joins, while a Push request has 1 <= 1 and waits.
    if (run.stage > 0) {
        if (request.onlyWhenStale) {
            // A pull still under way leaves the register as fresh as a start-up request asks.
            if (!run.steps.testFlag(Pull) || run.stage > stageOf(Pull)) return false;
        } else if (firstStage(request.steps) <= run.stage) {
            // Something it asks for has begun without it: the whole request waits, to keep its order.
            return false;
        }
    }
    run.waiters.append(waiter);
    run.steps |= stepsAfter(request.steps, run.stage);
    // At stage 0 the callback is left to startWork(), since the staleness check may still settle
    // the request without any work.
    if (run.stage > 0 && !waiter->started) {
        waiter->started = true;
        if (request.onStarted) request.onStarted();
    }
    return true;
}

QCoro::Task<> SyncRunner::drive()
{
    // Runs that follow one another directly count as one busy period, with one true and one false
    // signal.
    bool first = true;
    while (m_next) {
        // Emptying m_next first lets requests that cannot join this run collect in a fresh one.
        m_active = std::exchange(m_next, nullptr);
        if (std::exchange(first, false)) emit runningChanged(true);
        const std::shared_ptr<Run> run = m_active;
        co_await execute(run);
        finish(*run);
        // Cleared only after finish(), so that a request made from a slot meanwhile does not start
        // a second drive().
        m_active.reset();
    }
    emit runningChanged(false);
}

// Exceptions end up in the run instead of leaving the coroutine, so that drive() still reaches
// finish() and the callers wake.
QCoro::Task<> SyncRunner::execute(std::shared_ptr<Run> run)
{
    try {
        AppDatabase::instance();
        const std::optional<ApiClient> stored = co_await storedClient();
        if (!stored) {
            run->signedOut = true;
            co_return;
        }
        SyncService sync(*stored);

        const std::optional<QString> userId = co_await SettingsService::getUserId();
        const QString user = userId.value_or(QString());
        const auto conditional = [](const std::shared_ptr<Waiter> &w) { return w->request.onlyWhenStale; };
        if (std::any_of(run->waiters.cbegin(), run->waiters.cend(), conditional)) {
            const std::optional<QString> lastPull = co_await SettingsService::getLastSyncFor(user);
            const std::optional<QString> stale = co_await sync.checkStale();
            // No answer counts as nothing newer. Without a stored time, any answer differs from it
            // and the pull goes ahead.
            if (!stale || stale == lastPull) {
                // Settled with the default outcome, so ran stays false; removing them afterwards
                // keeps finish() from handling them again.
                for (const auto &waiter : std::as_const(run->waiters))
                    if (conditional(waiter)) settle(waiter);
                run->waiters.removeIf(conditional);
            }
            // Rebuilt from the waiters that remain: if a start-up request for Pull drops out
            // beside one for Push, only Push is done.
            run->steps = {};
            for (const auto &waiter : std::as_const(run->waiters))
                run->steps |= waiter->request.steps;
        }
        if (run->waiters.isEmpty() || !run->steps) co_return;

        startWork(*run);
        // The flags are tested anew at each turn, so a later step added by a request that joined
        // during a co_await is still done.
        for (const Step step : kOrder) {
            if (!run->steps.testFlag(step)) continue;
            run->stage = stageOf(step);
            if (step == Push) {
                setPushing(true);
                // The flag must fall on failure too, or isPushing() would stay true after the run.
                try {
                    co_await sync.pushSweeps();
                } catch (...) {
                    setPushing(false);
                    throw;
                }
                setPushing(false);
            } else if (step == Pull) {
                const std::optional<QString> lastPull = co_await SettingsService::getLastSyncFor(user);
                if (lastPull) {
                    run->pulled = co_await sync.fullSync();
                } else {
                    const std::function<void(int, int)> onProgress = [this](int pulled, int estimate) {
                        emit pullProgress(pulled, estimate);
                    };
                    run->pulled = co_await sync.fullPull(user, onProgress);
                }
                // A finished pull makes the stored time this user's; a broken one resumes after its last
                // stored page.
                co_await SettingsService::setLastSyncUser(user);
            } else {
                const ApiClient client = sync.client();
                co_await SyncPush::replayWorkOrderUpdates(client);
            }
        }
    } catch (...) {
        // Later steps are not attempted after a failure; the stage tells finish() whom it
        // concerns.
        run->failedStage = run->stage;
        run->error = std::current_exception();
        qCDebug(lcSync).noquote() << "synchronisation failed at stage" << run->stage << ":"
                                  << errorText(run->error);
    }
}

void SyncRunner::setPushing(bool pushing)
{
    if (std::exchange(m_pushing, pushing) != pushing) emit pushingChanged(pushing);
}

// Every waiter hears that work begins, also one that joins from inside a callback.
void SyncRunner::startWork(Run &run)
{
    // Set before the callbacks, so that a request made inside one is judged as arriving during the
    // first step.
    run.stage = firstStage(run.steps);
    // By index, because a callback may append to the list and invalidate iterators; the copied
    // pointer keeps the waiter alive meanwhile.
    for (qsizetype i = 0; i < run.waiters.size(); ++i) {
        const std::shared_ptr<Waiter> waiter = run.waiters.at(i);
        if (std::exchange(waiter->started, true)) continue;
        if (waiter->request.onStarted) waiter->request.onStarted();
    }
}

void SyncRunner::finish(Run &run)
{
    // An unreachable server wins over an earlier good pull: if the replay then times out, the
    // signal is false. After a different replay failure it is true.
    if (run.error && isUnreachable(run.error))
        emit serverReached(false);
    else if (run.pulled)
        emit serverReached(true);
    for (const auto &waiter : std::as_const(run.waiters)) {
        // A failure reaches the requests that asked for the failed step or one it prevented.
        if (run.error && (run.failedStage == 0 || lastStage(waiter->request.steps) >= run.failedStage)) {
            // With a failed pull (stage 2), a Push request has last stage 1 and succeeds; Push
            // with Pull has 2 and fails, and so does ReplayWorkOrders alone with 3.
            waiter->error = run.error;
        } else {
            waiter->outcome.ran = waiter->started && !run.signedOut;
            waiter->outcome.pulled = run.pulled;
        }
        settle(waiter);
    }
}

// Callers resume from the event loop, never inside the run's own bookkeeping.
void SyncRunner::settle(const std::shared_ptr<Waiter> &waiter)
{
    waiter->settled = true;
    // Taking the handle out leaves nothing for a second call to resume.
    if (const std::coroutine_handle<> handle = std::exchange(waiter->handle, {}))
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}
