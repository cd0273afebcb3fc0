#include "projectname.h"
#include "filehelpers.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// The name is the screen node's first key; a few more elements are allowed for files whose keys
// come in another order, and a name longer than a line is no name an operator typed.
constexpr int MaxElements = 64;
constexpr int MaxNameLength = 1024;

} // namespace

QString readProjectName(QIODevice *device)
{
    if (!device)
        return QString();
    QXmlStreamReader reader(device);
    int depth = 0;
    int elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return QString();
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (++elements > MaxElements)
                return QString();
            if (depth == 1) {
                if (reader.name() != QLatin1String("Node") || reader.attributes().value(QLatin1String("Level")) != QLatin1String("0"))
                    return QString();
                break;
            }
            if (depth != 2 || reader.name() != QLatin1String("Attribute")
                || reader.attributes().value(QLatin1String("Name")) != QLatin1String("Name"))
                break;
            // The text of the key, and nothing nested in it.
            QString name;
            while (!reader.atEnd()) {
                const QXmlStreamReader::TokenType token = reader.readNext();
                if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
                    name += reader.text();
                    if (name.size() > MaxNameLength)
                        return QString();
                } else if (token == QXmlStreamReader::EndElement) {
                    return name.trimmed();
                } else if (token != QXmlStreamReader::Comment && token != QXmlStreamReader::ProcessingInstruction) {
                    return QString();
                }
            }
            return QString();
        }
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth <= 0)
                return QString();
            break;
        default:
            break;
        }
    }
    return QString();
}

QString readProjectName(const QString &path)
{
    QFile file(path);
    if (!openRegularFile(file))
        return QString();
    return readProjectName(&file);
}
