#include "filehelpers.h"

#include <QSaveFile>

#include "cfreenode.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

#include <openssl/evp.h>

Md5Hasher::Md5Hasher() : m_ctx(EVP_MD_CTX_new())
{
    if (m_ctx)
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx), EVP_md5(), nullptr);
}

Md5Hasher::~Md5Hasher()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
}

void Md5Hasher::addData(const char *data, qint64 size)
{
    if (m_ctx && size > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx), data, size_t(size));
}

QByteArray Md5Hasher::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ctx || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx), digest, &length) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QByteArray md5OfDevice(QIODevice *device, qint64 expectedSize)
{
    Md5Hasher hash;
    QByteArray buf(1 << 18, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = device->read(buf.data(), buf.size());
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        hash.addData(buf.constData(), n);
        total += n;
    }
    if (total < expectedSize)
        return QByteArray();
    return hash.result();
}

QByteArray getFileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "MD5 file open error." << path;
        return QByteArray();
    }
    const QByteArray digest = md5OfDevice(&file, file.size());
    if (digest.isEmpty())
        qDebug() << "getFileMd5 err!!!!!!!!!!!!!!" << path;
    return digest;
}

qint64 getFileSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

QString imageFormatOf(const QByteArray &head)
{
    if (head.size() < 5)
        return QString();
    const auto b = [&head](int i) { return quint8(head.at(i)); };
    if (b(0) == 0x00 && b(4) == 0x00)
        return QStringLiteral("TGA");
    if (b(0) == 0x00 && b(2) == 0x01)
        return QStringLiteral("ICO");
    if (b(0) == 0x00 && b(2) == 0x02)
        return QStringLiteral("CUR");
    if (b(0) == 0x0A)
        return QStringLiteral("PCX");
    if (head.startsWith("BM"))
        return QStringLiteral("BMP");
    if (head.startsWith("FORM"))
        return QStringLiteral("IFF");
    if (head.startsWith("GIF"))
        return QStringLiteral("GIF");
    if (head.startsWith("II") || head.startsWith("MM"))
        return QStringLiteral("TIFF");
    if (head.startsWith("RIFF"))
        return QStringLiteral("ANI");
    if (b(0) == 0x89 && head.mid(1, 3) == "PNG")
        return QStringLiteral("PNG");
    if (b(0) == 0xFF && b(1) == 0xD8)
        return QStringLiteral("JPG");
    return QString();
}

QString getImageFormat(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return imageFormatOf(file.read(5));
}

void deleteDir(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // The link is an entry of the tree; its target is not.
        if (suffix.isEmpty() || (!info.isDir() && info.suffix() == suffix))
            QFile::remove(info.absoluteFilePath());
        return;
    }
    if (info.isDir()) {
        QDir dir(path);
        const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::Drives
                                                  | QDir::NoDotAndDotDot);
        for (const QString &entry : entries)
            deleteDir(dir.filePath(entry), suffix);
        if (suffix.isEmpty() && !info.fileName().isEmpty())
            QDir(info.path()).rmdir(info.fileName());
        return;
    }
    if (info.isFile()) {
        if (!suffix.isEmpty() && info.suffix() != suffix)
            return;
        QFile::remove(path);
    }
}

QString mapSuffix(const QString &suffix)
{
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("xml"))
        return suffix;
    return QStringLiteral("png");
}

QMutex &formatRecordLock()
{
    static QMutex lock;
    return lock;
}

void setUploadSucc(bool succeeded, const QString &path, const QString &text)
{
    const QString name = QFileInfo(path).baseName();
    if (name.isEmpty())
        return;
    QMutexLocker locker(&formatRecordLock());
    const QString record = QStringLiteral("format.xml");
    CFreeNode doc(QStringLiteral("Format"));
    doc.loadFile(record);
    std::unique_ptr<CFreeNode> mark(doc.makePath(QStringLiteral("Upload/") + name));
    mark->setAttribute(QStringLiteral("UploadSucc"), succeeded ? QStringLiteral("1") : QStringLiteral("0"));
    if (!text.isEmpty())
        mark->setText(text);
    doc.saveFile(record);
}

bool isUploadSucc(const QString &path, QString &text)
{
    const QString record = QStringLiteral("format.xml");
    QMutexLocker locker(&formatRecordLock());
    if (!QFile::exists(record))
        return false;
    CFreeNode doc(QStringLiteral("Format"));
    doc.loadFile(record);
    const QString name = QFileInfo(path).baseName();
    if (name.isEmpty())
        return false;
    std::unique_ptr<CFreeNode> mark(doc.findPath(QStringLiteral("Upload/") + name));
    if (!mark || mark->attribute(QStringLiteral("UploadSucc")) != QLatin1String("1"))
        return false;
    text = mark->text();
    return true;
}

bool commitSaveFile(QSaveFile &file)
{
    if (!file.isOpen())
        return false;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // The save file's destructor removes the partial copy.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
