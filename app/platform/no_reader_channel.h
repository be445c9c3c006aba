#pragma once

#include "platform/reader_channel.h"

// The channel of a platform without a reader interface (the desktop): every call fails with the
// missing-implementation error, which the UI turns into "RFID reader hardware not detected…".
class NoReaderChannel : public ReaderChannel {
    Q_OBJECT
public:
    using ReaderChannel::ReaderChannel;

    QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) override;
};
