#ifndef BOUNDEDTEXTDOCUMENT_H
#define BOUNDEDTEXTDOCUMENT_H

#include <QTextDocument>

// A rich-text document whose pictures (<img> of a file, a resource or a data: URL) go through the
// bounded picture reader: sized from their header, refused above the bound (the picture shows as
// missing and its file is named in the refusal list), decoded once at most the largest screen.
// Qt's own loader would decode any declared size whole.
class CBoundedTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit CBoundedTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

#endif // BOUNDEDTEXTDOCUMENT_H
