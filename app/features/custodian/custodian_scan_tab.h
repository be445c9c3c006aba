#pragma once

#include "features/custodian/custody_action_sheet.h"
#include "ui/code_scanner.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

// The custodian's Scan tab: the camera reads an asset's QR code, the server says what the asset is and
// who holds it, and a sheet offers the custody actions the user may take. Actions go to the server at
// once while online and into the custody queue otherwise, for the next synchronisation to send.
class CustodianScanTab : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(CodeScanner *scanner READ scanner CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool scanEnabled READ scanEnabled NOTIFY scanEnabledChanged)

public:
    explicit CustodianScanTab(QObject *parent = nullptr);

    QString pageName() const override { return QStringLiteral("CustodianScanTabPage"); }
    CodeScanner *scanner() const { return m_scanner; }
    QString hint() const { return QStringLiteral("Point camera at asset QR code to manage custody status."); }
    // Off from a detection until its action sheet has closed: detections in between are ignored.
    bool scanEnabled() const { return m_scanEnabled; }
    // The action sheet while it is open.
    CustodyActionSheet *actionSheet() const { return m_actionSheet; }

    void onDetect(const QStringList &codes);
    // Looks the code up, shows the action sheet and waits for it to close; then scans again.
    QCoro::Task<> handleScannedCode(QString code);
    // One custody action for the code; ignored while another one is under way.
    ScreenAction performAction(QString code, QString action, std::optional<QJsonObject> payload = {});
    QCoro::Task<> showTransferDialog(QString code);
    QCoro::Task<> showDisposeDialog(QString code);

signals:
    void scanEnabledChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> performActionTask(QString code, QString action, std::optional<QJsonObject> payload);
    static QCoro::Task<CustodyFacts> lookUp(QString code);
    void onRowChosen(const QString &code, CustodyActionSheet::RowKind kind);
    void closeSheets();
    void setScanEnabled(bool enabled);
    void setActing(bool acting);

    CodeScanner *m_scanner;
    QPointer<Screen> m_loadingSheet;
    QPointer<CustodyActionSheet> m_actionSheet;
    bool m_scanEnabled = true;
    bool m_acting = false;
};
