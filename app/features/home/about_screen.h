#pragma once

#include "ui/screen.h"

// The about dialog of the home screen's drawer: name, version, logos and the permission panel.
class AboutScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString fullName READ fullName CONSTANT)

public:
    explicit AboutScreen(QObject *parent = nullptr);

    QString appName() const;
    QString version() const;
    QString fullName() const;
};
