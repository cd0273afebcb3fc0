#ifndef SCREENPREPRUN_H
#define SCREENPREPRUN_H

#include "cledprogram.h"
#include "cledscreen.h"
#include "pictureprep.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVector>

// CPicturePrep::prepareScreen a few programs at a time. Asking every region of a project of a
// thousand programs whether its pictures are made (each asks the files in down/) held the window
// for a sixth of a second at a Send's click; the run asks between the window's events instead.
// The programs are those of the screen when the run began: one deleted meanwhile is passed over,
// one added is not asked about (the export makes what it finds not made).
class ScreenPrepRun
{
public:
    explicit ScreenPrepRun(CLedScreen *screen) : m_screen(screen)
    {
        if (!screen)
            return;
        m_programs.reserve(screen->programs->size());
        for (CLedProgram *program : qAsConst(*screen->programs))
            m_programs.append(program);
    }

    // Only these programs of the screen.
    ScreenPrepRun(CLedScreen *screen, const QVector<CLedProgram *> &programs) : m_screen(screen)
    {
        add(programs);
    }
    // More programs to ask about after those left.
    void add(const QVector<CLedProgram *> &programs)
    {
        for (CLedProgram *program : programs)
            m_programs.append(program);
    }

    // Asks for about budgetMs (at least one program); true once every program was asked about or
    // the screen is gone.
    bool step(int budgetMs)
    {
        QElapsedTimer clock;
        clock.start();
        CPicturePrep *prep = CPicturePrep::instance();
        while (m_next < m_programs.size()) {
            if (!m_screen)
                break;
            CLedProgram *program = m_programs.at(m_next++);
            if (program && m_screen->programs->contains(program))
                prep->prepareProgram(program);
            if (clock.elapsed() >= budgetMs)
                break;
        }
        return done();
    }
    bool done() const { return !m_screen || m_next >= m_programs.size(); }
    CLedScreen *screen() const { return m_screen; }

private:
    QPointer<CLedScreen> m_screen;
    QVector<QPointer<CLedProgram>> m_programs;
    int m_next = 0;
};

#endif // SCREENPREPRUN_H
