#include "soapwire.h"
#include "xmlshape.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SoapNs {
const char Envelope[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char Encoding[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char Xsi[] = "http://www.w3.org/1999/XMLSchema-instance";
const char Xsd[] = "http://www.w3.org/1999/XMLSchema";
}

namespace {

bool xmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The writer would put such characters out as they are and make the document unreadable.
QString xmlText(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const QVector<uint> ucs4 = s.toUcs4();
    for (uint c : ucs4) {
        if (!xmlChar(c))
            continue;
        if (c > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(ushort(c)));
        }
    }
    return out;
}

void writeString(QXmlStreamWriter &w, const QString &name, const QString &value)
{
    w.writeStartElement(name);
    w.writeAttribute(QLatin1String(SoapNs::Xsi), QStringLiteral("type"), QStringLiteral("xsd:string"));
    w.writeCharacters(xmlText(value));
    w.writeEndElement();
}

// Moves to the next start element inside the current one; false at its end.
bool nextChild(QXmlStreamReader &r)
{
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::StartElement)
            return true;
        if (t == QXmlStreamReader::EndElement || t == QXmlStreamReader::DTD)
            return false;
    }
    return false;
}

// An answer of the service nests a handful of elements; one nested deeper than this is refused
// before it is read.
constexpr int MaxAnswerDepth = 256;

// Whether the answer may be read at all: no document type declaration and no element deeper
// than MaxAnswerDepth.
bool acceptableShape(const QByteArray &body)
{
    QXmlStreamReader r(body);
    return xmlShapeAcceptable(r, MaxAnswerDepth);
}

// All the text below the current start element, up to its end element, which is left current.
// (The reader's own readElementText descends once per nested element.)
QString elementText(QXmlStreamReader &r)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += r.text();
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

QByteArray buildSoapRequest(const QString &method, const QString &nameSpace, const QString &user,
                            const QString &password, const QMap<QString, QString> &args)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QLatin1String(SoapNs::Envelope), QStringLiteral("SOAP-ENV"));
    w.writeNamespace(QLatin1String(SoapNs::Xsi), QStringLiteral("xsi"));
    w.writeNamespace(QLatin1String(SoapNs::Xsd), QStringLiteral("xsd"));
    w.writeStartElement(QLatin1String(SoapNs::Envelope), QStringLiteral("Envelope"));
    w.writeAttribute(QLatin1String(SoapNs::Envelope), QStringLiteral("encodingStyle"),
                     QLatin1String(SoapNs::Encoding));

    w.writeStartElement(QLatin1String(SoapNs::Envelope), QStringLiteral("Header"));
    w.writeStartElement(QStringLiteral("TAuthHeader"));
    writeString(w, QStringLiteral("UserName"), user);
    writeString(w, QStringLiteral("Password"), password);
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QLatin1String(SoapNs::Envelope), QStringLiteral("Body"));
    if (nameSpace.isEmpty()) {
        w.writeStartElement(method);
    } else {
        w.writeNamespace(xmlText(nameSpace), QStringLiteral("m"));
        w.writeStartElement(xmlText(nameSpace), method);
    }
    for (auto it = args.constBegin(); it != args.constEnd(); ++it)
        writeString(w, it.key(), it.value());
    w.writeEndElement();
    w.writeEndElement();

    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

SoapAnswer readSoapAnswer(const QByteArray &body, int maxBytes)
{
    SoapAnswer answer;
    if (body.size() > maxBytes || !acceptableShape(body))
        return answer;
    QXmlStreamReader r(body);
    const QString env = QLatin1String(SoapNs::Envelope);
    // The envelope, of SOAP 1.1: one of another SOAP (or of none) is not read as this one, whose
    // fault would otherwise pass for an answer.
    if (!nextChild(r) || r.name() != QLatin1String("Envelope") || r.namespaceUri() != env)
        return answer;
    // Its body (a header before it is passed over).
    bool inBody = false;
    while (nextChild(r)) {
        if (r.name() == QLatin1String("Body") && r.namespaceUri() == env) {
            inBody = true;
            break;
        }
        r.skipCurrentElement();
    }
    if (!inBody || !nextChild(r))
        return answer;
    if (r.name() == QLatin1String("Fault") && (r.namespaceUri().isEmpty() || r.namespaceUri() == env)) {
        QString fault;
        while (nextChild(r)) {
            if (r.name() == QLatin1String("faultstring"))
                fault = elementText(r);
            else
                r.skipCurrentElement();
            if (r.hasError())
                return answer;
        }
        if (r.hasError())
            return answer;
        answer.kind = SoapAnswer::Fault;
        answer.text = fault;
        return answer;
    }
    // The operation's response: its first child is the return value.
    if (!nextChild(r))
        return answer;
    const QString text = elementText(r);
    if (r.hasError())
        return answer;
    // The rest must be well-formed too: a cut-short answer is no answer.
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::DTD)
            return answer;
    }
    if (r.hasError())
        return answer;
    answer.kind = SoapAnswer::Return;
    answer.text = text;
    return answer;
}
