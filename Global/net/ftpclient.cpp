// The FTP client: jobs of files put to or got from an FTP store, one job at a time, on libcurl's
// multi interface driven by the event loop of the client's thread.
//
// Every signal leaves from the event loop and never from inside a libcurl call or from run():
// a receiver may pump events or queue more work without re-entering libcurl, and whoever starts
// a job can queue what waits for it before the job can end.
#include "ftpclient.h"

#include "waittimes.h"

#include <curl/curl.h>
#include <sys/select.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// Large reads let one wake-up of the socket move a good part of the socket buffer.
constexpr long UploadBufferSize = 1024 * 1024;

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The URL as it may be logged: never with its password.
QString shownUrl(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("<invalid URL>");
    return u.toString(QUrl::RemovePassword);
}

bool hasControlChar(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The segments of a remote path, each percent-encoded, so that a name can never add a command,
// a query or curl's ";type=" suffix to the URL.
QByteArray encodedSegments(const QString &path)
{
    QByteArray out;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        out += QUrl::toPercentEncoding(part);
        out += '/';
    }
    return out;
}

} // namespace

void splitFilePath(const QString &path, QString &folder, QString &name)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        folder.clear();
        name = path;
        return;
    }
    folder = path.left(slash);
    name = path.mid(slash + 1);
}

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || hasControlChar(path))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// The bridge from libcurl's C callbacks to the client's members.
struct FtpCurlGlue
{
    static size_t read(char *buffer, size_t size, size_t nitems, void *userp)
    {
        auto *self = static_cast<ftpClient *>(userp);
        const qint64 left = self->m_fileTotal - self->m_fileRead;
        if (left <= 0)
            return 0;
        const qint64 want = qMin<qint64>(left, qint64(size * nitems));
        const qint64 got = self->m_file.read(buffer, want);
        if (got <= 0) {
            // The file shrank or cannot be read any more: the upload would come out short.
            return CURL_READFUNC_ABORT;
        }
        self->m_fileRead += got;
        return size_t(got);
    }

    static size_t write(char *buffer, size_t size, size_t nitems, void *userp)
    {
        auto *self = static_cast<ftpClient *>(userp);
        const qint64 n = qint64(size * nitems);
        return self->m_file.write(buffer, n) == n ? size_t(n) : 0;
    }

    static size_t header(char *buffer, size_t size, size_t nitems, void *userp)
    {
        auto *self = static_cast<ftpClient *>(userp);
        const size_t n = size * nitems;
        const QByteArray line(buffer, int(qMin<size_t>(n, 3)));
        self->m_activity.restart();
        if (!self->m_loggedIn) {
            if (line == "220" && !self->m_greeted) {
                self->m_greeted = true;
                qDebug() << "Ftp:Connected...";
            } else if (line == "230") {
                self->m_loggedIn = true;
                qDebug() << "Ftp:LoggedIn...";
                self->armWatchdog(gWaitTimes.ftpStallWatchMs);
            } else if (!self->m_greeted) {
                // No greeting: the transfer runs on the connection an earlier file logged in.
                self->m_loggedIn = true;
                self->armWatchdog(gWaitTimes.ftpStallWatchMs);
            }
        }
        return n;
    }

    static int progress(void *userp, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow)
    {
        auto *self = static_cast<ftpClient *>(userp);
        const qint64 now = self->m_download ? qint64(dlNow) : qint64(ulNow);
        if (now != self->m_fileDone) {
            self->m_fileDone = now;
            self->m_activity.restart();
        }
        return 0;
    }
};

ftpClient::ftpClient(QObject *parent)
    : QObject(parent)
{
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curlReady)
        qWarning() << "ftpClient: libcurl did not initialise";
    m_curlTimer = new QTimer(this);
    m_curlTimer->setSingleShot(true);
    connect(m_curlTimer, &QTimer::timeout, this, &ftpClient::pump);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_busy)
            return;
        if (m_loggedIn) {
            const qint64 quiet = m_activity.elapsed();
            if (quiet < gWaitTimes.ftpStallWatchMs) {
                m_timer->start(int(gWaitTimes.ftpStallWatchMs - quiet));
                return;
            }
        }
        qDebug() << "ftp Timer OUT" << (m_loggedIn ? "(no progress)" : "(no login)");
        failJob("watchdog");
    });
    m_activity.start();
}

ftpClient::~ftpClient()
{
    resetConnection();
    m_file.close();
    delete m_job;
    m_job = nullptr;
    qDeleteAll(lstTask);
    lstTask.clear();
}

qint64 ftpClient::getLoadFileSize(const CLoadInfo_list *job)
{
    qint64 total = 0;
    if (job && !job->bDownload) {
        for (const CLoadInfo *item : job->lstInfo) {
            const QFileInfo info(item->strLocalDir + item->strFile);
            if (info.isFile())
                total += info.size();
        }
    }
    qDebug() << "ftpClient::getLoadFileSize" << total;
    return total;
}

void ftpClient::run()
{
    qDebug() << "--------------run" << (m_busy ? "true" : "false");
    if (m_busy || lstTask.isEmpty())
        return;
    m_job = lstTask.takeFirst();
    m_busy = true;
    m_download = m_job->bDownload;
    m_sno = m_job->iSno;
    m_jobDone = 0;
    m_lastPercent = -1;
    m_jobTotal = m_job->iTotal > 0 ? m_job->iTotal : getLoadFileSize(m_job);
    const CLoadInfo_list *job = m_job;
    QTimer::singleShot(0, this, [this, job] {
        if (m_job == job && m_busy && !m_transferRunning)
            startNextFile();
    });
}

void ftpClient::startNextFile()
{
    while (m_job && !m_job->lstInfo.isEmpty()) {
        CLoadInfo *item = m_job->lstInfo.takeFirst();
        const bool ok = startFile(item);
        delete item;
        if (!ok) {
            failJob("file not started");
            return;
        }
        if (m_transferRunning)
            return;
    }
    if (m_busy)
        endJob(true);
}

bool ftpClient::startFile(CLoadInfo *item)
{
    qDebug().noquote() << "ftpClient::load" << quoted(shownUrl(item->strUrl)) << quoted(item->strFile)
                       << quoted(item->strRemoteDir) << quoted(item->strLocalDir);
    const QUrl url(item->strUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("ftp"), Qt::CaseInsensitive) != 0
        || url.host().isEmpty()) {
        qDebug() << "Error: Invalid URL";
        return false;
    }
    if (!isSafeRelativePath(item->strFile)
        || (!item->strRemoteDir.isEmpty() && !isSafeRelativePath(item->strRemoteDir))
        || hasControlChar(url.path(QUrl::FullyDecoded))) {
        qDebug().noquote() << "Error: refused path" << quoted(item->strFile) << quoted(item->strRemoteDir);
        return false;
    }
    QString folder, name;
    splitFilePath(item->strFile, folder, name);
    if (name.isEmpty()) {
        qDebug().noquote() << "Error: no file name in" << quoted(item->strFile);
        return false;
    }

    m_localPath = item->strLocalDir + item->strFile;
    m_fileTotal = 0;
    m_fileDone = 0;
    m_fileRead = 0;
    m_file.close();
    m_file.setFileName(m_localPath);
    if (m_download) {
        if (QFileInfo::exists(m_localPath) && !QFile::remove(m_localPath)) {
            qDebug().noquote() << m_localPath << "is in use! so can't update!";
            return true; // skipped
        }
        const QString base = item->strLocalDir.isEmpty() ? QStringLiteral(".") : item->strLocalDir;
        QDir().mkpath(folder.isEmpty() ? base : base + QLatin1Char('/') + folder);
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append)) {
            qDebug().noquote() << m_localPath << "open failed!";
            return false;
        }
        qDebug().noquote() << "begin get file:" << name;
    } else {
        if (!QFileInfo(m_localPath).isFile()) {
            // A missing file counts no bytes in the total; the others still go.
            qDebug().noquote() << m_localPath << "open failed! (missing)";
            return true;
        }
        if (!m_file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << m_localPath << "open failed!";
            return false;
        }
        m_fileTotal = m_file.size();
        qDebug().noquote() << "begin put file:" << m_localPath;
    }

    if (!m_multi)
        m_multi = curl_multi_init();
    // A fresh handle for every file: the connection lives in the multi handle's cache and is
    // reused all the same. A handle used again for a file in the folder the connection is already
    // in was seen never to ask for the server's answer on the control socket.
    if (m_easy)
        curl_easy_cleanup(m_easy);
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) {
        qDebug() << "ftpClient: libcurl handles not created";
        m_file.close();
        return false;
    }

    QByteArray target = "ftp://";
    const QString host = url.host(QUrl::FullyEncoded);
    target += (host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8());
    target += ':' + QByteArray::number(url.port(21)) + '/';
    target += encodedSegments(url.path(QUrl::FullyDecoded));
    target += encodedSegments(item->strRemoteDir);
    target += encodedSegments(folder);
    target += QUrl::toPercentEncoding(name);
    m_url = url;

    CURL *easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_URL, target.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
#endif
    if (!url.userName().isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, url.userName(QUrl::FullyDecoded).toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, url.password(QUrl::FullyDecoded).toUtf8().constData());
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &FtpCurlGlue::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &FtpCurlGlue::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    if (m_download) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &FtpCurlGlue::write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    } else {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &FtpCurlGlue::read);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_fileTotal));
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, UploadBufferSize);
    }

    m_greeted = false;
    m_loggedIn = false;
    m_activity.restart();
    armWatchdog(gWaitTimes.ftpLoginWatchMs);
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        qDebug() << "ftpClient: transfer not started";
        m_file.close();
        return false;
    }
    m_transferRunning = true;
    m_curlTimer->start(0);
    return true;
}

void ftpClient::armWatchdog(int ms)
{
    m_timer->start(qMax(1, ms));
}

void ftpClient::pump()
{
    if (!m_multi || m_inCurl)
        return;
    int running = 0;
    m_inCurl = true;
    curl_multi_perform(m_multi, &running);
    m_inCurl = false;
    // The watch is brought up to date before anything is reported: a receiver that runs the
    // event loop must not find a notifier on a socket libcurl has closed (another part of the
    // program may own that number by then).
    rewatch();
    afterCurl();
    rewatch();
}

// Watches exactly the sockets that libcurl waits on now, asked anew after every step. (Its
// socket callback was seen to leave the control connection unwatched when a later file reuses
// it, so that the server's answer was never read.)
void ftpClient::rewatch()
{
    QSet<int> wanted;
    long timeoutMs = -1;
    int maxFd = -1;
    if (m_multi) {
        fd_set readSet, writeSet, errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        curl_multi_fdset(m_multi, &readSet, &writeSet, &errorSet, &maxFd);
        for (int fd = 0; fd <= maxFd; ++fd) {
            const bool rd = FD_ISSET(fd, &readSet);
            const bool wr = FD_ISSET(fd, &writeSet);
            if (!rd && !wr)
                continue;
            wanted.insert(fd);
            Sockets &s = m_sockets[fd];
            if (!s.read) {
                s.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
                connect(s.read, &QSocketNotifier::activated, this, &ftpClient::pump);
            }
            if (!s.write) {
                s.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
                connect(s.write, &QSocketNotifier::activated, this, &ftpClient::pump);
            }
            s.read->setEnabled(rd);
            s.write->setEnabled(wr);
        }
        curl_multi_timeout(m_multi, &timeoutMs);
    }
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        for (QSocketNotifier *n : {it->read, it->write}) {
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
        }
        it = m_sockets.erase(it);
    }
    // A transfer with no socket to watch yet (a name being resolved) is asked again shortly.
    if (m_transferRunning && maxFd < 0 && (timeoutMs < 0 || timeoutMs > 50))
        timeoutMs = 50;
    if (timeoutMs < 0)
        m_curlTimer->stop();
    else
        m_curlTimer->start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
}

void ftpClient::afterCurl()
{
    reportProgress(false);
    while (m_multi) {
        int left = 0;
        CURLMsg *msg = curl_multi_info_read(m_multi, &left);
        if (!msg)
            break;
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != m_easy || !m_transferRunning)
            continue;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(m_multi, m_easy);
        m_transferRunning = false;
        fileDone(int(code));
    }
}

void ftpClient::fileDone(int curlCode)
{
    m_timer->stop();
    if (curlCode != CURLE_OK) {
        qDebug() << "ftpDone" << curlCode << curl_easy_strerror(CURLcode(curlCode));
        failJob("server or network error");
        return;
    }
    curl_off_t moved = 0;
    if (m_download) {
        curl_off_t expected = -1;
        curl_easy_getinfo(m_easy, CURLINFO_SIZE_DOWNLOAD_T, &moved);
        curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        m_fileTotal = expected >= 0 ? qint64(expected) : qint64(moved);
        if (!m_file.flush())
            moved = -1;
    } else {
        curl_easy_getinfo(m_easy, CURLINFO_SIZE_UPLOAD_T, &moved);
    }
    m_fileDone = qint64(moved);
    if (m_fileDone != m_fileTotal) {
        qDebug() << "file has load: fail" << m_fileTotal << "Byte :" << m_fileDone << "Byte";
        failJob("short transfer");
        return;
    }
    qDebug() << "file has load: success " << m_fileTotal << "Byte :" << m_fileDone << "Byte";
    m_jobDone += m_fileTotal;
    m_fileDone = 0;
    closeFile(false);
    reportProgress(false);
    if (m_busy)
        startNextFile();
}

void ftpClient::reportProgress(bool final)
{
    if (!m_busy)
        return;
    int percent;
    if (m_jobTotal > 0) {
        const quint64 done = quint64(m_jobDone + (m_transferRunning ? m_fileDone : 0));
        percent = int(qMin<quint64>(100, done * 100 / quint64(m_jobTotal)));
    } else if (final) {
        // Nothing to count (empty files only): the job's end is all its progress.
        percent = 100;
    } else {
        return;
    }
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    emit pbChange(percent, QString::number(m_sno));
}

void ftpClient::closeFile(bool removePartial)
{
    if (m_file.isOpen())
        m_file.close();
    if (removePartial && m_download && !m_localPath.isEmpty())
        QFile::remove(m_localPath); // a partial download leaves nothing behind
    m_localPath.clear();
}

void ftpClient::resetConnection()
{
    m_curlTimer->stop();
    if (m_multi && m_easy && m_transferRunning)
        curl_multi_remove_handle(m_multi, m_easy);
    m_transferRunning = false;
    if (m_easy)
        curl_easy_cleanup(m_easy);
    m_easy = nullptr;
    if (m_multi)
        curl_multi_cleanup(m_multi);
    m_multi = nullptr;
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        for (QSocketNotifier *n : {it->read, it->write}) {
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
        }
    }
    m_sockets.clear();
    m_loggedIn = false;
}

void ftpClient::failJob(const char *why)
{
    qDebug() << "ftpClient: job" << m_sno << "failed:" << why;
    // After a failure the connection's state is unknown: the next job logs in afresh.
    resetConnection();
    closeFile(true);
    endJob(false);
}

void ftpClient::endJob(bool ok)
{
    if (!m_busy)
        return;
    m_timer->stop();
    if (ok)
        reportProgress(true);
    if (!m_busy)
        return; // a receiver of the progress ended the client's work meanwhile
    const quint16 sno = m_sno;
    delete m_job;
    m_job = nullptr;
    m_busy = false;
    m_jobTotal = m_jobDone = 0;
    rewatch();
    emit finish(ok ? 0 : 1, sno);
    QTimer::singleShot(0, this, &ftpClient::run);
}
