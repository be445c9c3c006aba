#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A figure of /proc/self/status ("VmHWM", "VmRSS") in MiB.
double statusMiB(const QByteArray &name)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// CPU seconds used so far by this process, all threads.
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds used so far by the parent process (the in-process reference server), in clock ticks.
double parentCpuSeconds()
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(getppid()));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Starts a new peak-RSS measurement from the current RSS.
void resetPeakRss()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

} // namespace

// The gaps between the ticks of a 5 ms timer: how long the event loop was kept from running.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_gaps.push_back(double(m_clock.nsecsElapsed()) / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_gaps.clear();
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double worstMs() const { return m_gaps.empty() ? 0 : *std::max_element(m_gaps.cbegin(), m_gaps.cend()); }
    double p95Ms() const
    {
        if (m_gaps.empty()) return 0;
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(std::min(sorted.size() - 1, sorted.size() * 95 / 100));
    }
    int over(double ms) const
    {
        return int(std::count_if(m_gaps.cbegin(), m_gaps.cend(), [ms](double gap) { return gap > ms; }));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<double> m_gaps;
};

// The floor of a pull: the same pages requested the way the client asks for them (a fresh manager per
// request, the same headers), each body only read to find the next cursor. Returns the pages fetched,
// or -1 when a request fails.
inline int downloadPages(const QString &baseUrl, const QString &token, const QString &userId, qint64 *bytes)
{
    *bytes = 0;
    QString cursor;
    for (int pages = 1;; ++pages) {
        QUrl url(baseUrl + QStringLiteral("/api/sync/mobile-pull"));
        QUrlQuery query;
        if (!cursor.isEmpty()) query.addQueryItem(QStringLiteral("cursor"), cursor);
        query.addQueryItem(QStringLiteral("assigned_to"), userId);
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        auto manager = std::make_unique<QNetworkAccessManager>();
        std::unique_ptr<QNetworkReply> reply(manager->get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (reply->error() != QNetworkReply::NoError) return -1;
        const QByteArray body = reply->readAll();
        *bytes += body.size();
        // The server writes these two members last.
        const QByteArray key = "\"serverTimestamp\":\"";
        const qsizetype at = body.lastIndexOf(key);
        if (at < 0) return -1;
        const qsizetype from = at + key.size();
        cursor = QString::fromUtf8(body.mid(from, body.indexOf('"', from) - from));
        if (!body.endsWith("\"hasMore\":true}")) return pages;
    }
}
