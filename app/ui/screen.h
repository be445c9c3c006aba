#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The controller of one page, sheet or dialog. Constructed in C++ with its arguments and handed to the
// navigator, which owns it while it is shown and deletes it after its view is gone. It never touches QML
// objects: the view receives it as its required property `controller` and binds to its properties.
class Screen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScreenController)
    QML_UNCREATABLE("Screens are created in C++ and shown through the navigator")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
public:
    explicit Screen(QObject *parent = nullptr);
    ~Screen() override;

    // The QML type (in module Velquin) that shows this screen. By default the class name with its
    // "Screen" suffix turned into "Page": LoginScreen → LoginPage.
    virtual QString pageName() const;
    // Whether back navigation (Escape, system back, a tap beside a sheet or dialog) may close it.
    virtual bool dismissible() const { return true; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);

    // True when the page sits above another one, so its header offers a back arrow.
    bool canGoBack() const { return m_canGoBack; }
    void setCanGoBack(bool canGoBack);

    // Leaves the screen through the installed navigator: back without a result, or close with one.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void close(const QVariant &result = {});

    // A screen shown inside another one's page (a tab of the home screen) is on top exactly when its
    // host is; the host sets itself here.
    Screen *hostScreen() const { return m_host.data(); }
    void setHostScreen(Screen *host) { m_host = host; }

    // Called by the navigator when the screen leaves the navigation; runs closed() exactly once.
    void notifyClosed();
    bool isClosed() const { return m_closed; }

signals:
    void titleChanged();
    void canGoBackChanged();

protected:
    // Release what the screen holds for its lifetime (reader subscriptions, timers); it will not be
    // shown again. The object itself is deleted a little later, once its view is gone.
    virtual void closed() {}

private:
    QString m_title;
    QPointer<Screen> m_host;
    bool m_canGoBack = false;
    bool m_closed = false;
};
