#ifndef SOAPWIRE_H
#define SOAPWIRE_H

// The SOAP 1.1 messages of the management service as bytes: the request envelope the client posts
// and the reader of the service's answer. Pure functions over Qt Core, shared by the client, the
// fake service of the tests and the fuzz target.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace SoapNs {
extern const char Envelope[];   // http://schemas.xmlsoap.org/soap/envelope/
extern const char Encoding[];   // http://schemas.xmlsoap.org/soap/encoding/
extern const char Xsi[];        // 1999 XML Schema instance
extern const char Xsd[];        // 1999 XML Schema
}

// The request for one operation: the SOAP-ENV envelope with the encoding style declared, the
// header TAuthHeader{UserName, Password}, and the method element in the namespace nameSpace
// (none when empty) holding one xsd:string element per argument, in the map's (ascending) order.
// Characters that XML 1.0 cannot carry are left out of the texts.
QByteArray buildSoapRequest(const QString &method, const QString &nameSpace, const QString &user,
                            const QString &password, const QMap<QString, QString> &args);

struct SoapAnswer
{
    enum Kind {
        Return,   // text holds the return value's text
        Fault,    // text holds the fault string
        Invalid   // not a SOAP answer, or one without a return value
    };
    Kind kind = Invalid;
    QString text;
};

// Reads an answer: a Fault in the body, or the first child of the body's first element (the
// operation's response) as the return value, taking all the text below it. The Envelope and its
// Body are those of SOAP 1.1 (SoapNs::Envelope); an envelope of another namespace is Invalid. A document type
// declaration, elements nested deeper than any answer of the service (a few hundred levels), a
// body that is not well-formed or longer than maxBytes gives Invalid.
SoapAnswer readSoapAnswer(const QByteArray &body, int maxBytes = 64 * 1024 * 1024);

#endif // SOAPWIRE_H
