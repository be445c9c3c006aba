#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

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
    // The lifetime guard of a screen's coroutine. The screen may be closed, or deleted, while one of its
    // coroutines is suspended; take a guard before the first co_await and after each one leave unless it
    // still holds, reaching the screen only through it from then on:
    //     const Guard guard(this);
    //     const bool yes = co_await UiServices::instance().confirm(title, text, ok, cancel, false);
    //     if (!guard) co_return;
    //     guard->reset();
    // g++ 12 frees a temporary built inside a co_await expression (a QString, a braced list, a lambda
    // turned into std::function for a by-value parameter) before the awaited call ends: await named
    // locals only.
    template <typename S> class Guard {
    public:
        explicit Guard(S *screen) : m_screen(screen) {}
        // Still there and not closed: state, navigation and messages still make sense.
        explicit operator bool() const { return m_screen && !m_screen->isClosed(); }
        S *operator->() const { return m_screen.data(); }
        // The screen while it exists, closed or not (for state that must be reset even after leaving).
        S *get() const { return m_screen.data(); }

    private:
        QPointer<S> m_screen;
    };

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
