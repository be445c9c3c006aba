#pragma once

#include "core/epc_codec.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// Replaces the tag of an asset whose tag is damaged, lost or illegible: capture the old tag (read it,
// or choose the asset from the register), choose a reason and get a replacement code (from the server,
// built locally when it cannot give one), write it onto a blank tag, confirm.
class RetagScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString oldTag READ oldTag NOTIFY captureChanged)
    Q_PROPERTY(bool hasOldCode READ hasOldCode NOTIFY captureChanged)
    Q_PROPERTY(QString oldCodeHyphenated READ oldCodeHyphenated NOTIFY captureChanged)
    Q_PROPERTY(bool hasAsset READ hasAsset NOTIFY captureChanged)
    Q_PROPERTY(QString assetName READ assetName NOTIFY captureChanged)
    Q_PROPERTY(QString assetStatus READ assetStatus NOTIFY captureChanged)
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)
    Q_PROPERTY(QString newCode READ newCode NOTIFY newCodeChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY busyChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY busyChanged)
    Q_PROPERTY(bool writing READ writing NOTIFY busyChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY busyChanged)
    Q_PROPERTY(bool writtenOk READ writtenOk NOTIFY writtenOkChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    enum class Step { ScanOld, SelectReason, Write, Done };
    Q_ENUM(Step)

    // Both optional: opened from the drawer with neither, from a read tag with the tag and its asset.
    explicit RetagScreen(QVariantMap asset = {}, std::optional<QString> oldTag = std::nullopt,
                         QObject *parent = nullptr);
    ~RetagScreen() override;

    // For a row route: the asset's columns (none when it has no "id") and the tag under "old_tag".
    static RetagScreen *forRow(const QVariantMap &row);

    Step step() const { return m_step; }
    QString oldTag() const { return m_oldTag.value_or(QString()); }
    bool hasOldTag() const { return m_oldTag.has_value(); }
    bool hasOldCode() const { return m_oldCode.has_value(); }
    QString oldCodeHyphenated() const { return m_oldCode ? m_oldCode->hyphenated : QString(); }
    std::optional<DecodedEpc> oldCode() const { return m_oldCode; }
    bool hasAsset() const { return !m_asset.isEmpty(); }
    QVariantMap asset() const { return m_asset; }
    QString assetName() const;
    QString assetStatus() const;
    static QStringList reasons();
    QString reason() const { return m_reason; }
    void setReason(const QString &reason);
    QString newCode() const { return m_newCode.value_or(QString()); }
    bool scanning() const { return m_scanning; }
    bool generating() const { return m_generating; }
    bool writing() const { return m_writing; }
    bool confirming() const { return m_confirming; }
    bool writtenOk() const { return m_writtenOk; }
    QString message() const { return m_message.value_or(QString()); }

    // One read of the reader while the old tag is wanted.
    QCoro::Task<> onOldTagCaptured(QString tag);
    // The trigger: pressed starts a read of the old tag, released stops it.
    void onScanStateChanged(bool pressed);

    Q_INVOKABLE ScreenAction startScanOld() { return startScanOldTask(); }
    Q_INVOKABLE ScreenAction selectFromDb() { return selectFromDbTask(); }
    Q_INVOKABLE ScreenAction generateNewEpc() { return generateNewEpcTask(); }
    Q_INVOKABLE ScreenAction writeAndVerify() { return writeAndVerifyTask(); }
    Q_INVOKABLE ScreenAction confirm() { return confirmTask(); }
    // "Re-tag Another": everything back to the start.
    Q_INVOKABLE void reset();

signals:
    void stepChanged();
    void captureChanged();
    void reasonChanged();
    void newCodeChanged();
    void busyChanged();
    void writtenOkChanged();
    void messageChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> startScanOldTask();
    QCoro::Task<> selectFromDbTask();
    QCoro::Task<> generateNewEpcTask();
    QCoro::Task<> writeAndVerifyTask();
    QCoro::Task<> confirmTask();

    bool wantsOldTag() const { return m_step == Step::ScanOld && !m_oldTag && !m_capturing; }
    void setStep(Step step);
    void setCapture(std::optional<QString> oldTag, std::optional<DecodedEpc> oldCode, QVariantMap asset);
    void setNewCode(std::optional<QString> code);
    void setBusy(bool *flag, bool value);
    void setWrittenOk(bool ok);
    void setMessage(std::optional<QString> message);
    static QCoro::Task<> stopScanQuietly();

    Step m_step = Step::ScanOld;
    std::optional<QString> m_oldTag;
    std::optional<DecodedEpc> m_oldCode;
    QVariantMap m_asset;
    QString m_reason;
    std::optional<QString> m_newCode;
    bool m_writing = false;
    bool m_writtenOk = false;
    bool m_scanning = false;
    bool m_generating = false;
    bool m_confirming = false;
    bool m_capturing = false; // a read is being looked up: later reads are not wanted
    int m_round = 0;          // counts resets, so that an answer for an earlier round is dropped
    std::optional<QString> m_message;
    QMetaObject::Connection m_tagConnection;
    QMetaObject::Connection m_triggerConnection;
};
