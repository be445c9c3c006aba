/*
 * Runs the app's views without a user and turns what goes wrong into a number. A message handler
 * placed in front of the current one counts view warnings, while a coroutine first compiles the
 * embedded QML files and then puts screens up one after another. Both meet in the counter that the
 * final sum reads, so captureWarnings() has to run before run() or logged warnings are missed.
 */
#include "self_test.h"

#include "ui/row_routes.h"
#include "ui/screen.h"
#include "ui/ui_engine.h"
#include "ui/ui_services.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <atomic>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Atomic because Qt calls a message handler on whichever thread logs the message.
std::atomic<int> warnings{0};
QtMessageHandler previousHandler = nullptr;

// Warnings of the views: from QML and JavaScript, or naming a view file.
bool fromViews(const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
           QLatin1String(context.file ? context.file : "").contains(QLatin1String(".qml")) ||
           message.contains(QLatin1String(".qml"));
}

// Counts first and forwards afterwards, so counted messages still reach the earlier handler's
// output.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && fromViews(context, message))
        ++warnings;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace SelfTest {

void captureWarnings()
{
    // Call this once: a second call would store countingHandler as its own predecessor, and it
    // would then call itself without end.
    previousHandler = qInstallMessageHandler(countingHandler);
}

int warningCount()
{
    return warnings;
}

// The lists are taken by value because the coroutine suspends while looping over them; references
// could outlive the caller's lists.
QCoro::Task<int> run(QQmlEngine *engine, UiServices *services, QStringList routes, QStringList rowRoutes)
{
    int problems = 0;
    const QStringList views = QDir(QStringLiteral(":/Velquin")).entryList({QStringLiteral("*.qml")}, QDir::Files);
    for (const QString &file : views) {
        // Cuts the four characters of ".qml", so "Login.qml" becomes the type name "Login".
        // Synchronous loading lets isError() be asked straight away.
        QQmlComponent component(engine, Ui::typeUrl(file.chopped(4)), QQmlComponent::PreferSynchronous);
        if (component.isError()) {
            ++problems;
            std::fprintf(stderr, "self-test: %s does not compile:\n%s\n", qPrintable(file),
                         qPrintable(component.errorString()));
        }
    }
    for (const QString &route : routes) {
        services->replaceWithRoute(route);
        // Suspends instead of blocking, so the event loop can build and draw the screen and its
        // warnings are logged before the next one replaces it.
        co_await QCoro::sleepFor(300ms);
    }
    for (const QString &route : rowRoutes) {
        const QVariantMap emptyRow;
        if (Screen *screen = RowRoutes::create(route, emptyRow)) {
            // Closed by the next screen shown, or with the app.
            services->push(screen);
            co_await QCoro::sleepFor(300ms);
        }
    }
    std::fprintf(stderr, "self-test: %lld views compiled, %lld routes shown, %d warnings\n",
                 static_cast<long long>(views.size()),
                 static_cast<long long>(routes.size() + rowRoutes.size()), warningCount());
    co_return problems + warningCount();
}

} // namespace SelfTest
