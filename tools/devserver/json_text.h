#pragma once

#include <QByteArray>
#include <QString>

// Writes one JSON object straight into text. Generating a large register through QJsonObject spends
// most of its time re-sorting members; this writer only appends, in the order members are given.
class JsonText {
public:
    JsonText() { m_out.reserve(1536); }

    JsonText &text(const char *key, const QString &value);
    JsonText &text(const char *key, const char *latin1);
    JsonText &integer(const char *key, qint64 value);
    JsonText &real(const char *key, double value);
    JsonText &null(const char *key);
    // A value that is already JSON text (an object, a list or several members' worth of a fragment).
    JsonText &encoded(const char *key, const QByteArray &json);
    // Members already written as text ("\"a\":1,\"b\":2"), e.g. shared by many records.
    JsonText &members(const QByteArray &fragment);

    QByteArray finish(); // the object's text; the writer is empty afterwards

    static QByteArray quoted(const QString &value);

private:
    void key(const char *key);

    QByteArray m_out;
};
