/*
 * Plays a UHF tag reader in memory, so that method calls and tag events work without hardware.
 * invokeMethod() records the call, waits out its latency and lets handle() answer from the
 * configured failures, then the fixed replies, then the simulated state. A scan is a repeating
 * timer whose rounds emit tagRead() for the tags in range and update the list and signal strength
 * that later calls report. Delayed calls are coroutines suspended on timers, which the destructor,
 * or a new write reply for unanswered writes, fires early.
 */
#include "platform/simulated_reader.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <algorithm>
#include <climits>

namespace {

constexpr int kMinPower = 5;
constexpr int kMaxPower = 33;
// One day, 86,400,000 ms, which still fits the int that QTimer takes.
constexpr int kForeverMs = 24 * 60 * 60 * 1000;
constexpr int kUserBankWords = 32;

// The factory TID a tag would carry: an EPC Gen2 class byte, a fixed maker and model, and a serial
// derived from the first code the tag was seen with, so that runs repeat.
QString derivedTid(const QString &epc)
{
    const QByteArray digest = QCryptographicHash::hash(epc.toUtf8(), QCryptographicHash::Md5);
    // Eight fixed digits and 8 digest bytes as 16 digits make 24, that is six words of four
    // digits.
    return QStringLiteral("E2801170") + QString::fromLatin1(digest.left(8).toHex().toUpper());
}

// Memory is counted in 16-bit words of four hex digits: "E280" passes, "E28" and an empty text do
// not.
bool isHexWords(const QString &text)
{
    if (text.isEmpty() || text.size() % 4 != 0) return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c); });
}

// Takes numeric variants only, and a double only without a fraction: 30.0 gives 30, 30.5 gives
// nothing. A text "30" or a bool is refused, although QVariant could convert it.
std::optional<int> integer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || number != static_cast<double>(static_cast<long long>(number)) || number < INT_MIN ||
            number > INT_MAX)
            return std::nullopt;
        return static_cast<int>(number);
    }
    default:
        return std::nullopt;
    }
}

PlatformException invalidArgument(const QString &message)
{
    return PlatformException(QStringLiteral("INVALID_ARGUMENT"), message);
}

} // namespace

SimulatedReader::SimulatedReader(QObject *parent) : ReaderChannel(parent)
{
    // Sets the period only; the timer stays idle until startRounds().
    m_rounds.setInterval(50);
    connect(&m_rounds, &QTimer::timeout, this, &SimulatedReader::runRound);
}

SimulatedReader::~SimulatedReader()
{
    // Calls still waiting (latency, a write that never answers) wake up, find the reader gone and fail.
    for (const QPointer<QTimer> &pause : std::as_const(m_pauses)) {
        // The timers live in the waiting coroutines, not in the reader. A zero delay fires from
        // the event loop, after this destructor has finished, so pause() then finds its QPointer
        // null and returns false.
        if (pause) pause->start(0);
    }
}

// Waits `ms` milliseconds, or a day when `ms` is negative, and tells whether the reader still
// exists. The reader is passed as a QPointer because it may be destroyed during the wait; its
// members may be touched after co_await only once that pointer has been checked.
QCoro::Task<bool> SimulatedReader::pause(QPointer<SimulatedReader> self, int ms, bool unansweredWrite)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms < 0 ? kForeverMs : ms);
    self->m_pauses.append(&timer);
    if (unansweredWrite) self->m_unansweredWrites.append(&timer);
    co_await timer;
    if (!self) co_return false;
    // Taken out while the timer still exists; later the entries would only be null pointers piling
    // up in the lists.
    self->m_pauses.removeAll(QPointer<QTimer>(&timer));
    self->m_unansweredWrites.removeAll(QPointer<QTimer>(&timer));
    co_return true;
}

QCoro::Task<QVariant> SimulatedReader::invokeMethod(QString method, QVariantMap arguments)
{
    // Made before the first suspension, because `this` may dangle after one.
    QPointer<SimulatedReader> self(this);
    const PlatformException gone(QStringLiteral("READER_GONE"),
                                 QStringLiteral("The simulated reader was released"));
    // Recorded ahead of latency and outcome, so callCount() includes calls that still wait or end
    // in an exception.
    m_calls.append({method, arguments});
    qCDebug(lcVelquinReader) << "simulated reader:" << method << arguments;

    const int latency = m_latency.value(method, m_defaultLatency);
    if (latency > 0 && !co_await pause(self, latency)) throw gone;

    QVariant reply = handle(method, arguments);
    // An unanswered write waits until the reply is configured again (then answers with it, late) or the
    // reader goes.
    while (method == QLatin1String("writeEpc") && !m_writeReply && !m_replies.contains(method)) {
        if (!co_await pause(self, -1, true)) throw gone;
        // Handled afresh: the connection is checked again, and the tag written is the strongest
        // one now, not when the call came in.
        reply = handle(method, arguments);
    }
    co_return reply;
}

QVariant SimulatedReader::handle(const QString &method, const QVariantMap &arguments)
{
    // A configured failure wins over a fixed reply, and both bypass the simulation: a fixed reply
    // to "connect" leaves the reader's connection state as it was.
    if (const auto failure = m_failures.constFind(method); failure != m_failures.cend()) throw *failure;
    if (const auto reply = m_replies.constFind(method); reply != m_replies.cend()) return *reply;

    if (method == QLatin1String("connect")) {
        setConnected(true);
        return true;
    }
    if (method == QLatin1String("disconnect")) {
        setConnected(false);
        return {};
    }
    if (method == QLatin1String("startScan")) {
        requireConnected();
        // Only the list of seen tags starts over; getTagRssi goes on reporting the last reading
        // until a new one comes. stopScan keeps the list, so getTagList can be called after a
        // scan.
        m_seen.clear();
        startRounds();
        return true;
    }
    if (method == QLatin1String("stopScan")) {
        stopRounds();
        return true;
    }
    if (method == QLatin1String("getFirmwareVersion")) return m_connected ? QVariant(m_firmware) : QVariant();
    if (method == QLatin1String("getPower"))
        return QVariantMap{{QStringLiteral("readPower"), m_readPower},
                           {QStringLiteral("writePower"), m_writePower}};
    if (method == QLatin1String("setPower")) return setPower(arguments);
    if (method == QLatin1String("getTagList")) {
        // Sorts a copy, strongest first, and keeps the order of first reading among equals: A at
        // -60, B at -45 and C at -60 come out as B, A, C.
        QList<std::pair<QString, int>> seen = m_seen;
        std::stable_sort(seen.begin(), seen.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        QVariantList list;
        for (const auto &[epc, rssi] : seen)
            list.append(epc);
        return list;
    }
    if (method == QLatin1String("getTagRssi")) return m_lastRssi ? QVariant(*m_lastRssi) : QVariant();
    if (method == QLatin1String("readTagData")) return readTagData(arguments);
    if (method == QLatin1String("writeEpc")) return writeEpc(arguments);
    if (method == QLatin1String("enableTriggerScan") || method == QLatin1String("disableTriggerScan")) {
        m_triggerEnabled = method == QLatin1String("enableTriggerScan");
        emit stateChanged();
        return {};
    }
    if (method == QLatin1String("disableBarcodeScanner")) {
        m_barcodeScannerDisabled = true;
        emit stateChanged();
        return {};
    }
    throw PlatformException(QStringLiteral("UNIMPLEMENTED"),
                            QStringLiteral("The simulated reader has no method %1").arg(method));
}

void SimulatedReader::requireConnected() const
{
    if (!m_connected)
        throw PlatformException(QStringLiteral("NOT_CONNECTED"), QStringLiteral("No reader connected"));
}

QVariant SimulatedReader::setPower(const QVariantMap &arguments)
{
    const auto read = integer(arguments.value(QStringLiteral("readPower")));
    const auto write = integer(arguments.value(QStringLiteral("writePower")));
    const auto inRange = [](const std::optional<int> &dbm) {
        return dbm && *dbm >= kMinPower && *dbm <= kMaxPower;
    };
    // Both values are checked before either is stored, so read 30 with write 40 returns false and
    // changes nothing. Missing or fractional values also give false, not an exception.
    if (!inRange(read) || !inRange(write)) return false;
    m_readPower = *read;
    m_writePower = *write;
    emit stateChanged();
    return true;
}

QVariant SimulatedReader::readTagData(const QVariantMap &arguments) const
{
    requireConnected();
    const QVariant epcArgument = arguments.value(QStringLiteral("epc"));
    const auto bank = integer(arguments.value(QStringLiteral("bank")));
    const auto offset = integer(arguments.value(QStringLiteral("offset")));
    const auto length = integer(arguments.value(QStringLiteral("len")));
    // `offset` and `len` count words, not digits or bytes.
    if (epcArgument.typeId() != QMetaType::QString || !bank || !offset || !length || *offset < 0 ||
        *length < 1)
        throw invalidArgument(
            QStringLiteral("readTagData needs an epc text and integer bank, offset and len"));

    // Case and surrounding blanks are ignored here, unlike in indexOf(), which compares exactly.
    const QString key = epcArgument.toString().trimmed().toUpper();
    const auto tag = std::find_if(m_tags.cbegin(), m_tags.cend(), [&](const Tag &candidate) {
        return candidate.epc.trimmed().toUpper() == key;
    });
    // An unknown tag is answered with null; exceptions are kept for bad arguments, a missing
    // connection and overruns.
    if (tag == m_tags.cend()) return {};

    QString memory;
    switch (*bank) {
    case 0:
        memory = QString(8, QLatin1Char('0'));
        break;
    case 1: {
        // A code that is not whole hex words is stored as the hex of its UTF-8 bytes: "AB-1"
        // becomes 41422D31.
        const QString epcHex = isHexWords(tag->epc)
                                   ? tag->epc.toUpper()
                                   : QString::fromLatin1(tag->epc.toUtf8().toHex().toUpper());
        // The code's word count sits in the bits from 11 up: 24 digits are 6 words, and 6 << 11 is
        // 0x3000. The bank then reads 00003000 followed by the code, which therefore starts at
        // word offset 2.
        const int pc = (epcHex.size() / 4) << 11;
        memory =
            QStringLiteral("0000") + QStringLiteral("%1").arg(pc, 4, 16, QLatin1Char('0')).toUpper() + epcHex;
        break;
    }
    case 2:
        memory = tag->tid;
        break;
    case 3:
        memory = QString(kUserBankWords * 4, QLatin1Char('0'));
        break;
    default:
        throw invalidArgument(QStringLiteral("No memory bank %1").arg(*bank));
    }
    // With a 24-digit TID, offset 2 and len 4 end exactly at digit 24 and pass; offset 3 and len 4
    // would need 28 and throw.
    if ((*offset + *length) * 4 > memory.size())
        throw PlatformException(
            QStringLiteral("READ_ERROR"),
            QStringLiteral("Memory overrun: bank %1 holds %2 words").arg(*bank).arg(memory.size() / 4));
    return memory.mid(*offset * 4, *length * 4);
}

QVariant SimulatedReader::writeEpc(const QVariantMap &arguments)
{
    requireConnected();
    const QVariant code = arguments.value(QStringLiteral("epc"));
    if (code.typeId() != QMetaType::QString || code.toString().size() != 24 || !isHexWords(code.toString()))
        throw invalidArgument(QStringLiteral("writeEpc needs an epc of 24 hexadecimal characters"));
    // Null makes invokeMethod() keep the call waiting. The checks above come first, so a bad code
    // or a missing connection fails at once instead.
    if (!m_writeReply) return {};
    // Texts other than "OK" are handed back as the reader's refusal, and no tag changes.
    if (*m_writeReply != QLatin1String("OK")) return *m_writeReply;
    if (m_tags.isEmpty()) return QStringLiteral("No tag in range");
    // On equal strength max_element() picks the tag that comes first in the list.
    const auto strongest = std::max_element(m_tags.begin(), m_tags.end(),
                                            [](const Tag &a, const Tag &b) { return a.rssi < b.rssi; });
    // The TID stays, as on a real tag, so a rewritten tag can still be recognised by it.
    strongest->epc = code.toString();
    emit stateChanged();
    return QStringLiteral("OK");
}

void SimulatedReader::runRound()
{
    // A reader of the events may stop the scan, change the tags or even delete the reader.
    const QList<Tag> tags = m_tags;
    QPointer<SimulatedReader> self(this);
    for (const Tag &tag : tags) {
        // Checked before each tag, since the previous tagRead() may have ended the scan or the
        // reader. `self` has to come first: m_rounds is gone with the reader.
        if (!self || !m_rounds.isActive()) return;
        // At probability 0 no random number is drawn, so such rounds do not advance the seeded
        // sequence.
        if (m_missProbability > 0 && m_random.generateDouble() < m_missProbability) continue;
        // Strength and list are updated before the signal, so a slot that asks for getTagRssi gets
        // the value of this very tag.
        m_lastRssi = tag.rssi;
        const auto seen =
            std::find_if(m_seen.begin(), m_seen.end(), [&](const auto &s) { return s.first == tag.epc; });
        if (seen == m_seen.end())
            m_seen.append({tag.epc, tag.rssi});
        else
            seen->second = tag.rssi;
        emit tagRead(tag.epc);
    }
}

void SimulatedReader::startRounds()
{
    // The first round comes one interval later, and starting a running timer begins its interval
    // anew.
    m_rounds.start();
    emit stateChanged();
}

void SimulatedReader::stopRounds()
{
    // Stopping an idle scan sends no stateChanged().
    if (!m_rounds.isActive()) return;
    m_rounds.stop();
    emit stateChanged();
}

int SimulatedReader::indexOf(const QString &epc) const
{
    for (int i = 0; i < m_tags.size(); ++i) {
        if (m_tags[i].epc == epc) return i;
    }
    return -1;
}

void SimulatedReader::addTag(const QString &epc, int rssi, const QString &tid)
{
    const int index = indexOf(epc);
    // A known code is updated in place, and an empty `tid` keeps the TID the tag already has.
    if (index >= 0) {
        m_tags[index].rssi = rssi;
        if (!tid.isEmpty()) m_tags[index].tid = tid;
    } else {
        m_tags.append({epc, rssi, tid.isEmpty() ? derivedTid(epc) : tid});
    }
    emit stateChanged();
}

void SimulatedReader::removeTag(const QString &epc)
{
    // Removes every tag with this code; writeEpc() can leave two tags with the same one.
    m_tags.removeIf([&](const Tag &tag) { return tag.epc == epc; });
    emit stateChanged();
}

void SimulatedReader::setTags(const QMap<QString, int> &epcToRssi)
{
    m_tags.clear();
    // QMap iterates in key order, so the tags end up sorted by code, and TIDs given earlier
    // through addTag() are replaced by derived ones.
    for (auto it = epcToRssi.cbegin(); it != epcToRssi.cend(); ++it)
        m_tags.append({it.key(), it.value(), derivedTid(it.key())});
    emit stateChanged();
}

void SimulatedReader::clear()
{
    m_tags.clear();
    emit stateChanged();
}

void SimulatedReader::setRssi(const QString &epc, int rssi)
{
    const int index = indexOf(epc);
    if (index < 0) return;
    m_tags[index].rssi = rssi;
    emit stateChanged();
}

QStringList SimulatedReader::tagsInRange() const
{
    QStringList epcs;
    for (const Tag &tag : m_tags)
        epcs.append(tag.epc);
    return epcs;
}

std::optional<int> SimulatedReader::rssi(const QString &epc) const
{
    const int index = indexOf(epc);
    return index < 0 ? std::nullopt : std::optional<int>(m_tags[index].rssi);
}

void SimulatedReader::setConnected(bool connected)
{
    // Set before the rounds stop, so a slot on the stateChanged() sent by stopRounds() already
    // sees the new state. Disconnecting during a scan therefore sends that signal twice.
    m_connected = connected;
    if (!connected) stopRounds();
    emit stateChanged();
}

void SimulatedReader::setFirmware(const QString &firmware)
{
    m_firmware = firmware;
    emit stateChanged();
}

void SimulatedReader::pressTrigger()
{
    // A press while the trigger is held is ignored, so the "true" and "false" calls into the app
    // alternate.
    if (!m_triggerEnabled || m_triggerHeld) return;
    m_triggerHeld = true;
    // Without a connection the app still hears of the press, but no reading follows.
    if (m_connected) {
        m_seen.clear();
        startRounds();
    }
    emit inboundCall(QStringLiteral("onScanStateChanged"), true);
}

void SimulatedReader::releaseTrigger()
{
    // Tests the press, not m_triggerEnabled: a trigger disabled while held can still be released
    // and ends its scan.
    if (!m_triggerHeld) return;
    m_triggerHeld = false;
    // One timer serves both kinds of scan, so this also ends one begun with startScan.
    stopRounds();
    emit inboundCall(QStringLiteral("onScanStateChanged"), false);
}

void SimulatedReader::emitProgressMarker(const QString &text)
{
    static const QString prefix = QStringLiteral("__BATCH_PROGRESS__");
    // The prefix is added only when missing: "3/10" is sent as "__BATCH_PROGRESS__3/10". Markers
    // bypass the list of seen tags.
    emit tagRead(text.startsWith(prefix) ? text : prefix + text);
}

void SimulatedReader::setWriteReply(std::optional<QString> reply)
{
    // Stored before the waiting writes wake, as they read it again. They resume from the event
    // loop, not inside this call, and an empty `reply` sends them back to waiting.
    m_writeReply = std::move(reply);
    for (const QPointer<QTimer> &waiting : std::as_const(m_unansweredWrites)) {
        if (waiting) waiting->start(0);
    }
}

void SimulatedReader::setConnectFailure(std::optional<PlatformException> failure)
{
    setFailure(QStringLiteral("connect"), std::move(failure));
}

void SimulatedReader::setFailure(const QString &method, std::optional<PlatformException> failure)
{
    // An empty optional lifts the failure, and the method goes back to its fixed reply or the
    // simulation.
    if (failure)
        m_failures.insert(method, *failure);
    else
        m_failures.remove(method);
}

void SimulatedReader::setReply(const QString &method, std::optional<QVariant> reply)
{
    // An empty optional removes the fixed reply, whereas one holding a null QVariant makes the
    // method answer null.
    if (reply)
        m_replies.insert(method, *reply);
    else
        m_replies.remove(method);
}

void SimulatedReader::setLatency(int ms, const QString &method)
{
    // A method's own value wins over the default, even when it is 0: with a default of 200 and 0
    // for "connect", connecting answers without delay.
    if (method.isEmpty())
        m_defaultLatency = ms;
    else
        m_latency.insert(method, ms);
}

void SimulatedReader::setRoundInterval(int ms)
{
    m_rounds.setInterval(ms);
}

void SimulatedReader::setMissProbability(double probability, quint32 seed)
{
    // 0.25 skips about one reading in four; 1 skips all of them, since generateDouble() stays
    // below 1.
    m_missProbability = probability;
    // Reseeding restarts the sequence, so the same seed and tags give the same misses.
    m_random.seed(seed);
}

int SimulatedReader::callCount(const QString &method) const
{
    return static_cast<int>(std::count_if(m_calls.cbegin(), m_calls.cend(),
                                          [&](const Call &call) { return call.method == method; }));
}
