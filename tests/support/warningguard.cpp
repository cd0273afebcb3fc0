// Fails the running test on a warning or critical message of the program's own that the test did
// not announce with QTest::ignoreMessage. Checks that only log ("asked off the window's thread",
// "cannot be held") would otherwise pass every suite unseen.
//
// Linked into every suite (karvello_test). It is a Qt Test logger: Qt Test hands its loggers only
// the messages that no QTest::ignoreMessage took, so an announced message never reaches it, and an
// announced one that never came still fails the test as Qt Test always does.
//
// The program's own messages are told from Qt's and the libraries' by their source place: the
// program's libraries are compiled with QT_MESSAGELOGCONTEXT (karvello_library), so their messages
// carry their file, while Debian's Qt (a release build) passes none. A place under tests/ or bench/
// is a test's own commentary and is left alone; so is anything outside the source tree (Qt's
// inline headers) or in the build folder. A rule by place needs no list of messages and no
// category on every line, and a new line of the program counts from the start. The program's lines
// use the default category; one that passes on a library's own log (libvlc's errors) is written
// under the library's name as its category, and is the library's message, not the program's.

#include <QtTest/QtTest>
#include <QtTest/private/qabstracttestlogger_p.h>
#include <QtTest/private/qtestlog_p.h>

#include <QDir>

#include "warningguard.h"

namespace {

class WarningGuardLogger : public QAbstractTestLogger
{
public:
    // Writes nothing itself: the usual logger reports the message and the failure.
    WarningGuardLogger() : QAbstractTestLogger("/dev/null") {}

    void enterTestFunction(const char *) override {}
    void leaveTestFunction() override {}
    void addIncident(IncidentTypes, const char *, const char *, int) override {}
    void addBenchmarkResult(const QBenchmarkResult &) override {}
    void addMessage(MessageTypes, const QString &, const char *, int) override {}

    void addMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) override
    {
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return;
        if (!isProgramsOwnMessage(context))
            return;
        const QByteArray what = (type == QtCriticalMsg ? QByteArrayLiteral("A critical message")
                                                       : QByteArrayLiteral("A warning"))
                                + QByteArrayLiteral(" of the program's own that the test did not announce "
                                                    "(QTest::ignoreMessage): ")
                                + message.toUtf8();
        // Qt Test's own messages come from any thread the same way; the failure goes to the test
        // function that is running.
        QTest::qFail(what.constData(), context.file, context.line);
    }
};

// Made before main(): Qt Test's logger list is Qt's own static, ready before the program's, and
// the usual logger is still added when the command line names none.
const bool gGuardAdded = [] {
    QTestLog::addLogger(new WarningGuardLogger);
    return true;
}();

} // namespace

bool isProgramsOwnMessage(const QMessageLogContext &context)
{
    // The program's own lines use the default category; a line that passes on a library's own log
    // names the library as its category.
    const bool defaultCategory = !context.category || qstrcmp(context.category, "default") == 0;
    return defaultCategory && isProgramsOwnPlace(context.file);
}

bool isProgramsOwnPlace(const char *file)
{
    if (!file || !*file)
        return false;
    QString path = QString::fromUtf8(file);
    // A relative place is relative to where the compiler ran: Ninja runs it in the build folder
    // (a compiler cache given a base folder makes the places relative).
    if (QDir::isRelativePath(path))
        path = QDir(QStringLiteral(KARVELLO_BINARY_DIR)).absoluteFilePath(path);
    path = QDir::cleanPath(path);
    const QString binary = QDir::cleanPath(QStringLiteral(KARVELLO_BINARY_DIR)) + QLatin1Char('/');
    const QString source = QDir::cleanPath(QStringLiteral(KARVELLO_SOURCE_DIR)) + QLatin1Char('/');
    if (path.startsWith(binary) || !path.startsWith(source))
        return false;
    const QString inTree = path.mid(source.size());
    return !inTree.startsWith(QLatin1String("tests/")) && !inTree.startsWith(QLatin1String("bench/"));
}
