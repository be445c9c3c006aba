/*
 * Shows one QML page at a time in a window, drives it with mouse and key events, and turns QML
 * warnings into test failures. The load methods end in create(), which replaces the current page.
 * Lookups by text or name walk the visible items from the window's content item, and clicks and
 * typing first wait until unsettledReason() has nothing to report. Warnings come in through the
 * engine's signal and through the process-wide message handler, and meet in reportWarning().
 * Because that handler is global, one harness must be gone before the next is made.
 */
#include "support/page_harness.h"

#include "ui/qml_ui_services.h"
#include "ui/ui_engine.h"

#include <QQmlComponent>
#include <QTest>
#include <QThread>

namespace {

// Qt's message handler is a plain function without a user pointer, so it reaches the harness
// through this.
PageHarness *g_harness = nullptr;

bool isQmlMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // console.log() and console.info() arrive at these levels and are not treated as warnings.
    if (type == QtDebugMsg || type == QtInfoMsg) return false;
    // Qt may leave category and file null, for example in release builds without message context.
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick")) ||
           file.endsWith(QLatin1String(".qml")) || message.contains(QLatin1String(".qml:")) ||
           message.contains(QLatin1String("QML "));
}

// Why the item cannot be clicked yet; empty once it is visible and done moving.
QString unsettledReason(QQuickItem *item)
{
    if (!item->isVisible() || !item->window()) return QStringLiteral("not shown");
    bool inPopup = false;
    for (QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem())
        inPopup = inPopup || ancestor->inherits("QQuickPopupItem");
    // A modal popup on its way out still shades the window and swallows clicks meant for the page.
    if (!inPopup) {
        // Within the overlay, a visible child that is not a popup item is taken for a shade. Items
        // inside a popup skip this, as a modal popup's own shade would otherwise block them while
        // it is open.
        for (QQuickItem *top : item->window()->contentItem()->childItems()) {
            if (!top->inherits("QQuickOverlay")) continue;
            for (QQuickItem *child : top->childItems())
                if (child->isVisible() && !child->inherits("QQuickPopupItem"))
                    return QStringLiteral("a modal popup's shade covers the page");
        }
    }
    for (QQuickItem *ancestor = item; ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->inherits("QQuickStackView") && ancestor->property("busy").toBool())
            return QStringLiteral("page transition running");
        if (ancestor->inherits("QQuickPopupItem")) {
            // Transitions may end a hair short of their target values.
            if (ancestor->opacity() < 0.99 || qAbs(ancestor->scale() - 1.0) > 0.01)
                return QStringLiteral("popup fading or scaling (opacity %1, scale %2)")
                    .arg(ancestor->opacity())
                    .arg(ancestor->scale());
            // The popup object reports opened only after its enter transition, which also covers
            // transitions that leave opacity and scale alone.
            QObject *popup = ancestor->parent();
            if (popup && popup->inherits("QQuickPopup") && !popup->property("opened").toBool())
                return QStringLiteral("popup not open");
        }
    }
    return {};
}

bool settled(QQuickItem *item)
{
    return unsettledReason(item).isEmpty();
}

void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &found)
{
    // Children of a hidden item are hidden too, so the whole branch can be skipped.
    if (!item->isVisible()) return;
    if (match(item)) found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, match, found);
}

QQuickItem *findTextInput(QQuickItem *item)
{
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *input = findTextInput(child)) return input;
    }
    return nullptr;
}

} // namespace

PageHarness::PageHarness(QSize windowSize)
    : m_engine(std::make_unique<QQmlEngine>()), m_window(std::make_unique<QQuickWindow>())
{
    Q_ASSERT_X(!g_harness, "PageHarness", "one harness at a time");
    g_harness = this;
    // In place before the engine is prepared, so messages from that step are caught as well.
    m_previousHandler = qInstallMessageHandler(&PageHarness::messageHandler);
    Ui::prepareEngine(*m_engine);
    connect(m_engine.get(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
        for (const auto &error : errors)
            reportWarning(error.toString());
    });
    // Otherwise the engine would also log each warning, and the message handler would record it a
    // second time.
    m_engine->setOutputWarningsToStandardError(false);
    m_window->resize(windowSize);
    m_window->setColor(Qt::white);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) qWarning("PageHarness: the window was not exposed");
    // typeText() depends on this, as it waits for its input to hold active focus.
    m_window->requestActivate();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("PageHarness: the window did not become active");
}

PageHarness::~PageHarness()
{
    // The page goes while its engine still lives, and the handler stays until last so warnings
    // from teardown are recorded.
    delete m_root.data();
    m_window.reset();
    m_engine.reset();
    qInstallMessageHandler(m_previousHandler);
    g_harness = nullptr;
}

void PageHarness::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_harness && isQmlMessage(type, context, message)) g_harness->reportWarning(message);
    if (g_harness && g_harness->m_previousHandler) g_harness->m_previousHandler(type, context, message);
}

void PageHarness::reportWarning(const QString &message)
{
    m_warnings.append(message);
    // Calls the saved handler directly; qWarning() would pass through messageHandler() and could
    // record the text again.
    if (m_previousHandler) {
        // Warnings that arrive through the engine's signal are not printed otherwise.
        static const QMessageLogContext context;
        m_previousHandler(QtWarningMsg, context, QStringLiteral("QML: ") + message);
    }
    // qFail() marks the test as failed but does not return from it, so loading carries on.
    if (m_failOnWarnings && QThread::currentThread() == thread())
        QTest::qFail(qPrintable(QStringLiteral("QML warning: ") + message), __FILE__, __LINE__);
}

QQuickItem *PageHarness::create(QQmlComponent &component, const QVariantMap &properties)
{
    if (component.isError()) {
        for (const auto &error : component.errors())
            reportWarning(error.toString());
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(properties);
    // Creation can add errors of its own, such as a required property left unset.
    for (const auto &error : component.errors())
        reportWarning(error.toString());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (object && !item) {
        reportWarning(QStringLiteral("%1 is not an Item").arg(component.url().toString()));
        delete object;
        return nullptr;
    }
    if (!item) return nullptr;
    // The old page is dropped only now, so a load that fails leaves it showing.
    delete m_root.data();
    m_root = item;
    // This sets the visual parent, not the owner, which is why the harness deletes the page
    // itself.
    item->setParentItem(m_window->contentItem());
    item->setSize(m_window->contentItem()->size());
    // With the item as context, the connections end when the page is deleted.
    connect(m_window.get(), &QQuickWindow::widthChanged, item,
            [this, item] { item->setSize(m_window->contentItem()->size()); });
    connect(m_window.get(), &QQuickWindow::heightChanged, item,
            [this, item] { item->setSize(m_window->contentItem()->size()); });
    return item;
}

QQuickItem *PageHarness::loadPage(const QString &typeName, QObject *controller, QVariantMap properties)
{
    if (!Ui::hasType(typeName)) {
        reportWarning(QStringLiteral("Module Velquin has no type %1").arg(typeName));
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting a controller that belongs to the
    // test.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    properties.insert(QStringLiteral("controller"), QVariant::fromValue(controller));
    QQmlComponent component(m_engine.get(), Ui::typeUrl(typeName));
    return create(component, properties);
}

QQuickItem *PageHarness::loadRoot(QmlUiServices *services)
{
    QQmlComponent component(m_engine.get(), Ui::typeUrl(QStringLiteral("UiRoot")));
    return create(component, {{QStringLiteral("services"), QVariant::fromValue(services)}});
}

QQuickItem *PageHarness::loadInline(const QByteArray &qml, QVariantMap properties)
{
    QQmlComponent component(m_engine.get());
    // The made-up address names the source in warnings, and its .qml ending helps isQmlMessage()
    // recognise them.
    component.setData(qml, QUrl(QStringLiteral("file:///inline/InlineTestView.qml")));
    return create(component, properties);
}

QList<QQuickItem *> PageHarness::findAllByText(const QString &text) const
{
    QList<QQuickItem *> found;
    collect(
        m_window->contentItem(),
        [&text](QQuickItem *item) {
            const QVariant value = item->property("text");
            return value.typeId() == QMetaType::QString && value.toString() == text;
        },
        found);
    return found;
}

QQuickItem *PageHarness::childNamed(QQuickItem *item, const QString &objectName)
{
    if (!item) return nullptr;
    for (QQuickItem *child : item->childItems()) {
        // Hidden children are searched too, unlike in findByName(), and the item itself is not
        // compared.
        if (child->objectName() == objectName) return child;
        if (QQuickItem *found = childNamed(child, objectName)) return found;
    }
    return nullptr;
}

QQuickItem *PageHarness::findByText(const QString &text) const
{
    // Parents are collected before children, so a button comes before the label inside it that
    // shows the same text; no match gives null.
    return findAllByText(text).value(0);
}

QQuickItem *PageHarness::findByName(const QString &objectName) const
{
    QList<QQuickItem *> found;
    collect(
        m_window->contentItem(), [&objectName](QQuickItem *item) { return item->objectName() == objectName; },
        found);
    return found.value(0);
}

bool PageHarness::waitUntilSettled(QQuickItem *item, int timeoutMs)
{
    // Waiting runs the event loop, which may destroy the item; the guarded pointer then turns null
    // and the wait runs out.
    QPointer<QQuickItem> guard(item);
    const bool ok = QTest::qWaitFor([&] { return guard && settled(guard); }, timeoutMs);
    if (!ok && guard) qInfo() << "PageHarness:" << item << "is not clickable:" << unsettledReason(item);
    return ok;
}

bool PageHarness::click(QQuickItem *item)
{
    if (!item || !waitUntilSettled(item)) return false;
    // A 100 by 40 item at scene position (20, 60) is clicked at (70, 80).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QQuickItem *PageHarness::waitForText(const QString &text, int timeoutMs)
{
    // A popup on its way out may still show the same text: take the first one that settles.
    QQuickItem *found = nullptr;
    const bool ok = QTest::qWaitFor(
        [&] {
            // Searched afresh on each try, because pages and popups may come and go while the loop
            // runs.
            const auto items = findAllByText(text);
            const auto it = std::find_if(items.cbegin(), items.cend(), settled);
            found = it == items.cend() ? nullptr : *it;
            return found != nullptr;
        },
        timeoutMs);
    if (!ok) {
        for (QQuickItem *item : findAllByText(text))
            qInfo() << "PageHarness:" << text << "shown by" << item
                    << "is not clickable:" << unsettledReason(item);
    }
    return ok ? found : nullptr;
}

bool PageHarness::clickText(const QString &text)
{
    return click(waitForText(text));
}

bool PageHarness::clickName(const QString &objectName)
{
    QQuickItem *item = nullptr;
    return QTest::qWaitFor([&] { return (item = findByName(objectName)) != nullptr; }, 5000) && click(item);
}

bool PageHarness::typeText(QQuickItem *item, const QString &text, bool append)
{
    // A styled field may wrap its editor, so keys go to the first text input found at or below the
    // item.
    QQuickItem *input = item ? findTextInput(item) : nullptr;
    if (!input || !waitUntilSettled(input)) return false;
    input->forceActiveFocus();
    if (!QTest::qWaitFor([input] { return input->hasActiveFocus(); }, 5000)) return false;
    if (!append) input->setProperty("text", QString());
    // QTest has no keyClicks() for a QWindow: send one key event per character, Unicode included.
    for (const uint codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        // 'a' (0x61) becomes Key_A (0x41), while 'é' (0xE9) gets Key_unknown and is carried by the
        // event's text alone.
        const auto key = codePoint < 0x80 ? Qt::Key(QChar(codePoint).toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, m_window.get(), key, character, Qt::NoModifier);
    }
    return true;
}

QImage PageHarness::grab()
{
    return m_window->grabWindow();
}

bool PageHarness::saveScreenshot(const QString &fileName)
{
    const QString dir = qEnvironmentVariable("VELQUIN_SCREENSHOT_DIR");
    // Counts as success, so tests can call this whether or not screenshots are wanted.
    if (dir.isEmpty()) return true;
    QTest::qWait(300); // the first frames of the Material controls
    return grab().save(dir + QLatin1Char('/') + fileName);
}
