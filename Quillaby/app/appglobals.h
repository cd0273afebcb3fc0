#ifndef APPGLOBALS_H
#define APPGLOBALS_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

class CFreeNode;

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

// createDirs (unless makeFolders is false: start-up makes them once the working folder is
// entered), a language document holding only an empty root "Language", and an empty text map.
bool initGlobals(bool makeFolders = true);

// Releases the text map and the language document. (The open-project list belongs to the content
// model; start-up's shutdown releases it through its part.)
void freeGlobals();

// A message handler that appends each line to gLogPath:
// "<Type>:  <message>(<file>:<line>, <function>)(<yyyy-MM-dd hh:mm:ss ddd>)" and CR LF.
void messageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg);
QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &msg,
                      const QDateTime &now);

#endif // APPGLOBALS_H
