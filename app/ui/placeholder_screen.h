#pragma once

#include "ui/screen.h"

// A screen whose view is not built yet: an empty page titled with the screen's name.
class PlaceholderScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
public:
    explicit PlaceholderScreen(const QString &title, QObject *parent = nullptr);
};

// A modal progress dialog ("Generating tag code from server…"); back navigation cannot close it,
// its owner pops it when the work is done.
class ProgressScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    explicit ProgressScreen(const QString &text, QObject *parent = nullptr);
    bool dismissible() const override { return false; }
    QString text() const { return m_text; }

private:
    QString m_text;
};
