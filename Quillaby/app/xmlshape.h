#ifndef XMLSHAPE_H
#define XMLSHAPE_H

#include <QXmlStreamReader>

// Whether the text behind reader may be handed to a DOM or a recursive reader: well-formed, no
// document type declaration (whose entities could expand a small text into gigabytes) and nested
// no deeper than maxDepth. The stream reader walks the text without recursion, whatever the
// nesting; the caller sets it up (namespace processing) and it is read to its end.
inline bool xmlShapeAcceptable(QXmlStreamReader &reader, int maxDepth)
{
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

#endif // XMLSHAPE_H
