#pragma once

#include "support/test_http_server.h"

#include <QString>
#include <QStringList>
#include <chrono>

// A user the scripted login route knows.
struct ServerUser {
    QString id;
    QString email;
    QString username;
    QString role;
    QStringList roles; // empty: the reply has no "roles" member
    QString password;
};

// Makes "/api/auth/login" accept exactly this user's e-mail address or user name with its password,
// answering {"token": "tok-" + id, "user": {...}}; anything else gets 401 "Invalid email or password".
void serveLogin(TestHttpServer &server, const ServerUser &user,
                std::chrono::milliseconds delay = std::chrono::milliseconds(0));
