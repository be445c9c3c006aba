#include "support/queued_calls.h"

#include <QCoreApplication>
#include <QTest>

namespace {
// A resumption may queue the next one; three rounds cover the chains these tests build.
constexpr int kRounds = 3;
} // namespace

bool settleQueuedCalls()
{
    for (int round = 0; round < kRounds; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&reached] { return reached; }, 5000)) return false;
    }
    return true;
}
