#pragma once

#include "ui/code_scanner.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Reads one QR code or barcode with the camera (or a typed, wedge-scanned or image-file code) and closes
// returning its text; back returns nothing. The room sweep opens it for an asset it cannot find by RFID.
class SweepScannerScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(CodeScanner *scanner READ scanner CONSTANT)

public:
    explicit SweepScannerScreen(QObject *parent = nullptr);

    QString hint() const { return m_hint; }
    CodeScanner *scanner() const { return m_scanner; }
    // A code has been taken; nothing else will be.
    bool isDone() const { return m_done; }

    // What a detection does: the first code's text, unless it is empty or ignored, ends the page.
    void handleCodes(const QStringList &texts);

protected:
    // Codes starting with `ignoredPrefix` are skipped (an empty prefix skips none).
    SweepScannerScreen(const QString &title, const QString &hint, const QString &ignoredPrefix,
                       QObject *parent);
    void closed() override;

private:
    CodeScanner *m_scanner;
    QString m_hint;
    QString m_ignoredPrefix;
    bool m_done = false;
};

// The space inventory's variant: space codes ("velquin://space/…") are not assets, so scanning goes on.
class SweepQrScannerScreen : public SweepScannerScreen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")

public:
    explicit SweepQrScannerScreen(QObject *parent = nullptr);
};
