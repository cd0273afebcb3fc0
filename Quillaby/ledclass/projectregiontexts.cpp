// A project file read with its regions one at a time (see the header).
#include "projectregiontexts.h"

#include "cfreenode.h"

#include <QDebug>
#include <QXmlStreamReader>

namespace {

thread_local ProjectRegionTexts *tCurrent = nullptr;

// The tag of a region's element, and of the program's around it.
const QLatin1String NodeTag("Node");

} // namespace

ProjectRegionTexts::~ProjectRegionTexts()
{
    if (m_current)
        tCurrent = nullptr;
    delete m_skeleton;
}

bool ProjectRegionTexts::load(const QString &path)
{
    // Within the limits of the whole reader, which refuses what this refuses.
    QByteArray bytes;
    if (!CFreeNode::readFileBytes(path, &bytes))
        return false;
    // As the program writes its files: UTF-8 without a declaration or a byte-order mark. Any
    // other encoding is left to the whole reader, whose decoding the parts must not differ from.
    const QByteArray start = bytes.left(64).trimmed();
    if (start.startsWith("<?") || start.startsWith("\xEF\xBB\xBF") || start.startsWith("\xFF\xFE")
        || start.startsWith("\xFE\xFF"))
        return false;
    m_text = QString::fromUtf8(bytes);
    if (m_text.toUtf8() != bytes)
        return false;
    bytes.clear();
    bytes.squeeze();

    // The spans of the regions' elements in the text, and the text with each of them cut down to
    // its start tag, closed at once.
    QXmlStreamReader reader(m_text);
    reader.setNamespaceProcessing(false);
    QString skeleton;
    skeleton.reserve(m_text.size() / 4);
    QVector<QString> tags;
    int copied = 0;
    qint64 before = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            tags.append(reader.qualifiedName().toString());
            if (tags.size() == 3 && tags.at(1) == NodeTag && tags.at(2) == NodeTag) {
                // The reader has taken the tag's "<" with the token before it, or not.
                const int from = before > 0 && m_text.at(int(before)) != QLatin1Char('<') ? int(before) - 1 : int(before);
                const int tagEnd = int(reader.characterOffset());
                if (tagEnd <= from || m_text.at(from) != QLatin1Char('<') || m_text.at(tagEnd - 1) != QLatin1Char('>'))
                    return false;
                const bool empty = m_text.at(tagEnd - 2) == QLatin1Char('/');
                // Its end: the element read through, whatever lies in it.
                reader.readElementText(QXmlStreamReader::SkipChildElements);
                if (reader.hasError())
                    return false;
                const int to = int(reader.characterOffset());
                tags.removeLast();
                skeleton += QStringRef(&m_text, copied, tagEnd - copied);
                if (!empty)
                    skeleton += QStringLiteral("</Node>");
                copied = to;
                m_spans.append(qMakePair(from, to - from));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            tags.removeLast();
        }
        before = reader.characterOffset();
    }
    if (reader.hasError())
        return false;
    skeleton += QStringRef(&m_text, copied, m_text.size() - copied);
    auto *document = new CFreeNode(QStringLiteral("Node"));
    if (!document->setContent(skeleton)) {
        delete document;
        return false;
    }
    delete m_skeleton;
    m_skeleton = document;
    return true;
}

CFreeNode *ProjectRegionTexts::takeSkeleton()
{
    CFreeNode *skeleton = m_skeleton;
    m_skeleton = nullptr;
    return skeleton;
}

void ProjectRegionTexts::makeCurrent()
{
    tCurrent = this;
    m_current = true;
}

CFreeNode *ProjectRegionTexts::nextRegion(CFreeNode *hollow)
{
    ProjectRegionTexts *texts = tCurrent;
    if (!texts || !hollow || texts->m_next >= texts->m_spans.size())
        return nullptr;
    const QPair<int, int> span = texts->m_spans.at(texts->m_next++);
    auto *region = new CFreeNode(QStringLiteral("Node"));
    // The element read as it stands in the file, its start tag the one left in the skeleton.
    if (!region->setContent(texts->m_text.mid(span.first, span.second)) || region->tagName() != hollow->tagName()
        || region->attributeCount() != hollow->attributeCount()
        || region->attribute(QStringLiteral("Type")) != hollow->attribute(QStringLiteral("Type"))) {
        qDebug() << "ProjectRegionTexts: a region read apart is not the one in its place";
        delete region;
        return nullptr;
    }
    return region;
}
