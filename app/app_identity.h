#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The app's name and version as the build defines them, for C++ (window title, about dialog, start-up)
// and for the views (QML singleton AppIdentity).
class AppIdentity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString fullName READ fullName CONSTANT)
    Q_PROPERTY(QString buildVersion READ buildVersion CONSTANT)

public:
    using QObject::QObject;

    static QString name();
    static QString fullName();
    // The version of this build (the project version in CMake), before the platform reports the
    // installed one.
    static QString buildVersion();
    // The logo as a resource path, for the window and application icon.
    static QString iconPath();
};
