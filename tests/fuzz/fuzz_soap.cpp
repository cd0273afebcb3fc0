// Fuzz target of the management service's answers: the SOAP answer reader and the readers of the
// JSON it carries take any bytes without reading outside them, and what they keep is consistent.
#include "soapwire.h"
#include "svrreplies.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void readJson(const QByteArray &text)
{
    const char *p = text.constData();
    QString uuid, ip, user, unit;
    quint16 port = 0;
    bool full = false;
    const int login = readLoginAnswer(p, uuid, ip, port, user, unit, full);
    check(login >= -1);

    QMap<QString, CFtpSvrInfo *> servers;
    const bool any = readFtpSvrList(p, &servers);
    check(any == !servers.isEmpty());
    for (auto it = servers.constBegin(); it != servers.constEnd(); ++it)
        check(it.value() && !it.key().isEmpty() && it.value()->id == it.key());
    qDeleteAll(servers);

    QMap<QString, CResInfo *> res;
    readResList(p, &res);
    for (auto it = res.constBegin(); it != res.constEnd(); ++it)
        check(it.value() && it.value()->id == it.key());
    qDeleteAll(res);

    QMap<int, QString> users;
    readUserList(p, &users);

    QString xml;
    QStringList files;
    readFtpUrlList(p, xml, &files);
    for (const QString &f : files)
        check(f.count(QLatin1Char(',')) >= 2);

    QString out;
    readRecordItem(p, QStringLiteral("id"), out, 0);
    readRecordItem(p, QStringLiteral("id"), out, 1);
    QString s = QString::fromUtf8(text.left(64));
    soapResultText(s);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The readers take NUL-terminated text, as the client hands them its answer.
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const SoapAnswer answer = readSoapAnswer(bytes, 1 << 20);
    if (answer.kind == SoapAnswer::Invalid)
        check(answer.text.isEmpty());
    else
        check(answer.text.size() <= bytes.size());
    readJson(bytes);
    if (answer.kind == SoapAnswer::Return)
        readJson(answer.text.toUtf8());
    return 0;
}
