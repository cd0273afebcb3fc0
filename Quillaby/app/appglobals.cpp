/*
 * Sets up and releases the language document and text map shared by the program, and appends Qt
 * messages to a text log. A repeated initGlobals replaces both objects, so pointers into the old
 * ones must not be kept across it. The log file is opened anew for each message, at whatever
 * gLogPath holds then.
 */
#include "appglobals.h"

#include "cfreenode.h"

#include <QDir>
#include <QFile>

CFreeNode *gLanguageDoc = nullptr;
QMap<QString, QString> *gTextMap = nullptr;
QString gLogPath;

QString makeLogPath(const QDateTime &start)
{
    // A start at 14:07:09 ends the name in "14-07-09.txt"; Windows file names cannot hold colons.
    return QStringLiteral("log/%1.txt").arg(start.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
}

void createDirs()
{
    static const char *const folders[] = {"down", "work", "set", "upgrade", "log"};
    QDir here(QStringLiteral("."));
    for (const char *folder : folders) {
        const QString name = QString::fromLatin1(folder);
        if (!here.exists(name))
            here.mkdir(name);
    }
}

bool initGlobals(bool makeFolders)
{
    if (makeFolders)
        createDirs();
    delete gLanguageDoc;
    gLanguageDoc = new CFreeNode(QStringLiteral("Language"));
    delete gTextMap;
    gTextMap = new QMap<QString, QString>();
    return true;
}

void freeGlobals()
{
    if (gTextMap) {
        gTextMap->clear();
        delete gTextMap;
        gTextMap = nullptr;
    }
    delete gLanguageDoc;
    gLanguageDoc = nullptr;
}

QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &msg,
                      const QDateTime &now)
{
    QString prefix;
    switch (type) {
    case QtDebugMsg:
        prefix = QStringLiteral("Debug: ");
        break;
    case QtWarningMsg:
        prefix = QStringLiteral("Warning: ");
        break;
    case QtCriticalMsg:
        prefix = QStringLiteral("Critical: ");
        break;
    case QtFatalMsg:
        prefix = QStringLiteral("Fatal: ");
        break;
    default:
        // Other types, such as QtInfoMsg, get no prefix, so their line begins with the space of
        // the pattern below.
        break;
    }
    // The four-argument arg() fills every marker in one pass, so a "%2" inside the message stays
    // as it is.
    return prefix
           + QStringLiteral(" %1(%2:%3, %4)")
                 .arg(msg, QString::fromUtf8(context.file), QString::number(context.line),
                      QString::fromUtf8(context.function))
           + QLatin1Char('(') + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd")) + QLatin1Char(')');
}

void messageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    QFile file(gLogPath);
    // Append mode creates the file but not its folder; when opening fails, the message is dropped.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(formatLogLine(type, context, msg, QDateTime::currentDateTime()).toUtf8());
    file.write("\r\n");
}
