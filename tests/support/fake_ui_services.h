#pragma once

#include "ui/pending_result.h"
#include "ui/screen.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QPointer>
#include <QQueue>

// UI services for controller tests: records what a screen asks of the user and answers dialogs from a
// script. Installs itself on construction and restores the previous services when destroyed.
//
// Pushed screens stay open until the test completes them; dialogs are answered from the queue filled
// with answerNext() (asynchronously, as the real ones are) or, when the queue is empty, stay pending
// until answerPending(). Answers: confirm → bool, choose → index (an invalid QVariant for none),
// promptText → QString (invalid for cancel), alert → anything.
class FakeUiServices : public QObject, public UiServices {
    Q_OBJECT
public:
    struct Shown {
        QString kind; // "page", "sheet", "dialog"
        QPointer<Screen> screen;
        QString className;
        QString title;
        bool open = true;
        QVariant result;
        Ui::PendingResult pending;
    };
    struct DialogCall {
        QString kind; // "confirm", "choose", "prompt", "alert"
        QVariantMap args;
        bool answered = false;
        QVariant answer;
        Ui::PendingResult pending;
    };
    struct Message {
        QString text;
        Tone tone = Tone::Info;
        int durationMs = 0;
        QString actionLabel;
        std::function<void()> action;
    };

    explicit FakeUiServices(QObject *parent = nullptr);
    ~FakeUiServices() override;

    QCoro::Task<QVariant> push(Screen *screen) override;
    QCoro::Task<QVariant> showSheet(Screen *screen) override;
    QCoro::Task<QVariant> showDialog(Screen *screen) override;
    void pop(Screen *screen, QVariant result = {}) override;
    void replaceWithRoute(QString route) override;
    void pushRoute(QString route) override;
    bool canPop() const override { return m_canPop; }
    bool isTopmost(const Screen *screen) const override;

    QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel, QString cancelLabel,
                              bool destructive) override;
    QCoro::Task<std::optional<int>> choose(QString title, QStringList options) override;
    QCoro::Task<std::optional<QString>> promptText(QString title, QString label, QString initialText,
                                                   QString okLabel) override;
    QCoro::Task<> alert(QString title, QString text, QString okLabel) override;

    void showMessage(QString text, Tone tone, int durationMs, QString actionLabel,
                     std::function<void()> action) override;
    void hideMessage() override { ++m_hideCount; }

    // Navigation as recorded.
    const QList<Shown> &shown() const { return m_shown; }
    QList<Screen *> openScreens(const QString &kind = {}) const;
    template <class T> T *lastShownAs() const
    {
        for (auto it = m_shown.crbegin(); it != m_shown.crend(); ++it) {
            if (auto *screen = qobject_cast<T *>(it->screen.data())) return screen;
        }
        return nullptr;
    }
    // Closes a shown screen as if it had popped itself with a result.
    void complete(Screen *screen, QVariant result = {});
    // Screens that closed themselves (or were completed) and the results they gave, in order.
    QList<QPair<QString, QVariant>> pops() const { return m_pops; }
    // Where each replacement led, aliases resolved (Routes::start as the first-screen rule's answer).
    QStringList replacedRoutes() const { return m_replacedRoutes; }
    QStringList pushedRoutes() const { return m_pushedRoutes; }
    void setCanPop(bool canPop) { m_canPop = canPop; }
    // A screen under test counts as topmost unless something shown through these services is open
    // above it, or the test says it is covered.
    void setCovered(bool covered) { m_covered = covered; }

    // Dialogs as recorded and their script.
    const QList<DialogCall> &dialogs() const { return m_dialogs; }
    void answerNext(QVariant answer);
    int pendingDialogCount() const;
    // Answers the oldest dialog still waiting.
    bool answerPending(QVariant answer);

    // Messages as recorded.
    const QList<Message> &messages() const { return m_messages; }
    Message lastMessage() const { return m_messages.value(m_messages.size() - 1); }
    QStringList messageTexts() const;
    int hideCount() const { return m_hideCount; }
    void triggerLastAction();

signals:
    void screenShown(Screen *screen);
    void dialogRequested(const QString &kind);
    void messageShown(const QString &text);

private:
    QCoro::Task<QVariant> show(QString kind, Screen *screen);
    Ui::PendingResult openDialog(const QString &kind, QVariantMap args);
    void close(Shown &entry, const QVariant &result);

    UiServices *m_previous = nullptr;
    QList<Shown> m_shown;
    QList<DialogCall> m_dialogs;
    QQueue<QVariant> m_script;
    QList<Message> m_messages;
    QList<QPair<QString, QVariant>> m_pops;
    QStringList m_replacedRoutes;
    QStringList m_pushedRoutes;
    bool m_canPop = false;
    bool m_covered = false;
    int m_hideCount = 0;
};
