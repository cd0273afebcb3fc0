#include <QtTest>

#include "cdlgupdatewait.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "waittimes.h"

#include "../support/hostilebox.h"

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
    void timeOutToldAfterItsTick_data();
    void timeOutToldAfterItsTick();
    void somethingHappensWhileTheBoxShows_data();
    void somethingHappensWhileTheBoxShows();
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
    // The box follows from the event loop, once the count-down's timer signal has returned.
    QTRY_COMPARE(m_boxes, QStringList{QStringLiteral("Prompt|TimeOut!")});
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

void tst_CDlgUpdateWait::timeOutToldAfterItsTick_data()
{
    QTest::addColumn<bool>("askedAgain");
    QTest::newRow("told") << false;
    QTest::newRow("asked again before the box") << true;
}

// The count-down's last tick ends the wait at once, and its box (which runs the event loop) follows
// once the tick's timer signal has returned; a wait begun anew by then is not told.
void tst_CDlgUpdateWait::timeOutToldAfterItsTick()
{
    QFETCH(bool, askedAgain);
    QWidget parent;
    CDlgUpdateWait box(&parent, QStringLiteral("Getting"), 400, 20);
    QSignalSpy timedOut(&box, &CDlgUpdateWait::signalTimeOut);
    parent.setEnabled(false);
    box.show();
    box.startCountDown(1);
    box.timeOut();
    QCOMPARE(timedOut.count(), 1);
    QVERIFY(!box.isCounting());
    QVERIFY(m_boxes.isEmpty());
    if (askedAgain)
        box.startCountDown(50);
    bool turned = false;
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    if (askedAgain) {
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(box.isCounting());
        QVERIFY(!parent.isEnabled());
        box.finish();
        return;
    }
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Prompt|TimeOut!")});
    QVERIFY(!box.isVisible());
    QVERIFY(parent.isEnabled());
}

void tst_CDlgUpdateWait::somethingHappensWhileTheBoxShows_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("meanwhile");
    for (const char *end : {"count-down runs out", "link failed"}) {
        for (const char *meanwhile : {"window closed", "list came", "asked again"})
            QTest::addRow("%s, %s", end, meanwhile) << QString::fromLatin1(end) << QString::fromLatin1(meanwhile);
    }
}

// The wait's end shows a box, and a real box runs the event loop until it is read. Meanwhile the
// window may be closed (the wait goes with it), the list may come (the wait is finished and the
// window enabled), or the list be asked for again (the same wait shows and counts down anew, the
// window disabled while it does). Once the box is read the wait that ended touches nothing that
// went and closes nothing that began after it.
void tst_CDlgUpdateWait::somethingHappensWhileTheBoxShows()
{
    QFETCH(QString, end);
    QFETCH(QString, meanwhile);
    auto *window = new QWidget;
    window->resize(600, 400);
    window->show();
    auto *box = new CDlgUpdateWait(window, QStringLiteral("Getting"), 400, 20);
    const QPointer<CDlgUpdateWait> wait(box);
    window->setEnabled(false);
    box->show();
    box->startCountDown(end == QLatin1String("link failed") ? 50 : 1);

    HostileBoxes boxes([&] {
        if (meanwhile == QLatin1String("window closed")) {
            delete window;
            window = nullptr;
        } else if (meanwhile == QLatin1String("list came")) {
            box->finish();
            window->setEnabled(true);
        } else {
            window->setEnabled(false);
            box->updateShow(QStringLiteral("Getting again"));
            box->show();
            box->startCountDown(50);
        }
    });
    if (end == QLatin1String("link failed"))
        box->finishFailed();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 1, 40 * gWaitTimes.tickMs);
    QTRY_COMPARE(boxes.open(), 0);
    QCOMPARE(boxes.shown[0].text, end == QLatin1String("link failed") ? DevSvrDisconnected : QStringLiteral("TimeOut!"));
    if (meanwhile == QLatin1String("window closed")) {
        QVERIFY(!wait);
        return;
    }
    QVERIFY(wait);
    if (meanwhile == QLatin1String("list came")) {
        QVERIFY(!box->isVisible());
        QVERIFY(window->isEnabled());
    } else {
        // The new wait goes on: shown, counting, the window held.
        QVERIFY(box->isVisible());
        QVERIFY(box->isCounting());
        QCOMPARE(box->text(), QStringLiteral("Getting again"));
        QVERIFY(!window->isEnabled());
        box->finish();
    }
    QCOMPARE(boxes.shown.size(), 1);
    delete window;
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
