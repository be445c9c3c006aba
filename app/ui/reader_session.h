#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>

class Screen;

// A sweeping screen's hold on the reader: tag reads (progress markers left out) reach it while it is
// open, trigger presses only while it is also the topmost page, so that a page pushed over it keeps the
// trigger for itself. The screen calls release() when it closes.
class ReaderSession {
public:
    using LogCategory = const QLoggingCategory &(*)();

    ReaderSession() = default;
    ~ReaderSession() { release(); }
    ReaderSession(const ReaderSession &) = delete;
    ReaderSession &operator=(const ReaderSession &) = delete;

    void listen(Screen *screen, std::function<void(const QString &tag)> onTag,
                std::function<void(bool pressed)> onTrigger);
    void release();

    // Calls a reader method without arguments: the failure in words for the user, nothing when it
    // succeeded. The failure's detail goes to the screen's log category.
    static QCoro::Task<std::optional<QString>> call(QString method, LogCategory category);

private:
    QMetaObject::Connection m_tagConnection;
    QMetaObject::Connection m_triggerConnection;
};
