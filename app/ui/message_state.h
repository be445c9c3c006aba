#pragma once

#include "ui/ui_services.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The one transient message currently shown (a snack bar in the root view).
class MessageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the UI services")
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(int durationMs READ durationMs NOTIFY changed)
    // Grows with every message, so the view can tell a replacement from an unchanged message.
    Q_PROPERTY(int serial READ serial NOTIFY changed)
public:
    explicit MessageState(QObject *parent = nullptr);

    void show(const QString &text, Tone tone, int durationMs, const QString &actionLabel,
              std::function<void()> action);

    bool isShown() const { return m_shown; }
    QString text() const { return m_text; }
    QString tone() const { return m_tone; }
    QString actionLabel() const { return m_actionLabel; }
    int durationMs() const { return m_durationMs; }
    int serial() const { return m_serial; }

    Q_INVOKABLE void hide();
    // Runs the message's action (once) and hides the message.
    Q_INVOKABLE void triggerAction();

signals:
    void changed();

private:
    QTimer m_timer;
    bool m_shown = false;
    QString m_text;
    QString m_tone = QStringLiteral("info");
    QString m_actionLabel;
    int m_durationMs = 0;
    int m_serial = 0;
    std::function<void()> m_action;
};
