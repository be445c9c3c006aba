#pragma once

#include "features/sweep/sweep_session.h"

#include <QList>
#include <QString>

// The records of one submitted sweep, fixed when the user confirms: reads that still arrive while they
// are written change nothing here.
class SweepSubmission {
public:
    static SweepSubmission snapshot(const SweepSession &session, const QString &spaceId);

    int foundCount() const { return int(m_found.size()); }
    int manualCount() const { return int(m_manual.size()); }
    int missingCount() const { return int(m_missing.size()); }

    // Writes every record and status in one transaction; throws and leaves nothing on failure.
    void write(const QString &userId, const QString &submitTime) const;

private:
    QString m_spaceId;
    QList<AssetRow> m_found;
    QList<AssetRow> m_manual; // in the order of marking
    QList<AssetRow> m_missing;
};
