#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkAccessManager;

// Pictures from the server kept on disk per named cache, so that a photo seen once shows after a
// restart and without a network. Views show one through the "cached" image provider:
//     Image { source: CachedImages.source("assetImagesCacheKey", url, key) }
// The key is part of the image's identity: a new key fetches the picture again (from the network when
// it answers, from the disk otherwise).
class CachedImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static CachedImages &instance();
    static CachedImages *create(class QQmlEngine *, class QJSEngine *);

    // The image source for the picture at `url` in the named cache; empty for an empty url.
    Q_INVOKABLE static QString source(const QString &cacheName, const QString &url, const QString &key = {});

    // The network access of a named cache: a disk cache under the app's cache folder, at most this big.
    QNetworkAccessManager *manager(const QString &cacheName);
    static constexpr qint64 maximumCacheBytes = 50LL * 1024 * 1024;
    // Where the named cache keeps its files.
    static QString cacheFolder(const QString &cacheName);

    // Installs the provider on an engine (the app's and every test's, through Ui::prepareEngine).
    static void installProvider(class QQmlEngine &engine);
    static inline const QString providerId = QStringLiteral("cached");

private:
    CachedImages() = default;
    QHash<QString, QNetworkAccessManager *> m_managers;
};

// One fetch on the UI thread: the network first, the disk cache when the network fails.
class CachedImageFetch : public QObject {
    Q_OBJECT
public:
    CachedImageFetch(QString cacheName, QUrl url) : m_cacheName(std::move(cacheName)), m_url(std::move(url))
    {}
    void start();

signals:
    void done(const QImage &image, const QString &error);

private:
    void request(bool fromCacheOnly);

    QString m_cacheName;
    QUrl m_url;
};
