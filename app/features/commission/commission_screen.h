#pragma once

#include "core/tag_commissioning.h"
#include "features/commission/tag_asset_list_model.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <optional>

// Bulk tag commissioning: writes the codes the server issued onto blank tags, one tapped asset at a
// time or every pending one in a run ("Write All"). A written tag confirms its asset on this device and
// queues a "tag" row for the server.
class CommissionScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(TagAssetListModel *list READ list CONSTANT)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY listChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY listChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(bool writing READ writing NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message NOTIFY progressChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY progressChanged)
    Q_PROPERTY(int written READ written NOTIFY progressChanged)
    Q_PROPERTY(int failed READ failed NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit CommissionScreen(QObject *parent = nullptr);

    TagAssetListModel *list() const { return m_list; }
    // The list's entries (see TagAssetRows).
    QVariantList rows() const { return m_list->entries(); }
    int pendingCount() const { return int(m_split.pending.size()); }
    int doneCount() const { return int(m_split.done.size()); }
    // The first read of the list has ended.
    bool loaded() const { return m_loaded; }
    bool writing() const { return m_writing; }
    QString message() const { return m_message.value_or(QString()); }
    // Position in the run's pending list; -1 when no run is under way.
    int currentIndex() const { return m_currentIndex; }
    int written() const { return m_written; }
    int failed() const { return m_failed; }
    // Share of the run's assets handled so far (0 outside a run).
    double progress() const;
    const TagCommissioning::Split &split() const { return m_split; }

    // Reads the tagged assets and the confirmed ids again.
    Q_INVOKABLE ScreenAction reload() { return reloadTask(); }
    // A tap on a pending row; ignored while anything is being written.
    Q_INVOKABLE ScreenAction writeSingle(const QString &assetId) { return writeSingleTask(assetId); }
    // "Write All": every pending asset, one after another; ignored while anything is being written.
    Q_INVOKABLE ScreenAction writeAll() { return writeAllTask(); }

signals:
    void listChanged();
    void progressChanged();

private:
    QCoro::Task<> reloadTask();
    QCoro::Task<> writeSingleTask(QString assetId);
    QCoro::Task<> writeAllTask();

    void setMessage(std::optional<QString> message);
    void setWriting(bool writing);

    TagCommissioning::Split m_split;
    TagAssetListModel *m_list;
    bool m_loaded = false;
    bool m_writing = false;
    std::optional<QString> m_message;
    int m_currentIndex = -1;
    int m_runTotal = 0;
    int m_written = 0;
    int m_failed = 0;
};
