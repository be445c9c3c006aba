/*
 * Builds all lines of the dialog once, in the constructor, from facts the caller has gathered.
 * Dividers split them into sections: the tag and its decoding, the expected count with a
 * comparison against one sample asset, then the asset registered under the tag or a note that
 * there is none. plainText later renders the same lines as text.
 */
#include "features/sweep/unexpected_tag_screen.h"

#include "core/epc_codec.h"
#include "core/gs1_epc.h"
#include "core/rfid_service.h"

UnexpectedTagScreen::UnexpectedTagScreen(const UnexpectedTagFacts &facts, QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Unexpected Tag"));
    const QString text = QStringLiteral("text");
    const QString mono = QStringLiteral("mono");
    const QString divider = QStringLiteral("divider");

    add(text, QStringLiteral("Scanned from this tag:"));
    add(mono, facts.tag);
    // The GS1 decoding is tried only when EpcCodec gives nothing; if both fail, the tag stands
    // alone without a "Decoded" line.
    if (const std::optional<DecodedEpc> decoded = EpcCodec::decode(facts.tag)) {
        add(text, QStringLiteral("Decoded: ") + decoded->hyphenated);
    } else if (const std::optional<Gs1Identity> identity = Gs1Epc::decode(facts.tag)) {
        // Another organisation's tag: say whose, rather than leave the hexadecimal alone.
        add(text, QStringLiteral("Decoded: ") + identity->label);
        add(mono, identity->uri);
    }
    add(divider);
    add(text, QStringLiteral("Expected assets in this space: %1").arg(facts.expectedCount));

    if (facts.sample) {
        const QVariantMap &sample = *facts.sample;
        const QString storedTag = sample.value(QStringLiteral("rfid_tag")).toString();
        add(text, QStringLiteral("Database rfid_tag for ") + sample.value(QStringLiteral("name")).toString() +
                      QLatin1Char(':'));
        add(mono, storedTag);
        // Compared as tag keys, the form in which the sweep looks tags up, while the line above
        // shows the tag as stored.
        const bool match = RFIDService::tagKey(facts.tag) == RFIDService::tagKey(storedTag);
        add(QStringLiteral("match"), match ? QStringLiteral("YES ✅") : QStringLiteral("NO ❌"),
            match ? QStringLiteral("success") : QStringLiteral("error"));
    }
    if (facts.assetByTag) {
        const QVariantMap &asset = *facts.assetByTag;
        add(divider);
        add(text, QStringLiteral("Asset found by this rfid_tag:"));
        add(text, QStringLiteral("Name: ") + asset.value(QStringLiteral("name")).toString());
        add(text, QStringLiteral("Space: ") + asset.value(QStringLiteral("space_name")).toString());
        add(text, QStringLiteral("Space ID (DB): ") + asset.value(QStringLiteral("space_id")).toString());
        // Shown below the database's space so that the two can be compared: a difference points to
        // an asset of another room.
        add(text, QStringLiteral("Sweep space label: ") + facts.locationTitle);
    } else if (facts.sample) {
        // Without a sample and without a registered asset, the dialog ends after the expected
        // count.
        add(divider);
        add(text, QStringLiteral("This rfid_tag is NOT in the database at all."));
        add(text, QStringLiteral("Check if the Tag Assign flow wrote the correct code."));
    }
}

void UnexpectedTagScreen::add(const QString &kind, const QString &text, const QString &tone)
{
    // Each line carries all three keys; what the caller leaves out becomes an empty string.
    m_lines.append(QVariantMap{
        {QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}, {QStringLiteral("tone"), tone}});
}

QString UnexpectedTagScreen::plainText() const
{
    QStringList texts;
    for (const QVariant &line : m_lines) {
        const QVariantMap map = line.toMap();
        const QString kind = map.value(QStringLiteral("kind")).toString();
        // A divider has no text and a match line holds only its verdict, so both get their wording
        // here, for example "Match: YES ✅".
        if (kind == QLatin1String("divider"))
            texts.append(QStringLiteral("---"));
        else if (kind == QLatin1String("match"))
            texts.append(QStringLiteral("Match: ") + map.value(QStringLiteral("text")).toString());
        else
            texts.append(map.value(QStringLiteral("text")).toString());
    }
    return texts.join(QLatin1Char('\n'));
}
