/*
 * Holds the state screens share and sends leaving through the installed UI services; with none
 * installed, close() does nothing.
 */
#include "ui/screen.h"

#include "ui/ui_services.h"

Screen::Screen(QObject *parent) : QObject(parent) {}

Screen::~Screen() = default;

QString Screen::pageName() const
{
    QString name = QString::fromLatin1(metaObject()->className());
    // Six is the length of "Screen". A class without the suffix just gains "Page", and a subclass
    // without Q_OBJECT would yield its base's name.
    if (name.endsWith(QLatin1String("Screen"))) name.chop(6);
    return name + QLatin1String("Page");
}

void Screen::setTitle(const QString &title)
{
    if (m_title == title) return;
    m_title = title;
    emit titleChanged();
}

void Screen::setCanGoBack(bool canGoBack)
{
    if (m_canGoBack == canGoBack) return;
    m_canGoBack = canGoBack;
    emit canGoBackChanged();
}

void Screen::goBack()
{
    close({});
}

void Screen::close(const QVariant &result)
{
    if (auto *services = UiServices::installed()) services->pop(this, result);
}

void Screen::notifyClosed()
{
    if (m_closed) return;
    // Set first, so a nested call from closed() returns at once.
    m_closed = true;
    closed();
}

void Screen::startAction(QCoro::Task<> task)
{
    m_action = std::move(task);
}

QCoro::Task<> Screen::takeAction()
{
    std::optional<QCoro::Task<>> action;
    action.swap(m_action);
    if (action) co_await std::move(*action);
}
