/*
 * Takes one asset at a time from selection through writing and read-back to confirmation, then
 * reloads the list. The steps share m_writing, m_confirming and m_writtenOk, which turn away calls
 * that come out of order. The screen may go away while a task waits, so the tasks test a Guard
 * before they touch members again; a write also compares m_selection, since another asset may have
 * been picked meanwhile.
 */
#include "features/tag_assign/tag_assign_screen.h"

#include "core/epc_codec.h"
#include "core/rfid_service.h"
#include "features/commission/tag_asset_rows.h"
#include "features/commission/tag_write.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTagAssign, "velquin.tagassign")

TagAssignScreen::TagAssignScreen(QObject *parent) : Screen(parent), m_list(new TagAssetListModel(this))
{
    setTitle(QStringLiteral("Tag Assignment"));
    RFIDService::disableTriggerScan();
    RFIDService::disableBarcodeScanner();
    reload();
}

QString TagAssignScreen::targetHyphenated() const
{
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(m_target);
    return decoded ? decoded->hyphenated : QString();
}

QString TagAssignScreen::readBack() const
{
    // The flag and the optional tell three states apart: no read-back yet, a read-back that
    // nothing answered, and a code read.
    if (!m_readBackDone) return kNoReadBack;
    return m_readBack.value_or(kNothingRead);
}

QString TagAssignScreen::readBackTone() const
{
    if (!m_readBackDone) return {};
    // An empty optional equals no string, so a read-back without an answer gives "error" as well.
    return m_readBack == m_target ? QStringLiteral("success") : QStringLiteral("error");
}

QCoro::Task<> TagAssignScreen::reloadTask()
{
    const Guard guard(this);
    TagCommissioning::Split split = co_await TagCommissioning::loadSplit();
    if (!guard) co_return;
    guard->m_split = std::move(split);
    guard->m_list->setEntries(TagAssetRows::build(guard->m_split,
                                                  QStringLiteral("PENDING (%1) — needs tag write"),
                                                  QStringLiteral("DONE (%1) — tag already assigned")));
    guard->m_loaded = true;
    emit guard->listChanged();
}

void TagAssignScreen::clearOutcome()
{
    m_message.reset();
    m_writtenOk = false;
    m_readBackDone = false;
    m_readBack.reset();
}

void TagAssignScreen::clearSelection()
{
    // Raising the number disowns a write still under way: its result is dropped, though m_writing
    // stays set until it ends.
    ++m_selection;
    m_selectedId.reset();
    m_selectedName.clear();
    m_target.clear();
    clearOutcome();
    emit assignChanged();
}

void TagAssignScreen::selectAsset(const QString &assetId)
{
    if (isClosed() || m_confirming) return;
    // Only pending rows can be picked; the id of a done or unknown asset changes nothing.
    for (const AssetRow &asset : std::as_const(m_split.pending)) {
        if (AssetRegister::assetId(asset) != assetId) continue;
        // Grows even when the same asset is picked again. A write begun under selection 3 then
        // finds 4 and shows nothing.
        ++m_selection;
        m_selectedId = assetId;
        m_selectedName = asset.value(QStringLiteral("name")).toString();
        m_target = TagCommissioning::codeOf(asset);
        clearOutcome();
        emit assignChanged();
        return;
    }
}

void TagAssignScreen::cancel()
{
    // The selection must stay while a confirmation is being recorded, because that task reports
    // its error into it or clears it.
    if (m_confirming) return;
    clearSelection();
}

QCoro::Task<> TagAssignScreen::writeAndVerifyTask()
{
    // m_writing also holds after the user has moved on to another asset, so this screen never has
    // two writes under way.
    if (isClosed() || m_writing || m_confirming || m_target.isEmpty()) co_return;
    const Guard guard(this);
    const quint64 selection = m_selection;
    // Copied before the wait, since m_target may change meanwhile and the read-back must be
    // compared with the code that was written.
    const QString code = m_target;
    m_writing = true;
    // Also resets m_writtenOk, so an earlier success cannot be confirmed while this write is
    // running or after it fails.
    clearOutcome();
    emit assignChanged();

    const TagWrite::Result result = co_await TagWrite::write(code);
    std::optional<QString> read;
    // What the tag carries now, read while the reader still faces it (the write alone decides success).
    if (result.ok() && guard && guard->m_selection == selection) read = co_await TagCommissioning::readBack();
    if (!guard) co_return;
    // Released before the selection is compared; otherwise a cancelled write would block all later
    // ones.
    guard->m_writing = false;
    // The user went back to the list (and maybe on to another asset): this result is no longer shown.
    if (guard->m_selection != selection) {
        emit guard->assignChanged();
        co_return;
    }
    if (result.readerError) {
        guard->m_message = result.readerError;
    } else if (result.ok()) {
        // A differing or missing read-back changes only the message and the tone; confirming stays
        // possible.
        guard->m_writtenOk = true;
        guard->m_readBackDone = true;
        guard->m_readBack = read;
        if (read == code)
            guard->m_message = QStringLiteral("Tag written! Ready to stick.");
        else if (read)
            guard->m_message = QStringLiteral("Tag written, but it reads back as another code. Check the tag "
                                              "before sticking it.");
        else
            guard->m_message = QStringLiteral("Tag written, but no tag answered the read-back. Check the tag "
                                              "before sticking it.");
    } else {
        const bool noReply = result.reply.isEmpty() || result.reply == QLatin1String("null");
        guard->m_message = TagWrite::failureMessage(noReply ? QStringLiteral("no response") : result.reply);
    }
    emit guard->assignChanged();
}

QCoro::Task<> TagAssignScreen::confirmAssignedTask()
{
    if (isClosed() || m_confirming || m_writing || !m_writtenOk || !m_selectedId) co_return;
    const QString id = *m_selectedId;
    const QString code = m_target;
    std::optional<AssetRow> asset;
    try {
        // Read afresh, as the row in m_split may be out of date. A failed read is logged and ends
        // like a missing asset, before m_confirming is set.
        asset = TagCommissioning::findAsset(id);
    } catch (const std::exception &error) {
        qCWarning(lcTagAssign) << "Reading the asset failed:" << error.what();
    }
    // Gone from the register meanwhile: nothing to confirm.
    if (!asset) co_return;

    const Guard guard(this);
    m_confirming = true;
    emit assignChanged();
    const std::optional<QString> recordError = co_await TagWrite::record(*asset, code, true);
    if (guard) {
        guard->m_confirming = false;
        // On an error the selection and m_writtenOk are kept, so confirming can be tried again
        // without writing the tag anew.
        if (recordError) {
            guard->m_message = recordError;
            emit guard->assignChanged();
        } else {
            guard->clearSelection();
            guard->reload();
        }
    }
    // Outside the guard, so a recorded tag is pushed even if the screen has gone. The screen is
    // already back at the list by then and does not wait for it.
    if (!recordError) co_await TagCommissioning::pushQueued();
}
