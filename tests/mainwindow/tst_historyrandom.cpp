// Random runs of 200 of the operator's edits over the nine region kinds (add, delete, paste, move,
// resize, property edits, screen size, workbooks, pictures and videos), from a seed that is printed
// and replayed by KARVELLO_HISTORY_SEEDS: after every edit nothing worked out afterwards is recorded,
// and every step undone to the start and redone to the end saves the bytes saved when it was made.
// A fresh seed each run (tst_historysequence runs the operator's sequence and a kept seed; the two
// are apart to keep each suite short).
#include "historywalk.h"

class tst_HistoryRandom : public QObject, public HistoryWalk
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpWalkSuite(); }
    void init() { setUpWalkCase(); }
    void cleanup() { tearDownWalkCase(); }
    void cleanupTestCase() { tearDownSuite(); }

    void undoRedoWalksEveryStep_data();
    void undoRedoWalksEveryStep();
};

void tst_HistoryRandom::undoRedoWalksEveryStep_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("edits");
    addSeedRows({}, 1);
}

void tst_HistoryRandom::undoRedoWalksEveryStep()
{
    QFETCH(quint32, seed);
    QFETCH(int, edits);
    walkSequence(seed, edits);
}

QTEST_MAIN(tst_HistoryRandom)
#include "tst_historyrandom.moc"
