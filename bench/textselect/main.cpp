// bench_textselect [MiB, default 16] [rounds, default 3] [pause ms, default 0] [line|paragraphs|paste|plain|copy]
//
// A project of 256 x 128 holds one program with one text region (128 x 64) whose file holds MiB
// of text on one line (a space every 11 characters), which the editor refuses, or with
// "paragraphs" MiB of short paragraphs, which the editor takes. Each round opens the project in a new shown
// window and selects the region as the operator does (its program, then the region), then does
// so once more; each round starts with no size measured, as the program does. With a pause, the
// window runs its event loop that long between the open and the selection, as an operator's
// first click comes later (what the open started off the window's thread may end meanwhile).
// Printed per round:
// the open, the first selection and the second one, in ms, each with the load average read just
// before it; then how long after the first selection the text page's editor had its answer on
// the file (measured on a worker, see CMyRichEdit::startLoad) and the pictures being made ahead
// were in (the preview and the size shown wait for the region's), and the longest the window was
// held meanwhile (a 10 ms timer's worst delay, LoopProbe).
// Then, per round, the text page's editor alone (shown, 900 pixels wide) given the same file as a
// region's file: the time until its answer is in, and the longest the window was held meanwhile,
// which for a text it takes is mostly putting the text in when the answer comes.
//
// "paste": the region's file holds MiB (more than 64 for a file too large to hold) on one line;
// each round copies the region and pastes it into its program, and prints how long the Paste
// itself took, how long until the pasted region was in (its file copied on a worker, see
// MainWindow::pastesPending) and the longest the window was held meanwhile, with the load.
// "plain": MiB of short lines of plain text (64 at most); each round the editor alone, shown,
// takes the file by its Open, printed as the editor alone above.
// "copy": the region's file holds MiB (64 at most, the most a copy holds) on one line; each round
// selects the region, lets the window settle for four seconds, and copies it as the Copy action's
// slot does: how long the call took, how long until its text was read
// (MainWindow::copyReadUnderWay) and the longest the window was held meanwhile, with the load; then
// once more by the action, which has the edit history record the program shown too, and the
// longest the window was held until that record and the read were over; then a click on the
// program's other region (a clock beside the text) and a move of that region on the canvas, each
// recorded too: the longest the window was held for each. After each figure of a record, in
// brackets, how often the text's file was read for the edit history and its text written out whole
// into the history's text meanwhile (CLedText::historyFileReads, historyTextWrites), and how many
// characters the history's steps compared (TextChange::comparedChars, both texts counted). Then
// the move's undo and its redo, each with the longest the window was held until it had settled
// (the parts it took from the step's text proven too) and, in brackets, the window's thread's
// processor time for it in ms, the characters of whole history texts written
// (TextChange::writtenChars) and of programs' parts written (historyPartCharsWritten) meanwhile.

#include "appglobals.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cledscreencontrol.h"
#include "cledtext.h"
#include "cledtextwidget.h"
#include "cmyrichedit.h"
#include "mainwindow.h"
#include "ledsizecache.h"
#include "mainwindowform.h"
#include "pictureprep.h"
#include "projecthistory.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QAction>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidgetItem>

#include <ctime>

#include "../../tests/support/loopprobe.h"

namespace {

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0);
}

// The processor time of the calling thread, in ms.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double msSince(QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Calls start, turns the event loop until done() holds, then 300 ms more (what Qt lays out after
// the text is in, in slices of its own, counts too); the longest stall meanwhile in ms.
template <typename Start, typename Done>
double stallUntilLaidOut(Start start, Done done)
{
    LoopProbe probe;
    start();
    while (!done()) {
        QEventLoop turn;
        QTimer::singleShot(5, &turn, &QEventLoop::quit);
        turn.exec();
    }
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    return double(probe.worstMs());
}

void selectRegion(MainWindow *w)
{
    QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
    w->ui->twProgram->setCurrentItem(program);
    w->ui->twProgram->setCurrentItem(program->child(0));
    QCoreApplication::processEvents();
}

// Ends a round's window and what it left queued for deletion, so the next round starts clean.
void closeTheWindow(MainWindow *w)
{
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int mib = argc > 1 ? qMax(1, QString::fromLatin1(argv[1]).toInt()) : 16;
    const int rounds = argc > 2 ? qMax(1, QString::fromLatin1(argv[2]).toInt()) : 3;
    const int pauseMs = argc > 3 ? qMax(0, QString::fromLatin1(argv[3]).toInt()) : 0;
    const QByteArray mode = argc > 4 ? QByteArray(argv[4]) : QByteArray("line");
    const bool paragraphs = mode == "paragraphs";
    const bool paste = mode == "paste";
    const bool plain = mode == "plain";
    const bool copy = mode == "copy";
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    initGlobals();
    initSetting(QStringLiteral("absent.ini"));
    // The window names a text too large for a picture in a message: nobody is there to close it.
    gPromptInformation = [](QWidget *, const QString &, const QString &) {};
    gPromptQuestion = [](QWidget *, const QString &, const QString &, const QStringList &) { return 0; };

    QString project;
    QString textFile;
    {
        auto *w = new MainWindow(nullptr);
        w->p_startTimer->stop();
        w->openProject(QString());
        gScreenList->last()->setScreenSize(256, 128);
        w->addProgram();
        w->AddNewItem(LED_Type_Text);
        textFile = qobject_cast<CLedTextWidget *>(curRegion()->itemWidget)->m_TextFile;
        // The copy's other region, clicked and moved while the text stays as it is.
        if (copy) {
            curRegion()->setRect(0, 0, 127, 63);
            w->AddNewItem(LED_Type_Clock);
            curRegion()->setRect(128, 0, 191, 31);
        }
        if (!w->saveAllProjects())
            return 1;
        project = QStringLiteral("work/") + gScreenList->last()->ID + QStringLiteral(".led");
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QByteArray line;
    if (plain) {
        for (int i = 0; line.size() < mib * 1024 * 1024; ++i)
            line += "Line " + QByteArray::number(i) + " of a notice, in plain words\n";
    } else if (paragraphs) {
        line = "<html><body>";
        for (int i = 0; line.size() < mib * 1024 * 1024; ++i)
            line += "<p style=\"font-size:20px; color:#ff0000\">Line " + QByteArray::number(i) + " of a notice, <b>bold</b> in part</p>";
        line += "</body></html>";
    } else {
        line = QByteArray(mib * 1024 * 1024, 'a');
        for (int i = 10; i < line.size(); i += 11)
            line[i] = ' ';
        line = "<html><body><p style=\"font-size:20px; color:#ff0000\">" + line + "</p></body></html>";
        // A copy holds a file of 64 MiB at most: the file is MiB whole, its markup counted.
        if (copy)
            line.remove(line.size() / 2, line.size() - mib * 1024 * 1024);
    }
    QFile f(textFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(line) != line.size())
        return 1;
    f.close();
    // As a file saved in an earlier session: one written within the last moments is read again
    // at each look, its times not yet telling a later change.
    if (!f.open(QIODevice::ReadWrite)
        || !f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime))
        return 1;
    f.close();

    QTextStream out(stdout);
    const auto turnLoop = [](int ms) {
        QEventLoop turn;
        QTimer::singleShot(ms, &turn, &QEventLoop::quit);
        turn.exec();
    };
    // A shown window with the project open and its text region selected.
    const auto windowWithTheRegion = [&project] {
        auto *w = new MainWindow(nullptr);
        w->p_startTimer->stop();
        w->show();
        w->openProject(project);
        selectRegion(w);
        return w;
    };
    if (copy) {
        out << mib << " MiB on one line, copied\n";
        out << "round  copy alone: ms (load)  read in ms  held ms  |  by the action: held ms (reads, writes, compared)"
               "  |  click on the other region: held ms (reads, writes, compared)  |  its move: held ms (reads, writes, compared)"
               "  |  the move's undo, then its redo: held ms (processor ms, texts' characters written, parts' characters written)\n";
        const auto recorded = [&turnLoop](MainWindow *w, const std::function<void()> &act) {
            LoopProbe probe;
            const int reads = CLedText::historyFileReads();
            const int writes = CLedText::historyTextWrites();
            const qint64 compared = TextChange::comparedChars();
            act();
            while (w->copyReadUnderWay() || w->recordUnderWay())
                turnLoop(5);
            turnLoop(500);
            return QStringLiteral("%1 (%2, %3, %4)")
                .arg(double(probe.worstMs()), 7, 'f', 0)
                .arg(CLedText::historyFileReads() - reads)
                .arg(CLedText::historyTextWrites() - writes)
                .arg(TextChange::comparedChars() - compared);
        };
        const auto stepped = [&turnLoop](MainWindow *w, QAction *action) {
            LoopProbe probe;
            const double cpu = threadCpuMs();
            const qint64 texts = TextChange::writtenChars();
            const qint64 parts = historyPartCharsWritten();
            action->trigger();
            while (w->recordUnderWay())
                turnLoop(5);
            const double spent = threadCpuMs() - cpu;
            turnLoop(500);
            return QStringLiteral("%1 (%2, %3, %4)")
                .arg(double(probe.worstMs()), 7, 'f', 0)
                .arg(spent, 0, 'f', 0)
                .arg(TextChange::writtenChars() - texts)
                .arg(historyPartCharsWritten() - parts);
        };
        for (int round = 1; round <= rounds; ++round) {
            MainWindow *w = windowWithTheRegion();
            turnLoop(4000);
            const QString load = loadAverage();
            QElapsedTimer t;
            double call = 0;
            double held = 0;
            double in = 0;
            {
                // The copy alone, as the action's slot does it.
                LoopProbe probe;
                t.start();
                QMetaObject::invokeMethod(w, "on_actionCopy_triggered", Qt::DirectConnection);
                call = msSince(t);
                while (w->copyReadUnderWay())
                    turnLoop(5);
                in = msSince(t);
                turnLoop(20);
                held = double(probe.worstMs());
            }
            turnLoop(1000);
            // The action, which also has the edit history record the program shown.
            const QString byAction = recorded(w, [w] { w->ui->actionCopy->trigger(); });
            QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
            const QString click = recorded(w, [w, program] {
                QWidget *viewport = w->ui->twProgram->viewport();
                const QPoint at = w->ui->twProgram->visualItemRect(program->child(1)).center();
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(viewport, &event);
                }
            });
            const QString move = recorded(w, [w] {
                CLedRegion *clock = curRegion();
                clock->itemWidget->move(clock->itemWidget->pos() + QPoint(2, 1));
                emit gScreenList->last()->control->rectChanged();
                // As the drag's release has it recorded.
                w->recordChange();
            });
            const QString undone = stepped(w, w->actionUndo);
            const QString redone = stepped(w, w->actionRedo);
            out << QStringLiteral("%1  %2 (%3)  %4  %5  |  %6  |  %7  |  %8  |  %9")
                       .arg(round, 5)
                       .arg(call, 7, 'f', 0)
                       .arg(load)
                       .arg(in, 10, 'f', 0)
                       .arg(held, 7, 'f', 0)
                       .arg(byAction, click, move, undone)
                << QStringLiteral("  |  %1 (load %2)\n").arg(redone, loadAverage());
            out.flush();
            closeTheWindow(w);
        }
        return 0;
    }
    if (paste) {
        out << mib << " MiB on one line, pasted\n";
        out << "round  paste ms (load)  in ms  held ms\n";
        for (int round = 1; round <= rounds; ++round) {
            MainWindow *w = windowWithTheRegion();
            w->ui->actionCopy->trigger();
            w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0)->child(0));
            QCoreApplication::processEvents();
            const QString load = loadAverage();
            QElapsedTimer t;
            double call = 0;
            double held = 0;
            {
                LoopProbe probe;
                t.start();
                w->ui->actionPaste->trigger();
                call = msSince(t);
                while (w->pastesPending() > 0) {
                    QEventLoop turn;
                    QTimer::singleShot(5, &turn, &QEventLoop::quit);
                    turn.exec();
                }
                QCoreApplication::processEvents();
                held = double(probe.worstMs());
            }
            const double in = msSince(t);
            CLedProgram *program = curProgram();
            CLedRegion *pasted = program && program->regions->size() > 1 ? program->regions->last() : nullptr;
            const QString copied = pasted ? qobject_cast<CLedTextWidget *>(pasted->itemWidget)->m_TextFile : QString();
            out << QStringLiteral("%1  %2 (%3)  %4  %5%6\n")
                       .arg(round, 5)
                       .arg(call, 8, 'f', 0)
                       .arg(load)
                       .arg(in, 5, 'f', 0)
                       .arg(held, 7, 'f', 0)
                       .arg(QFileInfo(copied).size() == line.size() ? QString() : QStringLiteral("  (copy not whole!)"));
            out.flush();
            closeTheWindow(w);
            if (!copied.isEmpty())
                QFile::remove(copied);
        }
        return 0;
    }
    if (plain) {
        out << mib << " MiB of plain short lines, by the editor's Open\n";
        out << "the editor alone: round  answer in ms  held ms (load)  taken\n";
        gPromptOpenFile = [&](QWidget *, const QString &, const QString &, const QString &) { return textFile; };
        for (int round = 1; round <= rounds; ++round) {
            CMyRichEdit editor(nullptr, QString());
            editor.resize(900, 600);
            editor.show();
            QCoreApplication::processEvents();
            const QString load = loadAverage();
            QElapsedTimer t;
            t.start();
            bool answered = false;
            QObject::connect(&editor, &CMyRichEdit::loadFinished, [&answered] { answered = true; });
            const double held = stallUntilLaidOut([&editor] { editor.actionOpen->trigger(); },
                                                  [&answered] { return answered; });
            out << QStringLiteral("%1  %2  %3 (%4)  %5\n")
                       .arg(round, 5)
                       .arg(msSince(t) - 300, 12, 'f', 0)
                       .arg(held, 7, 'f', 0)
                       .arg(load)
                       .arg(editor.textEdit->document()->isEmpty() ? QStringLiteral("empty") : QStringLiteral("taken"));
            out.flush();
        }
        return 0;
    }
    out << mib << (paragraphs ? " MiB of short paragraphs\n" : " MiB on one line\n");
    out << "round  open ms (load)  first select ms (load)  second select ms (load)  answers in ms  held ms\n";
    for (int round = 1; round <= rounds; ++round) {
        // As at the program's start: no size measured before.
        clearDownSizeCache();
        auto *w = new MainWindow(nullptr);
        w->p_startTimer->stop();
        w->show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        const QString loadOpen = loadAverage();
        t.start();
        w->openProject(project);
        QCoreApplication::processEvents();
        const double open = msSince(t);
        if (pauseMs > 0) {
            QEventLoop pause;
            QTimer::singleShot(pauseMs, &pause, &QEventLoop::quit);
            pause.exec();
        }
        const QString loadFirst = loadAverage();
        t.restart();
        selectRegion(w);
        const double first = msSince(t);
        // The editor's answer on the file and the pictures made ahead, the window running meanwhile.
        QElapsedTimer answer;
        answer.start();
        double held = 0;
        {
            LoopProbe probe;
            while (w->p_richEdit->loadPending() || CPicturePrep::instance()->pending() > 0) {
                QEventLoop turn;
                QTimer::singleShot(5, &turn, &QEventLoop::quit);
                turn.exec();
            }
            QCoreApplication::processEvents();
            held = double(probe.worstMs());
        }
        const double answered = first + msSince(answer);
        const QString loadSecond = loadAverage();
        t.restart();
        selectRegion(w);
        const double second = msSince(t);
        out << QStringLiteral("%1  %2 (%3)  %4 (%5)  %6 (%7)  %8  %9\n")
                   .arg(round, 5)
                   .arg(open, 7, 'f', 0)
                   .arg(loadOpen)
                   .arg(first, 15, 'f', 0)
                   .arg(loadFirst)
                   .arg(second, 16, 'f', 0)
                   .arg(loadSecond)
                   .arg(answered, 13, 'f', 0)
                   .arg(held, 7, 'f', 0);
        out.flush();
        closeTheWindow(w);
    }
    out << "the editor alone: round  answer in ms  held ms (load)  taken\n";
    for (int round = 1; round <= rounds; ++round) {
        CMyRichEdit editor(nullptr, QString());
        editor.resize(900, 600);
        editor.show();
        QCoreApplication::processEvents();
        const QString load = loadAverage();
        QElapsedTimer t;
        t.start();
        const double held = stallUntilLaidOut([&editor, &textFile] { editor.startLoad(textFile); },
                                              [&editor] { return !editor.loadPending(); });
        out << QStringLiteral("%1  %2  %3 (%4)  %5\n")
                   .arg(round, 5)
                   .arg(msSince(t) - 300, 12, 'f', 0)
                   .arg(held, 7, 'f', 0)
                   .arg(load)
                   .arg(editor.textRefused ? QStringLiteral("refused") : QStringLiteral("taken"));
        out.flush();
    }
    return 0;
}
