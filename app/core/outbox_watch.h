#pragma once

#include <QObject>

// Tells when a queue of what waits for the server changed on the shared connection, whoever wrote to it:
// a screen queuing a record, a push taking rows off, a discard. One notice per turn of the event loop,
// however many rows changed, so that a count shown on screen can follow without every writer having to
// remember it. SQLite says nothing of a table emptied whole (a DELETE without WHERE): only a reset of the
// database does that to a queue, and the screens start over after one.
class OutboxWatch : public QObject {
    Q_OBJECT

public:
    static OutboxWatch &instance();

    // Watches the shared connection, also when it was opened anew since; does nothing while none is open.
    void follow();

signals:
    void changed();

private:
    OutboxWatch() = default;
    static void rowChanged(void *watch, int operation, const char *database, const char *table,
                           long long rowid);
    void noteChange();

    bool m_noticePending = false;
};
