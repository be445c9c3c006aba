/*
 * Collects lines and buttons as variant maps and closes the screen with a single result, whether a
 * button or the trigger gave it. Lines and buttons have to be added before the page reads them,
 * because both properties are constant and announce no change.
 */
#include "features/asset_detail/asset_tag_dialog.h"

#include "core/rfid_service.h"

AssetTagDialogScreen::AssetTagDialogScreen(const QString &title, QObject *parent) : Screen(parent)
{
    setTitle(title);
}

void AssetTagDialogScreen::addLine(const QString &kind, const QString &text)
{
    m_lines.append(QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}});
}

void AssetTagDialogScreen::addButton(const QString &label, const QVariant &result, bool destructive)
{
    m_buttons.append(QVariantMap{{QStringLiteral("label"), label},
                                 {QStringLiteral("result"), result},
                                 {QStringLiteral("destructive"), destructive}});
}

void AssetTagDialogScreen::armTrigger(const QVariant &result)
{
    // Dropping the earlier connection first means that arming twice leaves one listener, which
    // answers with the newer result.
    disarm();
    m_triggerResult = result;
    m_trigger = connect(&RFIDService::events(), &RfidEvents::scanStateChanged, this, [this](bool pulled) {
        if (pulled && !isClosed()) answer(m_triggerResult);
    });
}

void AssetTagDialogScreen::answer(const QVariant &result)
{
    // Only the first answer counts: a second pull, or a tap after a pull, writes nothing more.
    if (isClosed()) return;
    disarm();
    close(result);
}

void AssetTagDialogScreen::closed()
{
    disarm();
}

void AssetTagDialogScreen::disarm()
{
    if (m_trigger) disconnect(m_trigger);
    m_trigger = {};
}
