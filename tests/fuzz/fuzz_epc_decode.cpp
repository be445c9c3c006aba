// Arbitrary bytes, read as UTF-8 and as Latin-1, into the EPC decoder; any result must be a well-formed
// code that generate() rebuilds exactly.
#include "core/epc_codec.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Aborts instead of using assert(), so the check also holds in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void require(bool condition)
{
    if (!condition) std::abort();
}

void check(const QString &text)
{
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(text);
    if (!decoded) return;
    const QString &hyphenated = decoded->hyphenated;
    // Groups of 4, 4, 4, 4 and 8 digits make 24, and four hyphens bring it to 28; the hyphens
    // therefore sit at 4, 9, 14 and 19.
    require(hyphenated.size() == 28);
    for (qsizetype i = 0; i < hyphenated.size(); ++i) {
        const char16_t c = hyphenated.at(i).unicode();
        if (i == 4 || i == 9 || i == 14 || i == 19)
            require(c == u'-');
        else
            require(c >= u'0' && c <= u'9');
    }
    // The upper bounds are the largest numbers that fit the groups: four digits up to 9999, eight
    // up to 99999999.
    require(decoded->property >= 0 && decoded->property <= 9999);
    require(decoded->level >= 0 && decoded->level <= 9999);
    require(decoded->space >= 0 && decoded->space <= 9999);
    require(decoded->category >= 0 && decoded->category <= 9999);
    require(decoded->assetNumber >= 0 && decoded->assetNumber <= 99999999);

    const QString rebuilt = EpcCodec::generate(
        {decoded->property, decoded->level, decoded->space, decoded->category, decoded->assetNumber});
    // generate() returns the bare 24 digits, so the hyphens come out before comparing.
    require(rebuilt == QString(hyphenated).remove(u'-'));
    require(!EpcCodec::formatFloorLevel(decoded->level).isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    const auto length = qsizetype(size);
    check(QString::fromUtf8(chars, length));
    check(QString::fromLatin1(chars, length));
    // The result is ignored; this call only has to return without crashing.
    EpcCodec::categoryNumber(QString::fromUtf8(chars, length));

    int numbers[5] = {};
    // Copies at most 20 bytes; a shorter input leaves the remaining numbers zero or partly filled.
    // Negative and huge values are wanted here.
    std::memcpy(numbers, data, std::min(size, sizeof numbers));
    const QString code = EpcCodec::generate({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
    // Whatever the five integers are, generate() must still give 24 characters that decode()
    // accepts.
    require(code.size() == 24 && EpcCodec::decode(code).has_value());
    require(!EpcCodec::formatFloorLevel(numbers[1]).isEmpty());
    return 0;
}
