/*
 * Keeps the page stack and the overlays above it as data, and tells the view of changes through
 * signals and the overlay model. Opening a page or overlay stores a pending result beside it and
 * awaits a copy of that result. Closing goes through popFrom() or closeOverlay(), or the
 * destructor at the very end, which resolve the result and then notify the screen. With a view
 * attached, a closed screen lives until the view reports back through releaseScreen() or
 * overlayClosed(); without one it is scheduled for deletion at closing.
 */
#include "ui/qml_ui_services.h"

#include "ui/screen.h"
#include "ui/ui_engine.h"

#include <QQmlEngine>

QmlUiServices::QmlUiServices(QObject *parent) : QObject(parent)
{
    UiServices::install(this);
}

QmlUiServices::~QmlUiServices()
{
    // Whoever still awaits a page or dialog hears "closed without a result", once.
    for (const auto &entry : m_overlays.entries()) {
        entry.result.resolve();
        if (entry.guard) entry.guard->notifyClosed();
    }
    for (auto &page : m_pages) {
        page.result.resolve();
        if (page.guard) page.guard->notifyClosed();
    }
    // The base class deletes the adopted screens after m_pages and m_overlays are gone. Without
    // this disconnect, their destroyed() signals could lead to onScreenDestroyed() working on dead
    // members.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
}

QCoro::Task<QVariant> QmlUiServices::push(Screen *screen)
{
    if (!screen || screen->isClosed()) co_return QVariant();
    adopt(screen);
    // Asked before the page is appended: the first page finds an empty list and gets no way back.
    screen->setCanGoBack(!m_pages.isEmpty());
    Page page{screen, screen, {}};
    // Copies of a result share one state, so resolving the copy in m_pages wakes this one even
    // after the page has left the list.
    Ui::PendingResult result = page.result;
    m_pages.append(page);
    emit pagePushed(screen, pageUrlFor(screen), true);
    emit depthChanged();
    co_return co_await result;
}

QCoro::Task<QVariant> QmlUiServices::showSheet(Screen *screen)
{
    if (!screen || screen->isClosed()) co_return QVariant();
    Ui::PendingResult result = openOverlay(QStringLiteral("sheet"), screen, {});
    co_return co_await result;
}

QCoro::Task<QVariant> QmlUiServices::showDialog(Screen *screen)
{
    if (!screen || screen->isClosed()) co_return QVariant();
    Ui::PendingResult result = openOverlay(QStringLiteral("dialog"), screen, {});
    co_return co_await result;
}

void QmlUiServices::pop(Screen *screen, QVariant result)
{
    for (int index = 0; index < m_pages.size(); ++index) {
        if (m_pages.at(index).screen != screen) continue;
        if (index == 0) {
            qCWarning(lcVelquinUi) << "The first page cannot be popped:" << screen;
            return;
        }
        popFrom(index, result);
        return;
    }
    if (auto *entry = m_overlays.findScreen(screen)) closeOverlay(entry->id, result);
}

void QmlUiServices::replaceWithRoute(QString route)
{
    // Created before anything is closed, so a route that yields no screen leaves the present pages
    // and overlays as they are.
    Screen *screen = createRouteScreen(route);
    if (!screen) return;
    setRootRoute(resolveRoute(route));
    // The ids are collected first because closeOverlay() removes rows at once when no view is
    // attached, which would upset a loop over the entries.
    QList<int> overlayIds;
    for (const auto &entry : m_overlays.entries())
        overlayIds.append(entry.id);
    for (int id : overlayIds)
        closeOverlay(id, {});
    // The view is not told of this removal, since pagesReplaced() below covers the old pages and
    // the new one in a single step.
    popFrom(0, {}, false);

    adopt(screen);
    screen->setCanGoBack(false);
    m_pages.append(Page{screen, screen, {}});
    emit pagesReplaced(screen, pageUrlFor(screen));
    emit depthChanged();
}

void QmlUiServices::pushRoute(QString route)
{
    if (Screen *screen = createRouteScreen(route)) push(screen); // nobody awaits a route's result
}

bool QmlUiServices::canPop() const
{
    return m_pages.size() > 1;
}

bool QmlUiServices::isTopmost(const Screen *screen) const
{
    if (!screen) return false;
    // A screen hosted inside another is topmost when its host is.
    if (const Screen *host = screen->hostScreen()) return isTopmost(host);
    const auto &entries = m_overlays.entries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // Closed rows still waiting for their popup to go are passed over. An open overlay without
        // a screen, such as a confirm dialog, matches nothing, so no page counts as topmost
        // beneath it.
        if (it->open) return it->screen == screen;
    }
    return !m_pages.isEmpty() && m_pages.last().screen == screen;
}

QCoro::Task<bool> QmlUiServices::confirm(QString title, QString text, QString confirmLabel,
                                         QString cancelLabel, bool destructive)
{
    Ui::PendingResult result = openOverlay(QStringLiteral("confirm"), nullptr,
                                           {{"title", title},
                                            {"text", text},
                                            {"confirmLabel", confirmLabel},
                                            {"cancelLabel", cancelLabel},
                                            {"destructive", destructive}});
    const QVariant answer = co_await result;
    // Dismissal resolves with an invalid QVariant, which converts to false and so counts as a
    // refusal.
    co_return answer.toBool();
}

QCoro::Task<std::optional<int>> QmlUiServices::choose(QString title, QStringList options)
{
    Ui::PendingResult result =
        openOverlay(QStringLiteral("choose"), nullptr, {{"title", title}, {"options", options}});
    const QVariant answer = co_await result;
    bool ok = false;
    const int index = answer.isValid() ? answer.toInt(&ok) : -1;
    // With three options 0 to 2 are accepted; 3, a value that is no number, or a dismissal (ok
    // stays false) gives no choice.
    if (!ok || index < 0 || index >= options.size()) co_return std::nullopt;
    co_return index;
}

QCoro::Task<std::optional<QString>> QmlUiServices::promptText(QString title, QString label,
                                                              QString initialText, QString okLabel)
{
    Ui::PendingResult result =
        openOverlay(QStringLiteral("prompt"), nullptr,
                    {{"title", title}, {"label", label}, {"text", initialText}, {"okLabel", okLabel}});
    const QVariant answer = co_await result;
    // Tested by type rather than by content, so an empty text that was confirmed is returned as an
    // empty string and not taken for a dismissal.
    if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> QmlUiServices::alert(QString title, QString text, QString okLabel)
{
    Ui::PendingResult result = openOverlay(QStringLiteral("alert"), nullptr,
                                           {{"title", title}, {"text", text}, {"okLabel", okLabel}});
    co_await result;
}

void QmlUiServices::showMessage(QString text, Tone tone, int durationMs, QString actionLabel,
                                std::function<void()> action)
{
    m_message.show(text, tone, durationMs, actionLabel, std::move(action));
}

void QmlUiServices::hideMessage()
{
    m_message.hide();
}

QList<Screen *> QmlUiServices::pages() const
{
    QList<Screen *> screens;
    for (const auto &page : m_pages)
        screens.append(page.guard.data());
    return screens;
}

void QmlUiServices::attachView()
{
    m_viewAttached = true;
    // A new view knows nothing of the stack, so the pages are announced again from the bottom up,
    // without animation.
    for (const auto &page : std::as_const(m_pages)) {
        if (page.guard) emit pagePushed(page.guard, pageUrlFor(page.guard), false);
    }
}

void QmlUiServices::detachView()
{
    // From here on nobody reports pages or popups gone, so closing schedules the deletion itself.
    m_viewAttached = false;
}

bool QmlUiServices::back()
{
    const auto &entries = m_overlays.entries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (!it->open) continue;
        // An overlay that is not dismissible stays open but still uses up the back step; otherwise
        // the page beneath it would be popped.
        if (it->args.value(QStringLiteral("dismissible"), true).toBool()) closeOverlay(it->id, {});
        return true;
    }
    if (!canPop()) return false;
    popFrom(int(m_pages.size()) - 1, {});
    return true;
}

void QmlUiServices::answer(int overlayId, const QVariant &value)
{
    closeOverlay(overlayId, value);
}

void QmlUiServices::overlayClosed(int overlayId)
{
    if (!m_overlays.find(overlayId)) return;
    // After an answer the result is already resolved and this empty one is ignored; it takes
    // effect when the popup was dismissed.
    closeOverlay(overlayId, {});
    // The popup reporting this is still running its own handler: remove its row afterwards.
    QMetaObject::invokeMethod(
        this, [this, overlayId] { removeOverlay(overlayId); }, Qt::QueuedConnection);
}

void QmlUiServices::releaseScreen(QObject *object)
{
    auto *screen = qobject_cast<Screen *>(object);
    // A page view can also go away while its screen is still on the stack, for instance with the
    // whole root view. Such a screen is not closed and must stay for the next attachView().
    if (!screen || !screen->isClosed() || screen->parent() != this) return;
    screen->deleteLater();
}

void QmlUiServices::adopt(Screen *screen)
{
    // Already adopted: connecting again would run onScreenDestroyed() twice.
    if (screen->parent() == this) return;
    screen->setParent(this);
    // Keeps the QML engine from deleting a screen that this object owns.
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    connect(screen, &QObject::destroyed, this, &QmlUiServices::onScreenDestroyed);
}

QUrl QmlUiServices::pageUrlFor(const Screen *screen) const
{
    const QString name = screen->pageName();
    if (Ui::hasType(name)) return Ui::typeUrl(name);
    qCWarning(lcVelquinUi) << "No view" << name << "yet; showing a placeholder";
    return Ui::typeUrl(QStringLiteral("PlaceholderPage"));
}

Ui::PendingResult QmlUiServices::openOverlay(const QString &kind, Screen *screen, QVariantMap args)
{
    OverlayModel::Entry entry;
    entry.kind = kind;
    if (screen) {
        adopt(screen);
        screen->setCanGoBack(false);
        entry.screen = screen;
        entry.pageUrl = pageUrlFor(screen);
        args.insert(QStringLiteral("title"), screen->title());
    }
    // Fixed at opening: back() reads this stored value and does not ask the screen again.
    args.insert(QStringLiteral("dismissible"), screen ? screen->dismissible() : true);
    entry.args = std::move(args);
    // Taken before the entry is moved into the model; it shares its state with the copy there.
    Ui::PendingResult result = entry.result;
    m_overlays.append(std::move(entry));
    return result;
}

void QmlUiServices::closeOverlay(int id, const QVariant &result)
{
    auto *entry = m_overlays.find(id);
    if (!entry) return;
    // Resolved before the screen is notified, so a pop made in reaction to the closing cannot
    // replace this result.
    entry->result.resolve(result);
    if (entry->guard) entry->guard->notifyClosed();
    m_overlays.setClosed(id);
    // With a view the row stays, marked closed, until the popup reports through overlayClosed().
    if (!m_viewAttached) removeOverlay(id);
}

void QmlUiServices::removeOverlay(int id)
{
    auto *entry = m_overlays.find(id);
    if (!entry) return;
    // Copied out first, because the entry no longer exists once its row is removed.
    QPointer<Screen> screen = entry->guard;
    m_overlays.remove(id);
    if (screen) screen->deleteLater();
}

void QmlUiServices::popFrom(int index, const QVariant &result, bool notifyView)
{
    if (index < 0 || index >= m_pages.size()) return;
    const QList<Page> removed = m_pages.mid(index);
    // The stack is cut before anyone is notified, so code reacting to a closing already sees the
    // remaining pages.
    m_pages.resize(index);
    for (qsizetype i = removed.size() - 1; i >= 0; --i) {
        // Goes from the top down, and the result belongs to the lowest page removed. With four
        // pages and index 1, pages 3 and 2 resolve empty, page 1 gets the result, and the view is
        // told to keep one page.
        removed.at(i).result.resolve(i == 0 ? result : QVariant());
        if (Screen *screen = removed.at(i).guard) {
            screen->notifyClosed();
            retire(screen);
        }
    }
    if (notifyView) emit pagesPopped(index);
    emit depthChanged();
}

void QmlUiServices::retire(Screen *screen)
{
    // With a view, the page frame releases its controller once the page is destroyed.
    if (!m_viewAttached) screen->deleteLater();
}

void QmlUiServices::onScreenDestroyed(QObject *object)
{
    for (int index = 0; index < m_pages.size(); ++index) {
        // The raw pointer serves as identity here, since the QPointer is already cleared when
        // destroyed() is emitted. Pages above the lost one are popped with it.
        if (m_pages.at(index).screen == object) {
            popFrom(index, {});
            return;
        }
    }
    for (const auto &entry : m_overlays.entries()) {
        if (entry.screen == object) {
            closeOverlay(entry.id, {});
            return;
        }
    }
}
