/*
 * Serves QML images through an asynchronous provider that falls back to a disk cache when the
 * network gives no picture. source() packs the cache name, key digest and address into one image
 * URL; the provider unpacks it and creates a response, which starts a fetch on the application's
 * thread. The fetch uses the network manager that CachedImages keeps for that cache name, reports
 * its outcome once through done, and then deletes itself.
 */
#include "ui/cached_image.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QThread>

namespace {

// The URL-safe alphabet has no slash, so an encoded address stays within one section of the id.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Carries one request of the engine's image loader; the picture arrives from the UI thread.
class CachedImageResponse : public QQuickImageResponse {
public:
    CachedImageResponse(const QString &cacheName, const QUrl &url, const QSize &requestedSize)
        : m_requestedSize(requestedSize)
    {
        auto *fetch = new CachedImageFetch(cacheName, url);
        // Moved before start is queued, so the request runs on the application's thread, where the
        // network managers live; connecting before that call means done cannot be missed.
        fetch->moveToThread(QCoreApplication::instance()->thread());
        // Queued across threads; gone with this response when the engine drops it first.
        connect(fetch, &CachedImageFetch::done, this, [this](const QImage &image, const QString &error) {
            m_image = image;
            m_error = error;
            emit finished();
        });
        QMetaObject::invokeMethod(fetch, &CachedImageFetch::start, Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        QImage image = m_image;
        // An empty or invalid size keeps the picture as loaded; otherwise it is fitted inside the
        // box, so 400x200 requested at 100x100 becomes 100x50.
        if (!image.isNull() && m_requestedSize.isValid() && !m_requestedSize.isEmpty())
            image = image.scaled(m_requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return QQuickTextureFactory::textureFactoryForImage(image);
    }
    QString errorString() const override { return m_error; }

private:
    QSize m_requestedSize;
    QImage m_image;
    QString m_error;
};

class CachedImageProvider : public QQuickAsyncImageProvider {
public:
    // id: "<cache name>/<key digest>/<url in base64url>"
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override
    {
        const QString cacheName = id.section(QLatin1Char('/'), 0, 0);
        const QByteArray encoded = id.section(QLatin1Char('/'), 2, 2).toLatin1();
        const QUrl url(QString::fromUtf8(QByteArray::fromBase64(encoded, kBase64Url)));
        return new CachedImageResponse(cacheName, url, requestedSize);
    }
};

} // namespace

CachedImages &CachedImages::instance()
{
    static CachedImages *images = [] {
        auto *created = new CachedImages;
        // The first caller may be on another thread, yet the managers are created as children of
        // this object and must share its thread.
        created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *images;
}

CachedImages *CachedImages::create(QQmlEngine *, QJSEngine *)
{
    CachedImages *images = &instance();
    QQmlEngine::setObjectOwnership(images, QQmlEngine::CppOwnership);
    return images;
}

QString CachedImages::source(const QString &cacheName, const QString &url, const QString &key)
{
    if (url.isEmpty()) return {};
    // The provider skips the digest; it makes the source text differ when the same address comes
    // with another key.
    const QByteArray digest =
        QCryptographicHash::hash((key.isEmpty() ? url : key).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("image://%1/%2/%3/%4")
        .arg(providerId, cacheName, QString::fromLatin1(digest),
             QString::fromLatin1(url.toUtf8().toBase64(kBase64Url)));
}

QString CachedImages::cacheFolder(const QString &cacheName)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("images/") + cacheName);
}

QNetworkAccessManager *CachedImages::manager(const QString &cacheName)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (QNetworkAccessManager *existing = m_managers.value(cacheName)) return existing;
    auto *manager = new QNetworkAccessManager(this);
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(cacheFolder(cacheName));
    cache->setMaximumCacheSize(maximumCacheBytes);
    manager->setCache(cache);
    m_managers.insert(cacheName, manager);
    return manager;
}

void CachedImages::installProvider(QQmlEngine &engine)
{
    if (!engine.imageProvider(providerId)) engine.addImageProvider(providerId, new CachedImageProvider);
}

void CachedImageFetch::start()
{
    request(false);
}

void CachedImageFetch::request(bool fromCacheOnly)
{
    QNetworkRequest get(m_url);
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         fromCacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    // Fifteen seconds without any data moving aborts the request, which then reaches the finished
    // handler as an error.
    get.setTransferTimeout(15000);
    QNetworkReply *reply = CachedImages::instance().manager(m_cacheName)->get(get);
    connect(reply, &QNetworkReply::finished, this, [this, reply, fromCacheOnly] {
        reply->deleteLater();
        QImage image;
        // Data that does not decode leaves the image null and is treated like a network error, so
        // it also leads to the cache attempt.
        if (reply->error() == QNetworkReply::NoError) image.loadFromData(reply->readAll());
        if (!image.isNull()) {
            emit done(image, {});
            deleteLater();
        } else if (!fromCacheOnly) {
            // Passing true limits a fetch to two requests: if the second fails as well, the branch
            // below reports the error.
            request(true);
        } else {
            emit done({}, reply->errorString());
            deleteLater();
        }
    });
}
