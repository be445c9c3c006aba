// Arbitrary bytes into the GS1 decoder, as text and as the hexadecimal of the bytes themselves; any
// identity must be well formed, and decoding it again in upper case must give the same.
#include "core/epc_codec.h"
#include "core/gs1_epc.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

void check(const QString &text)
{
    const QString label = EpcCodec::label(text);
    const std::optional<Gs1Identity> identity = Gs1Epc::decode(text);
    if (!identity) return;
    require(label == identity->label || EpcCodec::decode(text));
    require(identity->uri.startsWith(QStringLiteral("urn:epc:id:")));
    require(identity->filter >= 0 && identity->filter <= 7);
    require(identity->fields.size() >= 2);
    require(identity->label.contains(identity->fields.first().value));
    for (const QChar c : identity->uri)
        require(c.unicode() > 0x20 && c.unicode() < 0x7f && c != u'/' && c != u'?' && c != u'&');

    const std::optional<Gs1Identity> again = Gs1Epc::decode(text.trimmed().toUpper());
    require(again && again->uri == identity->uri && again->label == identity->label);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    const auto length = qsizetype(size);
    check(QString::fromUtf8(chars, length));
    check(QString::fromLatin1(chars, length));
    check(QString::fromLatin1(QByteArray(chars, length).toHex()));
    return 0;
}
