#include <QtTest>

#include "ctaskbook.h"
#include "ctaskinfo.h"

class tst_CTaskBook : public QObject
{
    Q_OBJECT
private slots:
    void serials_data();
    void serials();
    void fullMapKeepsFirstStep();
    void parse_data();
    void parse();
    void queuedFramesGoOutReversed();
};

void tst_CTaskBook::serials_data()
{
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("held");   // serials held by tasks; -1 alone: no task map at all
    QTest::addColumn<int>("next");
    QTest::newRow("first serial of a run") << 0 << QList<int>{} << 1;
    QTest::newRow("first serial without a task map") << 0 << QList<int>{-1} << 1;
    QTest::newRow("wraps after 65535") << 65535 << QList<int>{} << 0;
    QTest::newRow("wraps past a task holding 0") << 65535 << QList<int>{0} << 1;
    QTest::newRow("skips a run of held serials") << 9 << QList<int>{10, 11, 12, 14} << 13;
    QTest::newRow("skips across the wrap") << 65534 << QList<int>{65535, 0, 1} << 2;
    QTest::newRow("held serial before last is no matter") << 20 << QList<int>{20, 19} << 21;
}

void tst_CTaskBook::serials()
{
    QFETCH(int, last);
    QFETCH(QList<int>, held);
    QFETCH(int, next);
    CTaskMap tasks;
    CTaskInfo dummy;
    const bool noMap = held == QList<int>{-1};
    if (!noMap) {
        for (int sno : held)
            tasks.insert(sno, &dummy);
    }
    QCOMPARE(int(nextTaskSno(quint16(last), noMap ? nullptr : &tasks)), next);
}

void tst_CTaskBook::fullMapKeepsFirstStep()
{
    CTaskMap tasks;
    CTaskInfo dummy;
    for (int sno = 0; sno < 0xFFFF; ++sno)
        tasks.insert(sno, &dummy);
    // 65535 is the one free serial: with the map full the sequence no longer looks for it.
    QTest::ignoreMessage(QtDebugMsg, "lstTask->count() >= 0xFFFF!");
    QCOMPARE(nextTaskSno(100, &tasks), quint16(101));
    tasks.remove(7);
    // One fewer: the search runs and finds the free ones.
    QCOMPARE(nextTaskSno(0, &tasks), quint16(7));
    QCOMPARE(nextTaskSno(7, &tasks), quint16(65535));
}

void tst_CTaskBook::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("sno");
    QTest::newRow("plain") << "77" << true << 77;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("largest") << "65535" << true << 65535;
    QTest::newRow("blanks around") << " 12 " << true << 12;
    QTest::newRow("leading zeros") << "00012" << true << 12;
    QTest::newRow("too large") << "65536" << false << 0;
    QTest::newRow("device id") << "ABC123" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("negative") << "-1" << false << 0;
    QTest::newRow("sign") << "+5" << false << 0;
    QTest::newRow("trailing letters") << "12a" << false << 0;
    QTest::newRow("many leading zeros") << "0000000001" << true << 1;
    QTest::newRow("overflowing digits") << "99999999999999999999" << false << 0;
}

void tst_CTaskBook::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, sno);
    quint16 got = 0;
    QCOMPARE(parseTaskSno(text, &got), ok);
    if (ok)
        QCOMPARE(int(got), sno);

    CTaskMap tasks;
    CTaskInfo zero, other;
    tasks.insert(0, &zero);
    tasks.insert(sno, sno == 0 ? &zero : &other);
    // Text that is no serial finds nothing, not the task of serial 0.
    CTaskInfo *found = findTaskBySno(&tasks, text);
    if (ok)
        QCOMPARE(found, sno == 0 ? &zero : &other);
    else
        QVERIFY(!found);
    QVERIFY(!findTaskBySno(nullptr, text));
}

void tst_CTaskBook::queuedFramesGoOutReversed()
{
    CTaskSendMap queue;
    queueTaskSend(&queue, 5, "A");
    queueTaskSend(&queue, 5, "B");
    queueTaskSend(&queue, 9, "X");
    queueTaskSend(&queue, 5, "C");
    QCOMPARE(takeTaskSend(&queue, 5), (QList<QByteArray>{"C", "B", "A"}));
    QVERIFY(!queue.contains(5));
    QVERIFY(takeTaskSend(&queue, 5).isEmpty());
    QVERIFY(takeTaskSend(&queue, 6).isEmpty());
    QVERIFY(takeTaskSend(nullptr, 9).isEmpty());
    QCOMPARE(queue.size(), 1);
    clearTaskSend(&queue);
    QVERIFY(queue.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CTaskBook)
#include "tst_ctaskbook.moc"
