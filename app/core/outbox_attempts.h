#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// How each queued row fared at the server: tries so far, the last answer in plain words, and whether the
// server refused it. A refused row is left out of automatic pushes until a person retries it, so one bad
// record cannot hold back the rest.
namespace OutboxAttempts {

// The queue names rows are kept under.
inline constexpr char kRecords[] = "records";            // offline_sweeps
inline constexpr char kAudits[] = "audits";              // inventory_assignments
inline constexpr char kCustody[] = "custody";            // pending_custody_actions
inline constexpr char kWorkOrders[] = "work_orders";     // pending_wo_updates
inline constexpr char kIssueReports[] = "issue_reports"; // pending_issue_reports

enum class Failure {
    Session,   // 401: the sign-in is at fault, not the rows; nothing is recorded
    Refusal,   // any other 4xx but 408 and 429: the server will not take these rows as they are
    Transient, // 408, 429, 5xx, no connection, an unreadable answer: worth another try later
};

Failure classify(const std::exception &error);
// What the server answered, for a field worker.
QString plainAnswer(const std::exception &error);

// One more try for each row, with the answer; refused rows stop being sent automatically.
void recordFailure(const QString &queue, const QStringList &ids, const QString &answer, bool refused);
// The rows were accepted or thrown away: their history goes with them.
void forget(const QString &queue, const QStringList &ids);
// Sends refused rows again with the next push; their try counts stay.
void allowRetry(const QString &queue, const QStringList &ids);

// SQL that keeps a queue's refused rows out of a push: "<id column> NOT IN (...)" with one bound value,
// the queue name.
QString notRefused(const QString &idColumn);

} // namespace OutboxAttempts
