#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QmlUiServices;

// Loads views the way the app shows them (Material style, module Velquin) into a window, and fails
// the running test on any QML warning or error. One harness at a time.
//
//   PageHarness harness;
//   auto *page = harness.loadPage("LoginPage", &controller);
//   QVERIFY(harness.clickText("Sign In"));
class PageHarness : public QObject {
    Q_OBJECT
public:
    explicit PageHarness(QSize windowSize = {420, 760});
    ~PageHarness() override;

    QQmlEngine &engine() { return *m_engine; }
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *root() const { return m_root; }

    // A type of module Velquin with the controller as its required property `controller`.
    QQuickItem *loadPage(const QString &typeName, QObject *controller, QVariantMap properties = {});
    // The root view of the app, driven by these services.
    QQuickItem *loadRoot(QmlUiServices *services);
    // A component written in the test; `import Velquin` works in it.
    QQuickItem *loadInline(const QByteArray &qml, QVariantMap properties = {});

    // Searches every visible item of the window, popups included, parents before children.
    QQuickItem *findByName(const QString &objectName) const;
    QQuickItem *findByText(const QString &text) const;
    QList<QQuickItem *> findAllByText(const QString &text) const;
    // The first item below this one with the name, through the visual tree (a Repeater's items
    // included), shown or not; null for a null item.
    static QQuickItem *childNamed(QQuickItem *item, const QString &objectName);

    // Waits for a settled (see click()) item showing the text; null when none appeared.
    QQuickItem *waitForText(const QString &text, int timeoutMs = 5000);

    // Waits until the item is visible and done moving (no running page transition, popup fully shown),
    // then clicks its centre. False when it never became clickable.
    bool click(QQuickItem *item);
    bool clickText(const QString &text);
    bool clickName(const QString &objectName);
    // Focuses the text input inside the item (or the item itself), clears it unless `append`, and
    // types the text key by key.
    bool typeText(QQuickItem *item, const QString &text, bool append = false);
    // Waits until the item is visible and settled (see click()).
    bool waitUntilSettled(QQuickItem *item, int timeoutMs = 5000);

    QImage grab();
    // A picture for a person to look at, saved under VELQUIN_SCREENSHOT_DIR when that names a folder.
    // False only when saving failed.
    bool saveScreenshot(const QString &fileName);

    // With failOnWarnings off the warnings are only collected, for tests of broken views.
    void setFailOnWarnings(bool fail) { m_failOnWarnings = fail; }
    QStringList warnings() const { return m_warnings; }

private:
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void reportWarning(const QString &message);
    QQuickItem *place(QObject *object, const QList<QQmlError> &errors);
    QQuickItem *create(class QQmlComponent &component, const QVariantMap &properties);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    QStringList m_warnings;
    bool m_failOnWarnings = true;
    QtMessageHandler m_previousHandler = nullptr;
};
