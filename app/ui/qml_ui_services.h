#pragma once

#include "ui/message_state.h"
#include "ui/overlay_model.h"
#include "ui/pending_result.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Screen;

// The app's UI services: the page stack, the sheets and dialogs above it and the current message, as
// state that the root view (UiRoot.qml) turns into pages, popups and a snack bar. Installs itself on
// construction. Controllers are deleted only once the view reports their page gone, so a page never
// outlives the controller it binds to.
class QmlUiServices : public QObject, public UiServices {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the host and handed to the root view")
    Q_PROPERTY(OverlayModel *overlays READ overlays CONSTANT)
    Q_PROPERTY(MessageState *message READ message CONSTANT)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    explicit QmlUiServices(QObject *parent = nullptr);
    ~QmlUiServices() override;

    QCoro::Task<QVariant> push(Screen *screen) override;
    QCoro::Task<QVariant> showSheet(Screen *screen) override;
    QCoro::Task<QVariant> showDialog(Screen *screen) override;
    void pop(Screen *screen, QVariant result = {}) override;
    void replaceWithRoute(QString route) override;
    void pushRoute(QString route) override;
    bool canPop() const override;
    bool isTopmost(const Screen *screen) const override;

    QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel, QString cancelLabel,
                              bool destructive) override;
    QCoro::Task<std::optional<int>> choose(QString title, QStringList options) override;
    QCoro::Task<std::optional<QString>> promptText(QString title, QString label, QString initialText,
                                                   QString okLabel) override;
    QCoro::Task<> alert(QString title, QString text, QString okLabel) override;

    void showMessage(QString text, Tone tone, int durationMs, QString actionLabel,
                     std::function<void()> action) override;
    void hideMessage() override;

    OverlayModel *overlays() { return &m_overlays; }
    MessageState *message() { return &m_message; }
    int depth() const { return int(m_pages.size()); }
    QList<Screen *> pages() const;

    // Called by the root view.
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();
    // Back navigation: dismisses the topmost sheet or dialog, else pops the top page. False when
    // there was nothing to go back from.
    Q_INVOKABLE bool back();
    // The answer of a dialog's button; the dialog then closes.
    Q_INVOKABLE void answer(int overlayId, const QVariant &value);
    // A popup has closed, answered or dismissed; its row goes away.
    Q_INVOKABLE void overlayClosed(int overlayId);
    // A page's view is gone: its closed controller may now be deleted.
    Q_INVOKABLE void releaseScreen(QObject *screen);

signals:
    // Show a page on top of the stack (animated unless it is restoring a stack for a new view).
    void pagePushed(Screen *screen, const QUrl &page, bool animated);
    // Keep only the first `depth` pages.
    void pagesPopped(int depth);
    // Replace every page with this one.
    void pagesReplaced(Screen *screen, const QUrl &page);
    void depthChanged();

private:
    struct Page {
        Screen *screen = nullptr;
        QPointer<Screen> guard;
        Ui::PendingResult result;
    };

    void adopt(Screen *screen);
    QUrl pageUrlFor(const Screen *screen) const;
    Ui::PendingResult openOverlay(const QString &kind, Screen *screen, QVariantMap args);
    void closeOverlay(int id, const QVariant &result);
    void removeOverlay(int id);
    void popFrom(int index, const QVariant &result, bool notifyView = true);
    void retire(Screen *screen);
    void onScreenDestroyed(QObject *object);

    QList<Page> m_pages;
    OverlayModel m_overlays;
    MessageState m_message;
    bool m_viewAttached = false;
};
