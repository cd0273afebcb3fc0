// A suite the warning guard watches, run by tst_warningguard one function at a time: each function
// raises one kind of message, and the guard is to fail it or let it pass.

#include <QtTest>

#include <thread>

#include "appthreads.h"

namespace {

// A message raised at a place of the program's own, for the kinds the program does not raise by
// itself in a test (no line of it is critical).
void raiseAtProgramPlace(QtMsgType type, const char *text)
{
    const QMessageLogger logger(KARVELLO_SOURCE_DIR "/Quillaby/app/appthreads.cpp", 1, "probe");
    switch (type) {
    case QtCriticalMsg:
        logger.critical("%s", text);
        break;
    case QtInfoMsg:
        logger.info("%s", text);
        break;
    default:
        logger.debug("%s", text);
        break;
    }
}

void askOffTheWindowThread()
{
    std::thread worker([] { onWindowThread("probe()"); });
    worker.join();
}

} // namespace

class WarningGuardChild : public QObject
{
    Q_OBJECT
private slots:
    // The program's own check, asked from a worker: its warning alone.
    void ownWarningUnannounced() { askOffTheWindowThread(); }
    void ownWarningAnnounced()
    {
        QTest::ignoreMessage(QtWarningMsg, "probe() asked off the window's thread");
        askOffTheWindowThread();
    }
    void ownWarningAnnouncedByPattern()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^probe\\(\\) asked off"));
        askOffTheWindowThread();
    }
    // Announced twice, raised once: Qt Test's own rule fails it.
    void announcedButNotRaised()
    {
        QTest::ignoreMessage(QtWarningMsg, "probe() asked off the window's thread");
        QTest::ignoreMessage(QtWarningMsg, "probe() asked off the window's thread");
        askOffTheWindowThread();
    }
    void ownCriticalUnannounced() { raiseAtProgramPlace(QtCriticalMsg, "probe critical"); }
    void ownDebugAndInfo()
    {
        raiseAtProgramPlace(QtDebugMsg, "probe debug");
        raiseAtProgramPlace(QtInfoMsg, "probe info");
    }
    // A library's log passed on at a place of the program, under the library's name.
    void librarysLogPassedOn()
    {
        const QMessageLogger logger(KARVELLO_SOURCE_DIR "/Global/cvlc_sdlplayer/cvlc_sdlplayer.cpp", 1, "probe",
                                    "libvlc");
        logger.warning("alsa: no such card");
    }
    // Qt's own warning: no source place.
    void qtWarning()
    {
        QObject a;
        QObject::connect(&a, SIGNAL(noSuchSignal()), &a, SLOT(deleteLater()));
    }
    // The test's own commentary.
    void testsOwnWarning() { qWarning("a test's own note"); }
    // A second unannounced one after a first: each fails the function it came in.
    void twoFunctionsEachFail() { askOffTheWindowThread(); }
};

QTEST_GUILESS_MAIN(WarningGuardChild)
#include "warningguardchild_main.moc"
