#pragma once

#include "features/checkout/checkout_inspection.h"
#include "features/checkout/checkout_items_model.h"
#include "ui/reader_session.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

// One checkout inspection: sweep the room with the reader (what is read is present, what is not read
// when the sweep stops is missing), set items by hand, and send the report for the server to seal.
// Closes with true once the report is accepted.
class CheckoutSweepScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool connected READ connected NOTIFY readerChanged)
    Q_PROPERTY(bool sweeping READ sweeping NOTIFY readerChanged)
    Q_PROPERTY(bool sweepActive READ sweepActive NOTIFY readerChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY readerChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString generalNotes READ generalNotes WRITE setGeneralNotes NOTIFY generalNotesChanged)
    Q_PROPERTY(CheckoutItemsModel *items READ items CONSTANT)

public:
    explicit CheckoutSweepScreen(const QJsonObject &inspection, QObject *parent = nullptr);
    ~CheckoutSweepScreen() override;

    bool connected() const { return m_connected; }
    bool sweeping() const { return m_sweeping; }
    bool sweepActive() const { return m_sweeping; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool submitting() const { return m_submitting; }
    QString generalNotes() const { return m_generalNotes; }
    void setGeneralNotes(const QString &notes);
    CheckoutItemsModel *items() const { return m_items; }
    const CheckoutInspection &inspection() const { return m_inspection; }

    // How long a sweep's end waits for the reader to confirm "stopScan" (3 s; tests shorten it).
    static void setStopWait(std::chrono::milliseconds limit);

    // One tag event of the reader (progress markers already left out).
    void onTagDetected(const QString &tag);
    // The hardware trigger: pressed starts a sweep, released stops it, while this page is on top.
    void onScanStateChanged(bool pressed);

    Q_INVOKABLE ScreenAction connectReader() { return connectReaderTask(); }
    Q_INVOKABLE ScreenAction startSweep() { return startSweepTask(); }
    Q_INVOKABLE ScreenAction stopSweep() { return stopSweepTask(); }
    Q_INVOKABLE ScreenAction submitReport() { return submitReportTask(); }
    Q_INVOKABLE void setItemStatus(const QString &assetId, const QString &status);
    Q_INVOKABLE void setItemNotes(const QString &assetId, const QString &notes);

signals:
    void readerChanged();
    void submittingChanged();
    void generalNotesChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> connectReaderTask();
    QCoro::Task<> startSweepTask();
    QCoro::Task<> stopSweepTask();
    QCoro::Task<> submitReportTask();

    void setReaderState(bool connected, bool sweeping, std::optional<QString> error);
    void setSubmitting(bool submitting);

    CheckoutInspection m_inspection;
    CheckoutItemsModel *m_items;
    QString m_generalNotes;
    bool m_connected = false;
    bool m_sweeping = false;
    bool m_submitting = false;
    std::optional<QString> m_errorMessage;
    ReaderSession m_reader;
};
