// The warning guard every suite carries: a warning or critical message of the program's own that a
// test did not announce fails that test; announced ones, Qt's own, the tests' own and debug lines
// do not. Run on a small suite of its own (warningguardchild_main.cpp), one function at a time.

#include <QtTest>

#include "warningguard.h"

class tst_WarningGuard : public QObject
{
    Q_OBJECT
private slots:
    void functionOutcome_data();
    void functionOutcome();
    void eachFunctionFailsOnItsOwn();
    void programsOwnPlace_data();
    void programsOwnPlace();

private:
    // Runs the child suite with these arguments: its exit status and its output.
    static int runChild(const QStringList &arguments, QString &output);
};

int tst_WarningGuard::runChild(const QStringList &arguments, QString &output)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(KARVELLO_BINARY_DIR "/tests/app/karv_warningguardchild"), arguments);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    output = QString::fromUtf8(child.readAll());
    return child.exitCode();
}

void tst_WarningGuard::functionOutcome_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("failure"); // the failure's text, when it fails
    const QString warning = QStringLiteral("A warning of the program's own that the test did not announce "
                                           "(QTest::ignoreMessage): probe() asked off the window's thread");
    QTest::newRow("own warning, unannounced") << "ownWarningUnannounced" << true << warning;
    QTest::newRow("own warning, announced") << "ownWarningAnnounced" << false << QString();
    QTest::newRow("own warning, announced by a pattern") << "ownWarningAnnouncedByPattern" << false << QString();
    QTest::newRow("announced, never raised") << "announcedButNotRaised" << true
                                             << "Not all expected messages were received";
    QTest::newRow("own critical, unannounced")
        << "ownCriticalUnannounced" << true
        << "A critical message of the program's own that the test did not announce (QTest::ignoreMessage): probe critical";
    QTest::newRow("own debug and info lines") << "ownDebugAndInfo" << false << QString();
    QTest::newRow("a library's log passed on") << "librarysLogPassedOn" << false << QString();
    QTest::newRow("Qt's own warning") << "qtWarning" << false << QString();
    QTest::newRow("the test's own warning") << "testsOwnWarning" << false << QString();
}

void tst_WarningGuard::functionOutcome()
{
    QFETCH(QString, function);
    QFETCH(bool, fails);
    QFETCH(QString, failure);
    QString output;
    const int status = runChild({function}, output);
    // Qt Test's exit status is the number of failed functions.
    QVERIFY2(status == (fails ? 1 : 0), qPrintable(output));
    QCOMPARE(output.contains(QStringLiteral("FAIL!  : WarningGuardChild::") + function + "()"), fails);
    if (fails) {
        QVERIFY2(output.contains(failure), qPrintable(output));
    } else {
        QVERIFY2(output.contains(QStringLiteral("PASS   : WarningGuardChild::") + function + "()"), qPrintable(output));
    }
}

// Two functions in one run, each raising an unannounced warning, and one clean between them: the
// failures land on the functions that raised them, the clean one passes.
void tst_WarningGuard::eachFunctionFailsOnItsOwn()
{
    QString output;
    const int status = runChild({"ownWarningUnannounced", "qtWarning", "twoFunctionsEachFail"}, output);
    QVERIFY2(status == 2, qPrintable(output));
    QVERIFY2(output.contains("FAIL!  : WarningGuardChild::ownWarningUnannounced()"), qPrintable(output));
    QVERIFY2(output.contains("PASS   : WarningGuardChild::qtWarning()"), qPrintable(output));
    QVERIFY2(output.contains("FAIL!  : WarningGuardChild::twoFunctionsEachFail()"), qPrintable(output));
    // The failure names where the program raised it.
    QVERIFY2(output.contains(QRegularExpression("Loc: \\[[^\\]]*Quillaby/app/appthreads\\.cpp\\(\\d+\\)\\]")),
             qPrintable(output));
}

void tst_WarningGuard::programsOwnPlace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("own");
    const QByteArray source = KARVELLO_SOURCE_DIR;
    const QByteArray binary = KARVELLO_BINARY_DIR;
    // What the compiler gives relative to the build folder reaches the same files.
    const QByteArray up = QDir(QString::fromUtf8(binary)).relativeFilePath(QString::fromUtf8(source)).toUtf8();
    QTest::newRow("the program's file") << source + "/Quillaby/app/appthreads.cpp" << true;
    QTest::newRow("a library of its own") << source + "/Global/net/ctransdevice.cpp" << true;
    QTest::newRow("the program's header") << source + "/Quillaby/app/appthreads.h" << true;
    QTest::newRow("relative to the build folder") << up + "/Quillaby/app/appthreads.cpp" << true;
    QTest::newRow("with dots inside") << source + "/Quillaby/app/../ledclass/cledtable.cpp" << true;
    QTest::newRow("a suite") << source + "/tests/app/tst_settings.cpp" << false;
    QTest::newRow("a test peer") << source + "/tests/support/cfakecontroller.cpp" << false;
    QTest::newRow("a suite, relative") << up + "/tests/app/tst_settings.cpp" << false;
    QTest::newRow("a benchmark") << source + "/bench/manysigns/main.cpp" << false;
    QTest::newRow("made in the build folder") << binary + "/Quillaby/app/karv_app_autogen/mocs_compilation.cpp"
                                              << false;
    QTest::newRow("Qt's header") << QByteArray("/usr/include/x86_64-linux-gnu/qt5/QtCore/qvector.h") << false;
    QTest::newRow("a folder beside the tree, named alike") << source + "-other/Quillaby/app/appthreads.cpp" << false;
    QTest::newRow("no place (Qt's release build)") << QByteArray() << false;
}

void tst_WarningGuard::programsOwnPlace()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, own);
    QCOMPARE(isProgramsOwnPlace(file.isNull() ? nullptr : file.constData()), own);
}

QTEST_GUILESS_MAIN(tst_WarningGuard)
#include "tst_warningguard.moc"
