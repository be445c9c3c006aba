/*
 * Stands in for the UI by recording what is asked of it and leaving the asking coroutine suspended
 * until something resolves it. The three ways to show a screen meet in show(), and pop() ends them
 * through close(); the four kinds of dialog meet in openDialog() and are answered by the script,
 * answerPending() or a route replacement. Each record shares its pending result with the waiting
 * coroutine, so resolving the record resumes the caller. Records stay listed after closing or
 * answering, which lets tests look back and keeps dialog indexes valid.
 */
#include "support/fake_ui_services.h"

#include "main.h"

#include <QMetaObject>

FakeUiServices::FakeUiServices(QObject *parent) : QObject(parent), m_previous(UiServices::installed())
{
    UiServices::install(this);
    App::registerStartRoute(*this);
}

FakeUiServices::~FakeUiServices()
{
    // Coroutines still waiting on a screen or dialog are let go before the lists vanish, so none
    // stays suspended on a result nobody can give.
    for (auto &entry : m_shown)
        entry.pending.resolve();
    for (auto &call : m_dialogs)
        call.pending.resolve();
    // Leaves the installation alone if other services have taken over since, as restoring would
    // displace them.
    if (UiServices::installed() == this) UiServices::install(m_previous);
}

QCoro::Task<QVariant> FakeUiServices::push(Screen *screen)
{
    return show(QStringLiteral("page"), screen);
}

QCoro::Task<QVariant> FakeUiServices::showSheet(Screen *screen)
{
    return show(QStringLiteral("sheet"), screen);
}

QCoro::Task<QVariant> FakeUiServices::showDialog(Screen *screen)
{
    return show(QStringLiteral("dialog"), screen);
}

QCoro::Task<QVariant> FakeUiServices::show(QString kind, Screen *screen)
{
    // With no screen there is nothing to record, and the caller gets an invalid result at once.
    if (!screen) co_return QVariant();
    screen->setParent(this);
    Shown entry;
    entry.kind = kind;
    entry.screen = screen;
    entry.className = QString::fromLatin1(screen->metaObject()->className());
    entry.title = screen->title();
    // Waits on a local copy, because an element of m_shown can move when a later screen is
    // appended.
    Ui::PendingResult pending = entry.pending;
    m_shown.append(entry);
    emit screenShown(screen);
    co_return co_await pending;
}

void FakeUiServices::pop(Screen *screen, QVariant result)
{
    for (auto &entry : m_shown) {
        if (entry.open && entry.screen == screen) {
            close(entry, result);
            return;
        }
    }
    // The screen under test itself (never shown through these services) closing.
    if (screen) m_pops.append({QString::fromLatin1(screen->metaObject()->className()), result});
}

void FakeUiServices::complete(Screen *screen, QVariant result)
{
    pop(screen, std::move(result));
}

void FakeUiServices::close(Shown &entry, const QVariant &result)
{
    // Marked closed first, so code that runs on the result no longer finds this screen in
    // openScreens() or as topmost.
    entry.open = false;
    entry.result = result;
    m_pops.append({entry.className, result});
    entry.pending.resolve(result);
    // The pointer is null if the screen is already gone. Deletion is deferred because a screen may
    // be closing itself from one of its own methods.
    if (Screen *screen = entry.screen) {
        screen->notifyClosed();
        screen->deleteLater();
    }
}

void FakeUiServices::replaceWithRoute(QString route)
{
    m_replacedRoutes.append(resolveRoute(route));
    setRootRoute(resolveRoute(route));
    for (auto &entry : m_shown) {
        if (entry.open) close(entry, {});
    }
    for (auto &call : m_dialogs) {
        // A scripted answer still queued for this dialog then finds it answered and does nothing.
        call.answered = true;
        call.pending.resolve();
    }
}

void FakeUiServices::pushRoute(QString route)
{
    // Kept as given: no alias is resolved and open screens stay open, unlike in
    // replaceWithRoute().
    m_pushedRoutes.append(route);
}

bool FakeUiServices::isTopmost(const Screen *screen) const
{
    if (m_covered || pendingDialogCount() > 0) return false;
    // A hosted screen is as topmost as its host, however deep the nesting.
    if (screen && screen->hostScreen()) return isTopmost(screen->hostScreen());
    // Only the newest open entry decides: with a page and then a sheet open, the page gets false
    // until the sheet closes.
    for (auto it = m_shown.crbegin(); it != m_shown.crend(); ++it) {
        if (it->open) return it->screen == screen;
    }
    return true;
}

QList<Screen *> FakeUiServices::openScreens(const QString &kind) const
{
    QList<Screen *> screens;
    for (const auto &entry : m_shown) {
        if (entry.open && entry.screen && (kind.isEmpty() || entry.kind == kind))
            screens.append(entry.screen);
    }
    return screens;
}

Ui::PendingResult FakeUiServices::openDialog(const QString &kind, QVariantMap args)
{
    DialogCall call;
    call.kind = kind;
    call.args = std::move(args);
    Ui::PendingResult pending = call.pending;
    m_dialogs.append(call);
    // Signalled before the script is read, so a directly connected handler can still supply this
    // dialog's answer with answerNext().
    emit dialogRequested(kind);
    if (!m_script.isEmpty()) {
        // Answered from the event loop, like a user's click would be.
        const QVariant answer = m_script.dequeue();
        // An index stays right when the list grows before the queued call runs; a reference might
        // not.
        const int index = int(m_dialogs.size()) - 1;
        QMetaObject::invokeMethod(
            this,
            [this, index, answer] {
                if (index < m_dialogs.size() && !m_dialogs[index].answered) {
                    m_dialogs[index].answered = true;
                    m_dialogs[index].answer = answer;
                    m_dialogs[index].pending.resolve(answer);
                }
            },
            Qt::QueuedConnection);
    }
    return pending;
}

QCoro::Task<bool> FakeUiServices::confirm(QString title, QString text, QString confirmLabel,
                                          QString cancelLabel, bool destructive)
{
    Ui::PendingResult pending = openDialog(QStringLiteral("confirm"), {{"title", title},
                                                                       {"text", text},
                                                                       {"confirmLabel", confirmLabel},
                                                                       {"cancelLabel", cancelLabel},
                                                                       {"destructive", destructive}});
    const QVariant answer = co_await pending;
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> FakeUiServices::choose(QString title, QStringList options)
{
    Ui::PendingResult pending =
        openDialog(QStringLiteral("choose"), {{"title", title}, {"options", options}});
    const QVariant answer = co_await pending;
    bool ok = false;
    // With three options, 0 to 2 are accepted; 3, -1, unreadable text and an invalid answer all
    // mean no choice.
    const int index = answer.isValid() ? answer.toInt(&ok) : -1;
    if (!ok || index < 0 || index >= options.size()) co_return std::nullopt;
    co_return index;
}

QCoro::Task<std::optional<QString>> FakeUiServices::promptText(QString title, QString label,
                                                               QString initialText, QString okLabel)
{
    Ui::PendingResult pending =
        openDialog(QStringLiteral("prompt"),
                   {{"title", title}, {"label", label}, {"text", initialText}, {"okLabel", okLabel}});
    const QVariant answer = co_await pending;
    // Tests the type rather than the content, so an empty string counts as entered text while an
    // invalid answer means cancelled.
    if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> FakeUiServices::alert(QString title, QString text, QString okLabel)
{
    Ui::PendingResult pending =
        openDialog(QStringLiteral("alert"), {{"title", title}, {"text", text}, {"okLabel", okLabel}});
    co_await pending;
}

void FakeUiServices::answerNext(QVariant answer)
{
    m_script.enqueue(std::move(answer));
}

int FakeUiServices::pendingDialogCount() const
{
    return int(std::count_if(m_dialogs.cbegin(), m_dialogs.cend(),
                             [](const DialogCall &call) { return !call.answered; }));
}

bool FakeUiServices::answerPending(QVariant answer)
{
    for (auto &call : m_dialogs) {
        if (call.answered) continue;
        call.answered = true;
        call.answer = answer;
        call.pending.resolve(answer);
        return true;
    }
    return false;
}

void FakeUiServices::showMessage(QString text, Tone tone, int durationMs, QString actionLabel,
                                 std::function<void()> action)
{
    m_messages.append({text, tone, durationMs, actionLabel, std::move(action)});
    emit messageShown(text);
}

QStringList FakeUiServices::messageTexts() const
{
    QStringList texts;
    for (const auto &message : m_messages)
        texts.append(message.text);
    return texts;
}

void FakeUiServices::triggerLastAction()
{
    if (!m_messages.isEmpty() && m_messages.last().action) m_messages.last().action();
}
