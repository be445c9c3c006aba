#include "ui/ui_engine.h"

#include "ui/cached_image.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickStyle>

namespace Ui {

void prepareEngine(QQmlEngine &engine)
{
    // The style is process-wide and fixed once the first control is loaded; choosing it again
    // afterwards only earns a warning.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    engine.addImportPath(QStringLiteral("qrc:/"));
    CachedImages::installProvider(engine);
}

QUrl typeUrl(const QString &typeName)
{
    return QUrl(QStringLiteral("qrc:/Velquin/%1.qml").arg(typeName));
}

bool hasType(const QString &typeName)
{
    return QFile::exists(QStringLiteral(":/Velquin/%1.qml").arg(typeName));
}

} // namespace Ui
