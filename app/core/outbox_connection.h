#pragma once

#include "core/database.h"
#include "core/errors.h"
#include "core/off_thread.h"

#include <QFileInfo>
#include <functional>
#include <memory>

// The outbox reads and exports on a worker thread, through a connection of its own to the shared
// database's file.
namespace OutboxConnection {

template <typename T> QFuture<OffThread::Outcome<T>> onOwnConnection(std::function<T(AppDatabase &)> work)
{
    const QString file = AppDatabase::instance().path();
    return OffThread::start<T>([file, work = std::move(work)] {
        // A reader never creates the file: it may have been reset since the read was asked for.
        if (!QFileInfo::exists(file)) throw DatabaseException(QStringLiteral("the database was closed"));
        const std::unique_ptr<AppDatabase> db = AppDatabase::openConnection(file);
        return work(*db);
    });
}

} // namespace OutboxConnection
