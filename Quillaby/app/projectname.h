#ifndef PROJECTNAME_H
#define PROJECTNAME_H

#include <QString>

class QIODevice;

// The project's name as its file keeps it (the screen node's "Name" key), read from the head of
// the file only: the lists of Open and Recent name many projects without building any of them.
// Empty when the file is not a project file, holds a document type declaration, or does not name
// the project among the screen node's first keys. Reads at most a bounded number of elements and
// characters, whatever the file holds.
QString readProjectName(QIODevice *device);
QString readProjectName(const QString &path);

#endif // PROJECTNAME_H
