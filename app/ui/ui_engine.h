#pragma once

#include <QString>
#include <QUrl>

class QQmlEngine;

namespace Ui {

// Prepares an engine the way the app runs it: Material style, and module Velquin found in the
// library's own resources, so `import Velquin` works wherever the library is loaded.
void prepareEngine(QQmlEngine &engine);

// The file of a QML type of module Velquin; every view is compiled into the library at qrc:/Velquin/.
QUrl typeUrl(const QString &typeName);
bool hasType(const QString &typeName);

} // namespace Ui
