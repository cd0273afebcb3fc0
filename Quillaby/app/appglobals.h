#ifndef APPGLOBALS_H
#define APPGLOBALS_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

class CFreeNode;
class CLedScreen;

// The open projects, one screen each, in the order of the program tree's top-level rows. The list
// does not own the screens (they are widgets of the main window). Exists before main; freeGlobals
// releases the list object.
extern QList<CLedScreen *> *gScreenList;

// The language document (root element "Language") and the text map of its "Global" texts; both live
// from initGlobals to freeGlobals.
extern CFreeNode *gLanguageDoc;
extern QMap<QString, QString> *gTextMap;

// Path of the log file: "log/<start time yyyy-MM-dd hh-mm-ss>.txt".
extern QString gLogPath;

QString makeLogPath(const QDateTime &start);

// Creates "down", "work", "set", "upgrade" and "log" in the working folder when missing (one level;
// failures are ignored: later file work in them fails on its own).
void createDirs();

// createDirs, a language document holding only an empty root "Language", and an empty text map.
bool initGlobals();

// Releases the screen list (not the screens), the text map and the language document.
void freeGlobals();

// A message handler that appends each line to gLogPath:
// "<Type>:  <message>(<file>:<line>, <function>)(<yyyy-MM-dd hh:mm:ss ddd>)" and CR LF.
void messageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg);
QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &msg,
                      const QDateTime &now);

#endif // APPGLOBALS_H
