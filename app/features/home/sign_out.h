#pragma once

#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Logout as every home screen offers it. Records that have not reached the server are not left to the
// next user's login without asking: "Sync now" sends them first and signs out only when none is left,
// "Logout anyway" leaves them queued. A stored login that cannot be cleared (tried twice) keeps the user
// signed in with an error message, since the next start would sign them back in anyway.
namespace SignOut {

// Leaves for the first screen when `screen` is still shown. True when the login was cleared.
QCoro::Task<bool> run(Screen::Guard<Screen> guard);

// The question asked when records are unsent, and its answers in order.
QString unsentTitle(int count);
QStringList unsentChoices();

} // namespace SignOut
