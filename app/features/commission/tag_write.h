#pragma once

#include "core/tag_commissioning.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// One write of a code through the shared tag-write sequence, in the terms the tag screens show.
namespace TagWrite {

struct Result {
    QString reply;                      // the reader's reply: "OK", a reason, or "TIMEOUT"
    std::optional<QString> readerError; // the reader failed (absent, not connecting) in words for the user

    bool ok() const;
};

QCoro::Task<Result> write(QString code);

// "Write failed: " and the reply; none for a reply that means success.
std::optional<QString> failureMessage(const QString &reply);

// Records the written tag for its asset; the failure in words when that did not work.
QCoro::Task<std::optional<QString>> record(AssetRow asset, QString code, bool activate);

} // namespace TagWrite
