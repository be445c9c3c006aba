/*
 * Ties a screen to the process-wide RFID events and reports a failed reader call as text. listen()
 * replaces both subscriptions and release() ends them; the handlers check the screen's state at
 * each event, so one that is closed but not yet deleted gets nothing.
 */
#include "ui/reader_session.h"

#include "core/errors.h"
#include "core/rfid_service.h"
#include "ui/screen.h"
#include "ui/ui_services.h"

void ReaderSession::listen(Screen *screen, std::function<void(const QString &tag)> onTag,
                           std::function<void(bool pressed)> onTrigger)
{
    // Without this, a second listen() would overwrite the handles while the earlier connections
    // stayed live.
    release();
    auto tagRead = [screen, onTag = std::move(onTag)](const QString &event) {
        if (screen->isClosed() || RFIDService::isProgressMarker(event)) return;
        onTag(event);
    };
    auto trigger = [screen, onTrigger = std::move(onTrigger)](bool pressed) {
        if (screen->isClosed()) return;
        UiServices *services = UiServices::installed();
        if (!services || !services->isTopmost(screen)) return;
        onTrigger(pressed);
    };
    RfidEvents &events = RFIDService::events();
    // With the screen as context object, Qt drops the connection when it is destroyed, before the
    // captured pointer could dangle.
    m_tagConnection = QObject::connect(&events, &RfidEvents::tagRead, screen, std::move(tagRead));
    m_triggerConnection =
        QObject::connect(&events, &RfidEvents::scanStateChanged, screen, std::move(trigger));
}

void ReaderSession::release()
{
    QObject::disconnect(m_tagConnection);
    QObject::disconnect(m_triggerConnection);
}

QCoro::Task<std::optional<QString>> ReaderSession::call(QString method, LogCategory category)
{
    const QVariantMap noArguments;
    std::optional<QString> failure;
    try {
        co_await RFIDService::invoke(method, noArguments);
    } catch (const std::exception &error) {
        qCDebug(category) << method << "failed:" << error.what();
        failure = getFriendlyRfidErrorMessage(error);
    }
    co_return failure;
}
