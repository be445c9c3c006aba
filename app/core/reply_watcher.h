#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

// Follows the progress of one reply and lets the request coroutine wait for a stage with a time limit.
// The flags are set by direct connections, so nothing is missed while the coroutine is suspended.
// Used by the API client and the upload service alike.
class ReplyWatcher : public QObject {
public:
    using Millis = std::chrono::milliseconds;
    enum Stage { Sent, Head, Done };

    // The body is kept up to maxBodyBytes (a longer one aborts the reply). Redirects are followed only
    // when asked for, and then only within the same origin: scheme, host and port.
    ReplyWatcher(QNetworkReply *reply, qint64 maxBodyBytes, bool followRedirects);

    bool reached(Stage stage) const { return m_stage >= stage; }
    bool tooLarge() const { return m_tooLarge; }
    std::optional<int> refusedRedirect() const { return m_refusedRedirect; }
    const QByteArray &body() const { return m_body; }

    // co_await watcher.until(stage, limit): resumes once the stage is reached or the limit has passed,
    // and yields whether the stage was reached.
    struct Wait {
        ReplyWatcher *watcher;
        Stage stage;
        Millis limit;
        bool await_ready() const { return watcher->reached(stage) || limit.count() <= 0; }
        void await_suspend(std::coroutine_handle<> waiter) { watcher->suspend(waiter, stage, limit); }
        bool await_resume() const { return watcher->reached(stage); }
    };
    Wait until(Stage stage, Millis limit) { return Wait{this, stage, limit}; }

private:
    void suspend(std::coroutine_handle<> waiter, Stage stage, Millis limit);
    void mark(Stage stage);
    void wake();
    void take();
    void refuseBody();
    bool redirectAllowed(const QUrl &target) const;

    QNetworkReply *m_reply;
    qint64 m_maxBodyBytes;
    bool m_followRedirects;
    Stage m_stage = Stage(-1);
    bool m_tooLarge = false;
    std::optional<int> m_refusedRedirect;
    QByteArray m_body;
    QTimer m_deadline;
    std::coroutine_handle<> m_waiter;
    Stage m_awaited = Sent;
    bool m_wakePosted = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// How the API client and the upload service read a finished reply that did not simply succeed.
namespace ReplyErrors {

// Qt reports HTTP error statuses as reply errors too; those replies still carry a status and a body.
bool isStatusOutcome(QNetworkReply::NetworkError error);
// The transport failure as the error the rest of the app expects (refused, lookup, closed, TLS, proxy…).
[[noreturn]] void throwTransportError(QNetworkReply *reply, bool headReceived);

} // namespace ReplyErrors
