#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The bottom sheet of one tag read on the scan tab: the tag decoded, the asset registered to it if any,
// and what can be done from there: link the tag to an asset, or open or re-tag the asset. Closes with
// true once it linked the tag, so that the scan list names the tag.
class TagDetailSheet : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString rawTag READ rawTag CONSTANT)
    Q_PROPERTY(bool hasAsset READ hasAsset CONSTANT)
    Q_PROPERTY(QString assetName READ assetName CONSTANT)
    Q_PROPERTY(QString statusText READ statusText CONSTANT)
    Q_PROPERTY(QString statusColor READ statusColor CONSTANT)
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(bool unencoded READ unencoded CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    TagDetailSheet(QString rawTag, std::optional<QVariantMap> asset, QObject *parent = nullptr);

    QString rawTag() const { return m_rawTag; }
    bool hasAsset() const { return m_asset.has_value(); }
    QString assetName() const;
    QString statusText() const; // "-" when none
    QString statusColor() const
    {
        return statusColorOf(m_asset ? m_asset->value(QStringLiteral("status")) : QVariant());
    }
    QString category() const;
    // Neither this system's code nor another organisation's GS1 tag.
    bool unencoded() const { return m_unencoded; }
    // {"label", "value", "mono", "small", "divider"} in sheet order; "Raw Hex" last, below a divider.
    QVariantList rows() const { return m_rows; }
    bool busy() const { return m_busy; }

    // The badge's colour name for a status (Theme.colorNamed): "green", "orange", "red" or "grey".
    static QString statusColorOf(const QVariant &status);

    // "Assign to Asset": pick any asset, confirm, link the tag to it and queue that for the server.
    // A second tap while one runs does nothing.
    Q_INVOKABLE ScreenAction assignToAsset() { return assignToAssetTask(); }
    Q_INVOKABLE void viewFullDetails();
    Q_INVOKABLE void retag();

signals:
    void busyChanged();

private:
    QCoro::Task<> assignToAssetTask();
    void addRow(const QString &label, const QString &value, bool mono = false, bool small = false);
    void setBusy(bool busy);
    // Closes the sheet, then opens the row's screen above the scan tab.
    void closeAndOpen(const QString &route, const QVariantMap &row);

    QString m_rawTag;
    std::optional<QVariantMap> m_asset;
    QVariantList m_rows;
    bool m_unencoded = true;
    bool m_busy = false;
};
