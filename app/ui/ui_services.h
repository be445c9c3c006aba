#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcVelquinUi)

class Screen;

// The meaning a transient message carries, shown as its colour.
enum class Tone {
    Success, // green
    Warning, // orange: warnings and offline states
    Caution, // dark orange: a failure the app worked around (saved for offline use)
    Error,   // red
    Info,    // neutral
};

// How screens talk to the user: navigation, awaited dialogs, transient messages. One implementation is
// installed per process (the app's QML one, or a test fake); screens reach it through instance().
// Screens handed to push/showSheet/showDialog are owned by the services from then on.
class UiServices {
public:
    UiServices() = default;
    UiServices(const UiServices &) = delete;
    UiServices &operator=(const UiServices &) = delete;
    virtual ~UiServices();

    // The installed services; instance() must not be called before one is installed.
    static void install(UiServices *services);
    static UiServices *installed();
    static UiServices &instance();

    // Navigation. Each awaitable resolves with the result the screen was closed with: the value given
    // to pop(), or an empty QVariant when it was left by back navigation, replaced or destroyed.
    virtual QCoro::Task<QVariant> push(Screen *screen) = 0;
    virtual QCoro::Task<QVariant> showSheet(Screen *screen) = 0;
    virtual QCoro::Task<QVariant> showDialog(Screen *screen) = 0;
    // Closes the screen (and any page above it) with a result; a screen no longer shown is ignored.
    virtual void pop(Screen *screen, QVariant result = {}) = 0;
    // Replaces every page, sheet and dialog with the screen of a registered route.
    virtual void replaceWithRoute(QString route) = 0;
    virtual void pushRoute(QString route) = 0;
    // True when the top page has a page below it to go back to.
    virtual bool canPop() const = 0;
    // True when the screen is what the user sees on top: no page, sheet or dialog covers it.
    virtual bool isTopmost(const Screen *screen) const = 0;

    void registerRoute(QString route, std::function<Screen *()> factory);
    // A route that stands for another one, decided when it is opened ("/start": the first screen).
    void registerRouteAlias(QString route, std::function<QString()> target);
    QString resolveRoute(const QString &route) const;
    bool hasRoute(const QString &route) const;
    // The route the stack was last replaced with (aliases resolved): what the root of the navigation shows.
    QString rootRoute() const { return m_rootRoute; }
    // A new screen for the route, or null (with a warning) when no such route is registered.
    Screen *createRouteScreen(const QString &route) const;

    // Dialogs. Dismissing one (back, a tap beside it) answers false / nothing.
    virtual QCoro::Task<bool> confirm(QString title, QString text,
                                      QString confirmLabel = QStringLiteral("OK"),
                                      QString cancelLabel = QStringLiteral("Cancel"),
                                      bool destructive = false) = 0;
    virtual QCoro::Task<std::optional<int>> choose(QString title, QStringList options) = 0;
    virtual QCoro::Task<std::optional<QString>> promptText(QString title, QString label,
                                                           QString initialText = {},
                                                           QString okLabel = QStringLiteral("OK")) = 0;
    virtual QCoro::Task<> alert(QString title, QString text, QString okLabel = QStringLiteral("OK")) = 0;

    // Transient messages. A new message replaces the current one; a duration of 0 or less keeps it
    // until it is dismissed, its action is used or another message replaces it.
    virtual void showMessage(QString text, Tone tone = Tone::Info, int durationMs = 4000,
                             QString actionLabel = {}, std::function<void()> action = {}) = 0;
    virtual void hideMessage() = 0;

protected:
    void setRootRoute(QString route) { m_rootRoute = std::move(route); }

private:
    QHash<QString, std::function<Screen *()>> m_routes;
    QHash<QString, std::function<QString()>> m_aliases;
    QString m_rootRoute;
};

// The colour name of a tone as the views know it ("success", "warning", "caution", "error", "info").
QString toneName(Tone tone);
