/*
 * Takes files from logged-in clients, stores them under random names in a folder of the client's
 * choice, and hands them out again to anyone who has the URL. An upload passes the form, folder
 * and size checks before the disk is touched, and its reply carries the URL that the public route
 * later matches. That works only while the names built on upload fit the patterns the route is
 * made from. The extension table ties the two halves together: it decides what suffix is kept and
 * which content type goes out.
 */
#include "passwords.h"
#include "router.h"
#include "routes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Counts the file part alone: exactly 20,971,520 bytes pass, one more gets a 413. It has to stay
// below the server's payload limit, which covers the form too.
constexpr qsizetype kMaxUploadBytes = 20 * 1024 * 1024;
// Folder names clients may choose ("assets", "work-orders", ...): one plain segment, never a path.
const QString kSubdirPattern = QStringLiteral("[A-Za-z0-9][A-Za-z0-9_-]{0,63}");
// Must accept whatever upload() names a file. An extension with a digit or more than four letters,
// once added to the table, would be stored but not matched by the serving route.
const QString kStoredNamePattern = QStringLiteral("[0-9a-f]{32}\\.[a-z]{2,4}");

// Kept extensions and the type they are served with; anything else is stored as opaque ".bin".
const QHash<QString, QString> &contentTypes()
{
    static const QHash<QString, QString> types{
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"txt", "text/plain; charset=utf-8"},
        {"bin", "application/octet-stream"},
    };
    return types;
}

// Looks only at what follows the last dot, in lower case: "Leak.Photo.JPG" gives "jpg", while
// "a.tar.gz" and a name without a dot give "bin".
QString safeExtension(const std::string &fileName)
{
    const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
    return contentTypes().contains(suffix) ? suffix : QStringLiteral("bin");
}

// The address the client reached us by, so that the URL works from where it is; our own otherwise.
QString publicBase(const httplib::Request &request, const std::function<QString()> &baseUrl)
{
    // A missing header reads as empty text, fails the one-character minimum and falls back to
    // baseUrl().
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.:\\[\\]-]{1,255}$"));
    const QString header = QString::fromStdString(request.get_header_value("Host"));
    return host.match(header).hasMatch() ? QStringLiteral("http://") + header : baseUrl();
}

void upload(RequestContext &context, const QString &uploadsDir, const std::function<QString()> &baseUrl)
{
    const httplib::Request &request = context.request;
    if (!request.is_multipart_form_data() || !request.has_file("file") || !request.has_file("subdir")) {
        context.error(400,
                      QStringLiteral("Expected a multipart form with the fields \"subdir\" and \"file\""));
        return;
    }
    const QString subdir = QString::fromStdString(request.get_file_value("subdir").content);
    // The shared pattern has no anchors because it is also part of the route. Without them here,
    // "a/../b" would match on its "a" alone.
    static const QRegularExpression subdirRule(QRegularExpression::anchoredPattern(kSubdirPattern));
    if (!subdirRule.match(subdir).hasMatch()) {
        context.error(400, QStringLiteral("Invalid subdir: use letters, digits, \"-\" and \"_\" only"));
        return;
    }
    const httplib::MultipartFormData file = request.get_file_value("file");
    if (static_cast<qsizetype>(file.content.size()) > kMaxUploadBytes) {
        context.error(413, QStringLiteral("File too large"));
        return;
    }
    const QString name = Passwords::randomHex(16) + QLatin1Char('.') + safeExtension(file.filename);
    QDir folder(uploadsDir);
    if (!folder.mkpath(subdir)) {
        context.error(500, QStringLiteral("Cannot store the file"));
        return;
    }
    // Writes to a temporary file that takes the final name on commit(), so a failed write leaves
    // no partial file to serve. An empty file is accepted, as a write of 0 bytes is not an error.
    QSaveFile out(folder.filePath(subdir + QLatin1Char('/') + name));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(file.content.data(), static_cast<qint64>(file.content.size())) < 0 || !out.commit()) {
        context.error(500, QStringLiteral("Cannot store the file"));
        return;
    }
    context.reply(200, QJsonObject{{"url", publicBase(request, baseUrl) + QStringLiteral("/uploads/") +
                                               subdir + QLatin1Char('/') + name},
                                   {"size", static_cast<qint64>(file.content.size())}});
}

// Files are public so that image views can load them without a token.
void serve(RequestContext &context, const QString &uploadsDir)
{
    // The route's two captures, whose patterns admit no slash; loosening them would let other
    // paths through, as nothing is checked again here.
    const QString subdir = context.params.at(0), name = context.params.at(1);
    QFile file(QDir(uploadsDir).filePath(subdir + QLatin1Char('/') + name));
    if (!file.open(QIODevice::ReadOnly)) {
        context.error(404, QStringLiteral("Not found"));
        return;
    }
    const QByteArray content = file.readAll();
    const QString type =
        contentTypes().value(QFileInfo(name).suffix(), QStringLiteral("application/octet-stream"));
    context.response.status = 200;
    // Keeps browsers from guessing another type, such as HTML, from the content.
    context.response.set_header("X-Content-Type-Options", "nosniff");
    context.response.set_header("Cache-Control", "public, max-age=86400");
    context.response.set_content(content.constData(), static_cast<size_t>(content.size()),
                                 type.toStdString().c_str());
}

} // namespace

// The handlers keep their own copies of the folder and the callback, so the caller's arguments
// need not outlive this call.
void addUploadRoutes(Router &router, const QString &uploadsDir, std::function<QString()> baseUrl)
{
    router.post(QStringLiteral("/api/uploads"), Access::User,
                [uploadsDir, baseUrl](RequestContext &context) { upload(context, uploadsDir, baseUrl); });
    router.get(QStringLiteral("/uploads/(%1)/(%2)").arg(kSubdirPattern, kStoredNamePattern), Access::Public,
               [uploadsDir](RequestContext &context) { serve(context, uploadsDir); });
}
