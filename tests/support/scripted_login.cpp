/*
 * Scripts a login route that compares the posted credentials with one fixed user and builds the
 * reply from that user's fields. The handler keeps no state, so repeated logins get the same
 * token.
 */
#include "support/scripted_login.h"

#include <QJsonArray>
#include <QJsonObject>

void serveLogin(TestHttpServer &server, const ServerUser &user, std::chrono::milliseconds delay)
{
    // User and delay are captured by value because the handler runs on later requests, after the
    // caller's arguments may be gone.
    server.on(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
              [user, delay](const RecordedRequest &request) {
                  const QJsonObject body = request.json().toObject();
                  // The "email" member carries either identifier, so it is compared with both
                  // below. A body that is not a JSON object yields empty strings here.
                  const QString identifier = body.value(QStringLiteral("email")).toString();
                  ScriptedResponse response;
                  if ((identifier == user.email || identifier == user.username) &&
                      body.value(QStringLiteral("password")).toString() == user.password) {
                      QJsonObject json{{QStringLiteral("id"), user.id},
                                       {QStringLiteral("email"), user.email},
                                       {QStringLiteral("username"), user.username},
                                       {QStringLiteral("role"), user.role}};
                      // Leaving the member out lets a test cover replies that carry only the
                      // single "role".
                      if (!user.roles.isEmpty())
                          json.insert(QStringLiteral("roles"), QJsonArray::fromStringList(user.roles));
                      response = ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-") + user.id},
                                      {QStringLiteral("user"), json}});
                  } else {
                      response = ScriptedResponse::json(
                          QJsonObject{{QStringLiteral("error"), QStringLiteral("Invalid email or password")}},
                          401);
                  }
                  // Set after both branches, so a refused login is delayed as well.
                  response.delayBeforeHead = delay;
                  return response;
              });
}
