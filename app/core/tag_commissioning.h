#pragma once

#include "core/asset_register.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

// The assets whose server-issued tag code still waits to be written on this device (pending) and those
// written here already (done), and what a written tag leaves behind: a "tag" row queued for the server
// and the asset confirmed in the settings store. Bulk commissioning and tag assignment share it, so an
// asset written on one screen is done on the other.
class TagCommissioning {
public:
    struct Split {
        QList<AssetRow> pending;
        QList<AssetRow> done;
    };

    // Every asset with a tag code (neither null nor empty text), in database order.
    static QList<AssetRow> taggedAssets();
    static Split split(const QList<AssetRow> &assets, const QSet<QString> &confirmedIds);
    // The tagged assets split by the confirmed set in the settings store. A failure to read either is
    // logged and leaves the split empty rather than half-filled.
    static QCoro::Task<Split> loadSplit();

    // What is written onto the tag: the stored code trimmed and upper-cased.
    static QString codeOf(const AssetRow &asset);
    // The code as people read it: hyphenated when it decodes, else as given.
    static QString displayCode(const QString &code);

    static std::optional<AssetRow> findAsset(const QString &id);

    // Queues the "tag" row of a tag written with `code` and confirms the asset; with `activate` the asset
    // is set to "Active" in the same transaction. An asset confirmed already, or one being recorded right
    // now, is not queued again: false then. Throws when the database or the settings store fails.
    static QCoro::Task<bool> recordWritten(AssetRow asset, QString code, bool activate);

    // What answers the reader right now: a short inventory round, then the first (strongest) entry of
    // the reader's tag list, upper-cased. Absent when no tag answered or the reader failed.
    static QCoro::Task<std::optional<QString>> readBack();
    // Test seam for the inventory round (default 400 ms).
    static void setReadBackWindow(std::chrono::milliseconds window);

    // Sends the queue through the runner; a failure leaves the rows queued for a later run.
    static QCoro::Task<> pushQueued();
};
