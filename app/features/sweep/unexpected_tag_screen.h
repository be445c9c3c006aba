#pragma once

#include "ui/screen.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// What the sweep knows about one unexpected tag, for telling a wrongly written tag from an asset of
// another room.
struct UnexpectedTagFacts {
    QString tag;                           // the read tag key
    int expectedCount = 0;                 // found, expected and missing assets of the swept space
    std::optional<QVariantMap> sample;     // the first of those
    std::optional<QVariantMap> assetByTag; // the register's first asset with this tag key
    QString locationTitle;
};

// The "Unexpected Tag" diagnostic dialog. Its content is a list of lines, each {kind, text, tone}:
// kind "text", "mono" (a tag as stored) or "divider"; tone "", "success" or "error".
class UnexpectedTagScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QVariantList lines READ lines CONSTANT)
public:
    explicit UnexpectedTagScreen(const UnexpectedTagFacts &facts, QObject *parent = nullptr);

    QVariantList lines() const { return m_lines; }
    // The lines' texts joined by newlines (dividers as "---").
    QString plainText() const;

private:
    void add(const QString &kind, const QString &text = {}, const QString &tone = {});

    QVariantList m_lines;
};
