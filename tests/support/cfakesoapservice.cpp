/*
 * Plays a SOAP 1.1 service over HTTP on a free loopback port. The bytes of a connection gather in
 * m_inbox until a whole request is in; readRequest then parses it and notes deviations from the
 * expected form as texts in its problems instead of refusing it, and answer picks the reply. A
 * request is recorded and signalled before it is answered, so a directly connected slot on
 * requestReceived can still set the reply. Held replies wait in m_held, with their sockets, until
 * releaseHeld sends them or stop drops them.
 */
#include "cfakesoapservice.h"

#include <QDomDocument>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamWriter>

#include <utility>

namespace {
const QString kEnv = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kEnc = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString kXsi = QStringLiteral("http://www.w3.org/1999/XMLSchema-instance");
const QString kXsd = QStringLiteral("http://www.w3.org/1999/XMLSchema");

// Takes element children only, so whitespace and comments between tags do not upset the size
// checks in readRequest.
QList<QDomElement> childElements(const QDomElement &e)
{
    QList<QDomElement> out;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        out.append(c);
    return out;
}

// The namespace declarations of a document by prefix (read without namespace processing, which
// would hide them); the envelope's prefixes are declared once, so scope does not matter here.
QHash<QString, QString> prefixes(const QByteArray &body)
{
    QHash<QString, QString> out;
    QDomDocument plain;
    // With namespace processing off, the declarations stay visible as ordinary attributes.
    if (!plain.setContent(body, false))
        return out;
    QList<QDomElement> pending{plain.documentElement()};
    while (!pending.isEmpty()) {
        const QDomElement e = pending.takeFirst();
        const QDomNamedNodeMap attrs = e.attributes();
        for (int i = 0; i < attrs.count(); ++i) {
            const QDomAttr a = attrs.item(i).toAttr();
            // "xmlns:" is six characters long, so "xmlns:xsd" is stored under "xsd". A default
            // "xmlns" declaration has no colon and is passed over.
            if (a.name().startsWith(QLatin1String("xmlns:")))
                out.insert(a.name().mid(6), a.value());
        }
        pending.append(childElements(e));
    }
    return out;
}

// A simple element typed as xsd:string, its prefix bound to the 1999 XML Schema.
void checkString(const QDomElement &e, const QString &what, const QHash<QString, QString> &ns, QStringList &problems)
{
    const QString type = e.attributeNS(kXsi, QStringLiteral("type"));
    // The type is a prefixed name inside an attribute value, which the XML parser does not
    // resolve. "xsd:string" is split at index 3, and "xsd" is then looked up in ns; a prefix that
    // was not declared yields an empty string and is reported as well.
    const int colon = type.indexOf(QLatin1Char(':'));
    if (colon < 0 || type.mid(colon + 1) != QLatin1String("string")) {
        problems << what + QStringLiteral(" is not typed xsd:string");
        return;
    }
    if (ns.value(type.left(colon)) != kXsd)
        problems << what + QStringLiteral(" type prefix is not the 1999 schema");
}

QByteArray httpAnswer(int status, const QByteArray &body, const QByteArray &type)
{
    QByteArray reason = status == 200 ? "OK" : status == 500 ? "Internal Server Error" : "Error";
    // The length counts bytes of the encoded body, not characters, so text outside ASCII is not
    // cut short at the client.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

QStringList CSoapRequest::argNames() const
{
    QStringList out;
    for (const auto &a : args)
        out << a.first;
    return out;
}

// Gives the first argument of that name, or a null string when there is none; argNames tells a
// missing argument from an empty one.
QString CSoapRequest::arg(const QString &name) const
{
    for (const auto &a : args) {
        if (a.first == name)
            return a.second;
    }
    return QString();
}

CSoapReply CSoapReply::ret(const QString &text, int delayMs)
{
    CSoapReply r;
    r.text = text;
    r.delayMs = delayMs;
    return r;
}

// SOAP 1.1 over HTTP carries a fault with status 500, so the status is set together with the kind.
CSoapReply CSoapReply::fault(const QString &faultString)
{
    CSoapReply r;
    r.kind = Fault;
    r.text = faultString;
    r.status = 500;
    return r;
}

CSoapReply CSoapReply::http(int status)
{
    CSoapReply r;
    r.kind = HttpError;
    r.status = status;
    return r;
}

CSoapReply CSoapReply::raw(const QString &body)
{
    CSoapReply r;
    r.kind = Raw;
    r.text = body;
    return r;
}

CSoapReply CSoapReply::noReturn()
{
    CSoapReply r;
    r.kind = NoReturn;
    return r;
}

// Nothing is written and the socket stays open, so the client runs into its own timeout rather
// than a connection error.
CSoapReply CSoapReply::silence()
{
    CSoapReply r;
    r.kind = Silence;
    return r;
}

CSoapReply CSoapReply::held(const QString &text)
{
    CSoapReply r;
    r.kind = Held;
    r.text = text;
    return r;
}

CFakeSoapService::CFakeSoapService(QObject *parent)
    : QObject(parent)
{
}

CFakeSoapService::~CFakeSoapService()
{
    stop();
}

// Starting again first drops the old connections and held replies, while recorded requests and
// configured replies stay. The system chooses the port, so ask port() after each start.
bool CFakeSoapService::start()
{
    stop();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &CFakeSoapService::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

void CFakeSoapService::stop()
{
    for (QTcpSocket *s : m_inbox.keys()) {
        // The signals are cut before abort, which would otherwise emit disconnected and run the
        // handler that removes the socket from m_inbox and schedules its deletion.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    m_inbox.clear();
    m_held.clear();
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
}

quint16 CFakeSoapService::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void CFakeSoapService::enqueue(const QString &method, const CSoapReply &reply)
{
    m_queued[method].enqueue(reply);
}

void CFakeSoapService::setReply(const QString &method, const CSoapReply &reply)
{
    m_fixed.insert(method, reply);
}

int CFakeSoapService::releaseHeld()
{
    // The list is taken out whole before writing, so a reply that becomes held meanwhile waits for
    // the next call. The returned count includes answers whose client has gone.
    const auto held = std::exchange(m_held, {});
    for (const auto &answer : held) {
        if (!answer.first)
            continue;
        answer.first->write(answer.second);
        answer.first->disconnectFromHost();
    }
    return held.size();
}

int CFakeSoapService::count(const QString &method) const
{
    int n = 0;
    for (const CSoapRequest &r : requests)
        n += r.method == method ? 1 : 0;
    return n;
}

QList<CSoapRequest> CFakeSoapService::requestsOf(const QString &method) const
{
    QList<CSoapRequest> out;
    for (const CSoapRequest &r : requests) {
        if (r.method == method)
            out << r;
    }
    return out;
}

QStringList CFakeSoapService::problems() const
{
    QStringList out;
    for (const CSoapRequest &r : requests) {
        // A request that could not be parsed as far as its method has an empty name, so its line
        // starts with ": ".
        for (const QString &p : r.problems)
            out << r.method + QStringLiteral(": ") + p;
    }
    return out;
}

QByteArray CFakeSoapService::returnEnvelope(const QString &method, const QString &text)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kEnv, QStringLiteral("soap"));
    w.writeNamespace(kXsi, QStringLiteral("xsi"));
    // The xsd prefix occurs only inside the value of the type attribute, where the writer cannot
    // see that it is needed, so it has to be declared by hand. Declarations written before the
    // first element land on the Envelope.
    w.writeNamespace(kXsd, QStringLiteral("xsd"));
    w.writeStartElement(kEnv, QStringLiteral("Envelope"));
    w.writeStartElement(kEnv, QStringLiteral("Body"));
    w.writeNamespace(QStringLiteral("http://127.0.0.1:8080/KV310/"), QStringLiteral("ns"));
    w.writeStartElement(QStringLiteral("http://127.0.0.1:8080/KV310/"), method + QStringLiteral("Response"));
    // Written without a namespace, unlike the response element around it.
    w.writeStartElement(QStringLiteral("return"));
    w.writeAttribute(kXsi, QStringLiteral("type"), QStringLiteral("xsd:string"));
    // Markup characters are escaped here, so a text that is itself XML reaches the client as one
    // string and not as child elements.
    w.writeCharacters(text);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray CFakeSoapService::faultEnvelope(const QString &faultString)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(kEnv, QStringLiteral("soap"));
    w.writeStartElement(kEnv, QStringLiteral("Envelope"));
    w.writeStartElement(kEnv, QStringLiteral("Body"));
    w.writeStartElement(kEnv, QStringLiteral("Fault"));
    // The fault code is a prefixed name in plain text and relies on the soap prefix declared on
    // the Envelope.
    w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soap:Server"));
    w.writeTextElement(QStringLiteral("faultstring"), faultString);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void CFakeSoapService::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        m_inbox.insert(s, QByteArray());
        connect(s, &QTcpSocket::readyRead, this, [this, s]() { onReadyRead(s); });
        // A connection that closes before its request is complete loses its partial bytes here and
        // leaves no record.
        connect(s, &QTcpSocket::disconnected, this, [this, s]() {
            m_inbox.remove(s);
            s->deleteLater();
        });
    }
}

void CFakeSoapService::onReadyRead(QTcpSocket *socket)
{
    if (!m_inbox.contains(socket))
        return;
    QByteArray &in = m_inbox[socket];
    in += socket->readAll();
    // A request may come in several pieces; until the blank line that ends the head has arrived,
    // the bytes just stay in m_inbox.
    const int end = in.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = in.left(end);
    int length = 0;
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes before the number is read. Without this header the length stays 0 and the body
        // is taken as empty.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toInt();
    }
    // The 4 is the blank-line separator: with the head ending at 200 and a length of 500, parsing
    // waits for 704 bytes.
    if (in.size() < end + 4 + length)
        return;
    const QByteArray body = in.mid(end + 4, length);
    // The buffer is emptied before the signal goes out, since in refers into m_inbox and a slot
    // that calls stop() would leave it dangling. Bytes beyond the body are discarded too.
    in.clear();
    const CSoapRequest request = readRequest(head, body);
    requests.append(request);
    emit requestReceived(request.method);
    answer(socket, request);
}

// Checks go on after most problems, so one request can report several. Where the structure is too
// broken to read further it returns early with what was read so far, and the method may then be
// empty.
CSoapRequest CFakeSoapService::readRequest(const QByteArray &head, const QByteArray &body) const
{
    CSoapRequest r;
    r.body = body;
    const QList<QByteArray> lines = head.split('\n');
    // value() gives an empty item where at() would assert, so a malformed request line ends up as
    // problems.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.value(0) != "POST")
        r.problems << QStringLiteral("not a POST");
    r.path = QString::fromLatin1(first.value(1));
    if (r.path != expectedPath)
        r.problems << QStringLiteral("path ") + r.path;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
        if (name == "content-type")
            r.contentType = value;
        else if (name == "soapaction") {
            // An absent header and an empty one both leave soapAction empty, so presence is kept
            // separately.
            r.hasSoapAction = true;
            r.soapAction = value;
        }
    }
    if (r.contentType != QLatin1String("text/xml;charset=utf-8"))
        r.problems << QStringLiteral("content type ") + r.contentType;
    if (!r.hasSoapAction || !(r.soapAction.isEmpty() || r.soapAction == QLatin1String("\"\"")))
        r.problems << QStringLiteral("SOAPAction is missing or not empty");

    QDomDocument doc;
    QString error;
    // Namespace processing is on for this parse, because localName() and namespaceURI() are used
    // in the checks below.
    if (!doc.setContent(body, true, &error)) {
        r.problems << QStringLiteral("not XML: ") + error;
        return r;
    }
    const QHash<QString, QString> ns = prefixes(body);
    const QDomElement env = doc.documentElement();
    if (env.namespaceURI() != kEnv || env.localName() != QLatin1String("Envelope"))
        r.problems << QStringLiteral("no SOAP 1.1 envelope");
    // Stricter than XML, where any prefix bound to the envelope namespace would mean the same.
    if (env.prefix() != QLatin1String("SOAP-ENV"))
        r.problems << QStringLiteral("envelope prefix ") + env.prefix();
    if (env.attributeNS(kEnv, QStringLiteral("encodingStyle")) != kEnc)
        r.problems << QStringLiteral("no SOAP encoding style");

    const QList<QDomElement> parts = childElements(env);
    // The size is tested first, which keeps the at(0) and at(1) that follow in range.
    if (parts.size() != 2 || parts.at(0).localName() != QLatin1String("Header")
        || parts.at(1).localName() != QLatin1String("Body") || parts.at(0).namespaceURI() != kEnv
        || parts.at(1).namespaceURI() != kEnv) {
        r.problems << QStringLiteral("envelope is not Header, Body");
        return r;
    }
    const QList<QDomElement> headerItems = childElements(parts.at(0));
    if (headerItems.size() != 1 || headerItems.at(0).localName() != QLatin1String("TAuthHeader")
        || !headerItems.at(0).namespaceURI().isEmpty()) {
        r.problems << QStringLiteral("header is not one TAuthHeader in no namespace");
    } else {
        const QList<QDomElement> auth = childElements(headerItems.at(0));
        if (auth.size() != 2 || auth.at(0).localName() != QLatin1String("UserName")
            || auth.at(1).localName() != QLatin1String("Password")) {
            r.problems << QStringLiteral("TAuthHeader is not UserName, Password");
        } else {
            r.authUser = auth.at(0).text();
            r.authPwd = auth.at(1).text();
            checkString(auth.at(0), QStringLiteral("UserName"), ns, r.problems);
            checkString(auth.at(1), QStringLiteral("Password"), ns, r.problems);
            if (!auth.at(0).namespaceURI().isEmpty() || !auth.at(1).namespaceURI().isEmpty())
                r.problems << QStringLiteral("TAuthHeader members in a namespace");
        }
        // When the two members could not be read, both fields are still empty and are compared as
        // such.
        if (r.authUser != expectedUser || r.authPwd != expectedPwd)
            r.problems << QStringLiteral("wrong account in TAuthHeader");
    }
    const QList<QDomElement> methods = childElements(parts.at(1));
    if (methods.size() != 1) {
        r.problems << QStringLiteral("body does not hold one method element");
        return r;
    }
    const QDomElement m = methods.at(0);
    r.method = m.localName();
    r.nameSpace = m.namespaceURI();
    if (r.nameSpace != expectedNameSpace)
        r.problems << QStringLiteral("method namespace ") + r.nameSpace;
    QString previous;
    for (const QDomElement &a : childElements(m)) {
        const QString name = a.localName();
        if (!a.namespaceURI().isEmpty())
            r.problems << QStringLiteral("argument ") + name + QStringLiteral(" in a namespace");
        if (!childElements(a).isEmpty())
            r.problems << QStringLiteral("argument ") + name + QStringLiteral(" is not simple");
        checkString(a, QStringLiteral("argument ") + name, ns, r.problems);
        // Names must rise strictly, so "b" before "a" is reported and so is "a" twice. The
        // comparison is by character code, which puts "Zeta" before "alpha". previous is null only
        // ahead of the first argument.
        if (!previous.isNull() && !(previous < name))
            r.problems << QStringLiteral("argument ") + name + QStringLiteral(" out of order");
        previous = name;
        r.args.append(qMakePair(name, a.text()));
    }
    return r;
}

// Looks for a reply in a fixed order: the next queued one, then the handler if it returns true,
// then the fixed one, and last a return with empty text.
void CFakeSoapService::answer(QTcpSocket *socket, const CSoapRequest &request)
{
    CSoapReply reply;
    auto queued = m_queued.find(request.method);
    // Each queued reply serves one request; once the queue is empty, later requests fall through
    // to the handler or the fixed reply.
    if (queued != m_queued.end() && !queued->isEmpty())
        reply = queued->dequeue();
    else if (!(handler && handler(request, reply)))
        reply = m_fixed.value(request.method, CSoapReply::ret(QString()));
    if (reply.kind == CSoapReply::Silence)
        return;
    QByteArray bytes;
    switch (reply.kind) {
    case CSoapReply::Held:
        // The full answer is built now, so releaseHeld only has to write it. The guarded pointer
        // turns null if the socket is deleted meanwhile. Delays do not apply to held replies.
        m_held.append(qMakePair(QPointer<QTcpSocket>(socket),
                                httpAnswer(200, returnEnvelope(request.method, reply.text), "text/xml; charset=utf-8")));
        return;
    case CSoapReply::Return:
        bytes = httpAnswer(200, returnEnvelope(request.method, reply.text), "text/xml; charset=utf-8");
        break;
    case CSoapReply::Fault:
        bytes = httpAnswer(reply.status, faultEnvelope(reply.text), "text/xml; charset=utf-8");
        break;
    case CSoapReply::HttpError:
        bytes = httpAnswer(reply.status, reply.text.toUtf8(), "text/plain");
        break;
    case CSoapReply::Raw:
        bytes = httpAnswer(200, reply.text.toUtf8(), "text/xml; charset=utf-8");
        break;
    case CSoapReply::NoReturn: {
        QByteArray env = returnEnvelope(request.method, QString());
        const int from = env.indexOf("<return");
        const int to = env.indexOf("</return>");
        // "</return>" is nine characters, so the cut runs from the opening tag through the end of
        // the closing one and leaves the response element without a return.
        if (from >= 0 && to > from)
            env.remove(from, to + 9 - from);
        bytes = httpAnswer(200, env, "text/xml; charset=utf-8");
        break;
    }
    case CSoapReply::Silence:
        return;
    }
    // The client may hang up and its socket be deleted during the delay, so the lambda keeps a
    // guarded pointer and its own copy of the bytes.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, bytes]() {
        if (!target)
            return;
        target->write(bytes);
        target->disconnectFromHost();
    };
    // The reply's delay and the service-wide one add up: 100 and 50 give 150 ms. At zero the
    // answer is written at once, without a turn of the event loop.
    const int delay = reply.delayMs + delayMs;
    if (delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
}
