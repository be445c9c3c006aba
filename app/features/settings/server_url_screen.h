#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>

// Asks for the asset server's address, tests it with one request, stores it and moves on. A different
// address than the stored one wipes everything that belonged to the old server.
class ServerUrlScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    // Fills the field with the stored address, if there is one.
    explicit ServerUrlScreen(QObject *parent = nullptr);

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    bool testing() const { return m_testing; }
    QString errorText() const { return m_errorText; }

    // "Connect" and the field's Enter: the whole test; ignored while one is already running.
    Q_INVOKABLE ScreenAction testConnection();

    // Stores the address; when it differs from the stored one (exact text), first drops the login, the
    // sync state and the whole local database of the old server.
    static QCoro::Task<> saveNewUrl(QString address);
    // Back to the page below, or the first screen when there is none (the login screen after a new
    // address).
    void finish();

private:
    QCoro::Task<> testConnectionTask();
    static QCoro::Task<> loadStoredAddress(Guard<ServerUrlScreen> guard);

    void setTesting(bool testing);
    void setErrorText(const QString &text);

    QString m_address;
    bool m_testing = false;
    QString m_errorText;

signals:
    void addressChanged();
    void testingChanged();
    void errorTextChanged();
};
