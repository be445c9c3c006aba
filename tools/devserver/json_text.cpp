/*
 * Appends JSON text to one buffer, member by member, without building a document tree. The buffer
 * itself is the only state: while it is empty no brace has been written, so the first member opens
 * the object and later ones add a comma. finish() closes the object and empties the buffer, which
 * makes the writer ready for the next record.
 */
#include "json_text.h"

#include <QLocale>
#include <algorithm>

namespace {

void appendEscaped(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up are negative and would pass
    // for control characters.
    const bool plain = std::none_of(utf8.cbegin(), utf8.cend(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
        out += utf8;
        out += '"';
        return;
    }
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

// The key is copied unescaped, so it must not contain quotes, backslashes or control characters.
void JsonText::key(const char *key)
{
    m_out += m_out.isEmpty() ? '{' : ',';
    m_out += '"';
    m_out += key;
    m_out += "\":";
}

JsonText &JsonText::text(const char *key, const QString &value)
{
    this->key(key);
    appendEscaped(m_out, value.toUtf8());
    return *this;
}

JsonText &JsonText::text(const char *key, const char *latin1)
{
    return text(key, QString::fromLatin1(latin1));
}

JsonText &JsonText::integer(const char *key, qint64 value)
{
    this->key(key);
    m_out += QByteArray::number(value);
    return *this;
}

JsonText &JsonText::real(const char *key, double value)
{
    this->key(key);
    m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return *this;
}

JsonText &JsonText::null(const char *key)
{
    this->key(key);
    m_out += "null";
    return *this;
}

JsonText &JsonText::encoded(const char *key, const QByteArray &json)
{
    this->key(key);
    m_out += json;
    return *this;
}

// The fragment must hold at least one member, because the separator is written before it.
JsonText &JsonText::members(const QByteArray &fragment)
{
    m_out += m_out.isEmpty() ? '{' : ',';
    m_out += fragment;
    return *this;
}

QByteArray JsonText::finish()
{
    if (m_out.isEmpty()) m_out += '{';
    m_out += '}';
    QByteArray done;
    done.swap(m_out);
    m_out.reserve(1536);
    return done;
}

QByteArray JsonText::quoted(const QString &value)
{
    QByteArray out;
    appendEscaped(out, value.toUtf8());
    return out;
}
