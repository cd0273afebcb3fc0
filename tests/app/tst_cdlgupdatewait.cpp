#include <QtTest>

#include "cdlgupdatewait.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "waittimes.h"

#include <QLabel>
#include <QMovie>

// The wait box: size and text line, its count-down and its two ways of giving up.
class tst_CDlgUpdateWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sizeAndText();
    void countDownRunsOut();
    void finishStopsTheCountDown();
    void finishFailed();
    void shippedAnimation();

private:
    QStringList m_boxes;
};

void tst_CDlgUpdateWait::initTestCase()
{
    gSetting.Prompt = QStringLiteral("Prompt");
    // Ticks of 100 ms: the count-downs below last a few tenths of a second.
    gWaitTimes.tickMs = 100;
    gPromptInformation = [this](QWidget *, const QString &title, const QString &text) {
        m_boxes << title + QLatin1Char('|') + text;
    };
}

void tst_CDlgUpdateWait::init()
{
    m_boxes.clear();
}

void tst_CDlgUpdateWait::sizeAndText()
{
    QWidget parent;
    parent.resize(800, 600);
    CDlgUpdateWait bare(&parent, QString(), 400, 20);
    QCOMPARE(bare.size(), QSize(400, 20));
    QCOMPARE(bare.pos(), QPoint(200, (600 - 20) / 2 - 20));
    bare.updateShow(QStringLiteral("ignored"));
    QCOMPARE(bare.text(), QString());
    QVERIFY(bare.isModal());
    QVERIFY(bare.windowFlags() & Qt::FramelessWindowHint);
    CDlgUpdateWait withText(&parent, QStringLiteral("Getting"), 400, 20);
    QCOMPARE(withText.size(), QSize(400, 40));
    QCOMPARE(withText.text(), QStringLiteral("Getting"));
    withText.updateShow(QStringLiteral("Refreshing"));
    QCOMPARE(withText.text(), QStringLiteral("Refreshing"));
}

void tst_CDlgUpdateWait::countDownRunsOut()
{
    QWidget parent;
    CDlgUpdateWait box(&parent, QStringLiteral("Getting"), 400, 20);
    QSignalSpy timedOut(&box, &CDlgUpdateWait::signalTimeOut);
    parent.setEnabled(false);
    box.show();
    box.startCountDown(2);
    QVERIFY(box.isCounting());
    QTRY_COMPARE_WITH_TIMEOUT(timedOut.count(), 1, 40 * gWaitTimes.tickMs);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Prompt|TimeOut!")});
    QVERIFY(!box.isVisible());
    QVERIFY(parent.isEnabled());
    QVERIFY(!box.isCounting());
    // No further tick arrives.
    QTest::qWait(3 * gWaitTimes.tickMs);
    QCOMPARE(timedOut.count(), 1);
}

void tst_CDlgUpdateWait::finishStopsTheCountDown()
{
    CDlgUpdateWait box(nullptr, QString(), 400, 20);
    QSignalSpy timedOut(&box, &CDlgUpdateWait::signalTimeOut);
    box.show();
    box.startCountDown(1);
    box.finish();
    QVERIFY(!box.isVisible());
    QTest::qWait(3 * gWaitTimes.tickMs);
    QCOMPARE(timedOut.count(), 0);
    QVERIFY(m_boxes.isEmpty());
}

void tst_CDlgUpdateWait::finishFailed()
{
    QWidget parent;
    CDlgUpdateWait box(&parent, QString(), 400, 20);
    parent.setEnabled(false);
    box.show();
    box.startCountDown(5);
    box.finishFailed();
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Prompt|") + DevSvrDisconnected});
    QVERIFY(!box.isVisible());
    QVERIFY(!box.isCounting());
    QVERIFY(parent.isEnabled());
}

void tst_CDlgUpdateWait::shippedAnimation()
{
    // The box plays "images/progress.gif" from the working folder, where run.sh puts the shipped one.
    QMovie movie(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/images/progress.gif"), QByteArray("gif"));
    QVERIFY(movie.isValid());
    QVERIFY(movie.frameCount() > 1);
}

QTEST_MAIN(tst_CDlgUpdateWait)
#include "tst_cdlgupdatewait.moc"
