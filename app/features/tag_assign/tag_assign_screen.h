#pragma once

#include "core/tag_commissioning.h"
#include "features/commission/tag_asset_list_model.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>
#include <optional>

// Tag assignment, one tag at a time: pick an asset whose server-issued code is not confirmed yet, write
// the code onto a blank tag (read back at once to show what the tag now carries), stick it on and
// confirm. Confirming activates the asset, confirms it on this device and queues a "tag" row.
class TagAssignScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(TagAssetListModel *list READ list CONSTANT)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY listChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY listChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(bool assignView READ assignView NOTIFY assignChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY assignChanged)
    Q_PROPERTY(QString targetEpc READ targetEpc NOTIFY assignChanged)
    Q_PROPERTY(QString targetHyphenated READ targetHyphenated NOTIFY assignChanged)
    Q_PROPERTY(QString readBack READ readBack NOTIFY assignChanged)
    Q_PROPERTY(QString readBackTone READ readBackTone NOTIFY assignChanged)
    Q_PROPERTY(bool writing READ writing NOTIFY assignChanged)
    Q_PROPERTY(bool writtenOk READ writtenOk NOTIFY assignChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY assignChanged)
    Q_PROPERTY(QString message READ message NOTIFY assignChanged)

public:
    explicit TagAssignScreen(QObject *parent = nullptr);

    TagAssetListModel *list() const { return m_list; }
    // The list's entries (see TagAssetRows).
    QVariantList rows() const { return m_list->entries(); }
    int pendingCount() const { return int(m_split.pending.size()); }
    int doneCount() const { return int(m_split.done.size()); }
    bool loaded() const { return m_loaded; }
    const TagCommissioning::Split &split() const { return m_split; }

    bool assignView() const { return m_selectedId.has_value(); }
    QString selectedId() const { return m_selectedId.value_or(QString()); }
    QString selectedName() const { return m_selectedName; }
    // The code to write: the selected asset's tag, trimmed and upper-cased.
    QString targetEpc() const { return m_target; }
    // Its hyphenated form; empty when it does not decode.
    QString targetHyphenated() const;
    // What the tag answered after the write: "—" before, the code read, or a note that none answered.
    QString readBack() const;
    // "success" when the read-back matches the target, "error" when it differs or nothing answered.
    QString readBackTone() const;
    bool writing() const { return m_writing; }
    bool writtenOk() const { return m_writtenOk; }
    bool confirming() const { return m_confirming; }
    QString message() const { return m_message.value_or(QString()); }

    Q_INVOKABLE ScreenAction reload() { return reloadTask(); }
    // A tap on a pending row opens its assign view.
    Q_INVOKABLE void selectAsset(const QString &assetId);
    // "Cancel": back to the list; a write under way ends unseen.
    Q_INVOKABLE void cancel();
    // "Write & Verify".
    Q_INVOKABLE ScreenAction writeAndVerify() { return writeAndVerifyTask(); }
    // "Tag Stuck — Confirm", offered once the write succeeded.
    Q_INVOKABLE ScreenAction confirmAssigned() { return confirmAssignedTask(); }

    static inline const QString kNoReadBack = QStringLiteral("—");
    static inline const QString kNothingRead = QStringLiteral("No tag answered");

signals:
    void listChanged();
    void assignChanged();

private:
    QCoro::Task<> reloadTask();
    QCoro::Task<> writeAndVerifyTask();
    QCoro::Task<> confirmAssignedTask();
    void clearSelection();
    void clearOutcome();

    TagCommissioning::Split m_split;
    TagAssetListModel *m_list;
    bool m_loaded = false;
    std::optional<QString> m_selectedId;
    QString m_selectedName;
    QString m_target;
    // Grows with every selection, so a write's result can tell whether its asset is still the one shown.
    quint64 m_selection = 0;
    bool m_writing = false;
    bool m_writtenOk = false;
    bool m_confirming = false;
    std::optional<QString> m_message;
    bool m_readBackDone = false;
    std::optional<QString> m_readBack;
};
