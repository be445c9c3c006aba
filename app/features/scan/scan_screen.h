#pragma once

#include "features/scan/scan_tags_model.h"
#include "ui/read_feedback.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The home screen's "Scan" tab: connects the handheld reader, lists every distinct tag it reads with the
// name of the asset registered to it, and opens a tag's detail sheet on a tap. Built anew each time the
// tab is chosen.
class ScanScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(int tagCount READ tagCount NOTIFY tagCountChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY readerChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY readerChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY readerChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(ScanTagsModel *tags READ tags CONSTANT)

public:
    explicit ScanScreen(QObject *parent = nullptr);
    ~ScanScreen() override;

    int tagCount() const { return m_tags->rowCount(); }
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    QString errorMessage() const { return m_error.value_or(QString()); }
    bool scanning() const { return m_scanning; }
    ScanTagsModel *tags() const { return m_tags; }
    ReadFeedback *readFeedback() const { return m_feedback; }

    // One "uhfr_tags" event. The list takes new tags once per event-loop turn, and their names one turn
    // later, however many reads arrived meanwhile.
    void onTagRead(const QString &event);
    // What the turns would do, at once: new tags into the list, then their names looked up.
    void flushPendingReads();
    void finishLookups();

    Q_INVOKABLE ScreenAction connectReader() { return connectReaderTask(); }
    Q_INVOKABLE ScreenAction startScan() { return callScanTask(true); }
    Q_INVOKABLE ScreenAction stopScan() { return callScanTask(false); }
    Q_INVOKABLE void clearList();
    // Looks the tag's asset up again (after its sheet linked one).
    Q_INVOKABLE void lookupAssetName(const QString &tag);
    Q_INVOKABLE ScreenAction showTagDetail(const QString &tag) { return showTagDetailTask(tag); }

signals:
    void tagCountChanged();
    void readerChanged();
    void scanningChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> connectReaderTask();
    QCoro::Task<> callScanTask(bool start);
    QCoro::Task<> showTagDetailTask(QString tag);
    static QCoro::Task<std::optional<QString>> callReader(QString method);
    static QCoro::Task<> stopScanQuietly();
    void setReaderState(bool connected, bool connecting, std::optional<QString> error);
    void setScanning(bool scanning);
    void schedule(bool *flag, void (ScanScreen::*step)());

    ScanTagsModel *m_tags;
    ReadFeedback *m_feedback;
    QSet<QString> m_seen;   // listed or waiting to be
    QStringList m_toList;   // read, not listed yet
    QStringList m_toLookUp; // listed, name not looked up yet
    bool m_flushScheduled = false;
    bool m_lookupScheduled = false;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_scanning = false;
    std::optional<QString> m_error;
    QMetaObject::Connection m_tagConnection;
    QMetaObject::Connection m_stateConnection;
};
