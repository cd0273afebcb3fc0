// Adding programs to the current project and regions of the nine kinds to the current program.
#include "mainwindow.h"

#include "cledplainregion.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledregionfactory.h"
#include "cledscreen.h"
#include "language.h"
#include "mainwindowform.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"
#include "uihelpers.h"

#include <QDebug>
#include <QTreeWidgetItem>

namespace {

// base + the smallest n from 1 to the count that no name of the list has, else base + (count + 1).
template <typename T>
QString smallestFreeName(const QList<T *> *list, const QString &base, QString T::*name)
{
    // A null list counts as empty: the loop is skipped, so the list is not dereferenced and the
    // result is base + "1".
    const int count = list ? list->size() : 0;
    for (int n = 1; n <= count; ++n) {
        const QString candidate = base + QString::number(n);
        bool taken = false;
        for (const T *object : *list) {
            if (object->*name == candidate) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return candidate;
    }
    // Reached only when each number from 1 to count is taken. That uses up all count names, one
    // per number, so count + 1 must be free. With Text1 and Text3 the loop already returns Text2;
    // with Text1 and Text2 it ends here with Text3.
    return base + QString::number(count + 1);
}

// The text-map key of a kind's default name, and the name used when the language file lacks it.
QString regionBaseName(LED_Type_Edit type)
{
    switch (type) {
    case LED_Type_Media:
        return langText(QStringLiteral("Media"), QStringLiteral("Media"));
    case LED_Type_Text:
        return langText(QStringLiteral("Text"), QStringLiteral("Text"));
    case LED_Type_Clock:
        return langText(QStringLiteral("Clock"), QStringLiteral("Clock"));
    case LED_Type_Graphic:
        return langText(QStringLiteral("Pic"), QStringLiteral("Pic"));
    case LED_Type_Timing:
        return langText(QStringLiteral("Time"), QStringLiteral("Time"));
    case LED_Type_Temp:
        return langText(QStringLiteral("Temperature"), QStringLiteral("Temperature"));
    case LED_Type_Humid:
        return langText(QStringLiteral("Humid"), QStringLiteral("Humid"));
    case LED_Type_Table:
        return langText(QStringLiteral("Table"), QStringLiteral("Table"));
    // Key and fallback differ for this kind, so without a language entry its regions are called
    // PlayRuntime1, PlayRuntime2 and so on.
    case LED_Type_RealTimeFresh:
        return langText(QStringLiteral("RTFresh"), QStringLiteral("PlayRuntime"));
    }
    return QString();
}

} // namespace

// Numbers freed by deletion or renaming are used again: with Program1 and Program3 in the list the
// next name is Program2.
QString MainWindow::getNewProgramName(QList<CLedProgram *> *programs)
{
    return smallestFreeName(programs, langText(QStringLiteral("Program"), QStringLiteral("Program")),
                            &CLedProgram::Name);
}

QString MainWindow::getCopyProgramName(const QList<CLedProgram *> *programs, const QString &name)
{
    const auto taken = [programs](const QString &candidate) {
        if (!programs)
            return false;
        for (const CLedProgram *p : *programs) {
            if (p->Name == candidate)
                return true;
        }
        return false;
    };
    QString candidate = langText(QStringLiteral("CopyName"), QStringLiteral("%1 (copy)")).arg(name);
    const int count = programs ? programs->size() : 0;
    // The plain copy name is tried first and numbering starts at 2, so a second copy of A becomes
    // "A (copy 2)". The plain name and the numbers up to count + 2 give more candidates than there
    // are names to collide with. The bound also ends the loop if a translated text has no %2 and
    // so yields the same candidate at every n.
    for (int n = 2; taken(candidate) && n <= count + 2; ++n)
        candidate = langText(QStringLiteral("CopyNameNumbered"), QStringLiteral("%1 (copy %2)")).arg(name).arg(n);
    return candidate;
}

QString MainWindow::getNewRegionName(QList<CLedRegion *> *regions, const QString &base)
{
    return smallestFreeName(regions, base, &CLedRegion::name);
}

// Takes over the program passed in: it is deleted when there is no current screen, otherwise it
// joins the screen's list with its name unchanged. A null program means that a new one is made and
// named here.
void MainWindow::addProgram(CLedProgram *program)
{
    ui->twProgram->setFocus();
    CLedScreen *screen = curScreen();
    if (!screen) {
        delete program;
        return;
    }
    if (!program) {
        program = new CLedProgram(screen);
        // The name is chosen before the append below, so the search sees only the names of the
        // programs already there.
        program->Name = getNewProgramName(screen->programs);
    }
    screen->programs->append(program);

    // The current item may be a region or a program; climbing to the item without a parent finds
    // the project under which the new program's item belongs.
    QTreeWidgetItem *projectItem = ui->twProgram->currentItem();
    while (projectItem && projectItem->parent())
        projectItem = projectItem->parent();
    // With no current item the row comes from the screen's position in gScreenList, so the
    // top-level items must keep the same order as that list.
    if (!projectItem)
        projectItem = ui->twProgram->topLevelItem(gScreenList->indexOf(screen));
    if (!projectItem)
        return;
    QTreeWidgetItem *item = makeProgramItem(program);
    projectItem->addChild(item);
    item->setExpanded(true);
    // AddNewItem() relies on this: after calling addProgram() it reads the tree's current item to
    // find the new program.
    ui->twProgram->setCurrentItem(item);
    resortPrograms(program);
}

// With a null region one of the given type is made, placed and named here. A region passed in
// keeps its own rectangle and name, and type is then not looked at. Both kinds share the limit
// check and the final steps that show, list and select the region.
void MainWindow::AddNewItem(LED_Type_Edit type, CLedRegion *region)
{
    ui->twProgram->setFocus();
    CLedScreen *screen = curScreen();
    QTreeWidgetItem *current = ui->twProgram->currentItem();
    if (!screen || !current) {
        promptInformation(this, gSetting.Prompt, PleaseCreateProject);
        return;
    }
    // The level tells what is selected: 2 is a region, whose parent is the program, 1 a program
    // and 0 a project.
    QTreeWidgetItem *programItem = nullptr;
    switch (getItemLevel(current)) {
    case 2:
        programItem = current->parent();
        break;
    case 1:
        programItem = current;
        break;
    case 0:
        if (current->childCount() > 0) {
            // The project's item chosen: the region goes into the program the canvas shows, or
            // into the project's only program; only among several with none shown is there
            // nothing to take.
            int index = screen->curProgramIndex;
            // An index outside the project's children counts as no program shown. Index 2 with two
            // children gives -1 and the prompt, while with a single child it gives 0.
            if (index < 0 || index >= current->childCount())
                index = current->childCount() == 1 ? 0 : -1;
            if (index < 0) {
                promptInformation(this, gSetting.Prompt, PleaseChooseProgram);
                return;
            }
            programItem = current->child(index);
            ui->twProgram->setCurrentItem(programItem);
            break;
        }
        // The project has no program yet, so one is made first to hold the region.
        addProgram();
        programItem = ui->twProgram->currentItem();
        break;
    default:
        break;
    }
    // The program comes from curProgram() and its item from the tree, so both must stand for the
    // same program. That is why the selection is moved in the switch above, before this call.
    CLedProgram *program = curProgram();
    if (!program || !programItem) {
        qDebug() << Q_FUNC_INFO << "no valid program!";
        return;
    }
    if (program->regions->size() >= CLedProgram::MaxRegions) {
        // A refused region has no other taker at this point, so it is freed here; when none was
        // passed, deleting null does nothing.
        delete region;
        promptInformation(this, gSetting.Prompt,
                          langText(QStringLiteral("ProgramRegionsFull"),
                                   QStringLiteral("A program holds at most %1 regions in the editor."))
                              .arg(CLedProgram::MaxRegions));
        return;
    }

    bool musicOff = false;
    if (!region) {
        installPlainRegionKinds();
        const int w = screen->Width;
        const int h = screen->Height;
        int left, top, right, bottom;
        // The count of regions, not the free space, picks the place: four quarters in turn, then a
        // centred half-size box. Edges are inclusive, hence the - 1. On a 128 x 64 screen the
        // first region spans 0,0 to 63,31, the second 64,0 to 127,31 and the fifth 32,16 to 95,47.
        // An odd width of 65 gives two halves of 32 and leaves the last column uncovered.
        switch (program->regions->size()) {
        case 0:
            left = 0, top = 0, right = w / 2 - 1, bottom = h / 2 - 1;
            break;
        case 1:
            left = w / 2, top = 0, right = 2 * (w / 2) - 1, bottom = h / 2 - 1;
            break;
        case 2:
            left = 0, top = h / 2, right = w / 2 - 1, bottom = 2 * (h / 2) - 1;
            break;
        case 3:
            left = w / 2, top = h / 2, right = 2 * (w / 2) - 1, bottom = 2 * (h / 2) - 1;
            break;
        default:
            left = w / 4, top = h / 4, right = w / 4 + w / 2 - 1, bottom = h / 4 + h / 2 - 1;
            break;
        }
        // Checked before createRegion(), so a refusal leaves nothing to undo.
        if (type == LED_Type_Media && program->hasMediaRegion()) {
            promptInformation(this, gSetting.Prompt, WarningHasMediaOrMusic);
            return;
        }
        // A screen of one pixel in a direction has no halves: the region still gets that pixel,
        // for a region of none could be neither seen nor picked, and would reach the sign as nothing.
        right = qMax(right, left);
        // With a height of 1, h / 2 is 0 and the first region's bottom comes out as -1; this
        // raises it to 0.
        bottom = qMax(bottom, top);
        // This kind ignores the quarter chosen above and covers the whole screen.
        if (type == LED_Type_RealTimeFresh)
            left = 0, top = 0, right = w - 1, bottom = h - 1;
        region = createRegion(type, program);
        if (!region) {
            qDebug() << Q_FUNC_INFO << "no region class for kind" << type;
            return;
        }
        region->setRect(left, top, right, bottom);
        region->name = regionBaseName(type);
        // Remembered before the next statement switches the music off, because the message at the
        // end still needs to know that it was on.
        musicOff = type == LED_Type_Media && program->bg_musicPlay;
        if (type == LED_Type_Media)
            program->setBgMusicPlay(false);
        region->showItem();
        // The kind's bare name set above serves as the base for the number. The region is appended
        // only later, so its own name is not among those searched.
        region->name = getNewRegionName(program->regions, region->name);
        if (type == LED_Type_Clock)
            giveClockWindowsWeekDays(region);
    }

    // A region made elsewhere (a paste) is shown as one made here: a widget put into a program
    // already on the canvas stays hidden until it is shown.
    region->showItem();
    program->regions->append(region);
    region->updateWidget();
    QTreeWidgetItem *item = makeRegionItem(region);
    programItem->addChild(item);
    ui->twProgram->setCurrentItem(item);
    // Said once the video is in place, where the operator sees it.
    if (musicOff)
        tellMusicOffForVideo(program);
}

// The name follows the on_object_signal pattern that Qt's connectSlotsByName() matches, as do the
// handlers below, so renaming one can cut its action off without a compile error.
void MainWindow::on_actionProgram_triggered()
{
    addProgram();
}

// Of the region handlers, this is the one whose request can be refused because of a region already
// in the program, and the one that can stop the background music.
void MainWindow::on_actionMedia_triggered()
{
    AddNewItem(LED_Type_Media);
}

void MainWindow::on_actionText_triggered()
{
    AddNewItem(LED_Type_Text);
}

void MainWindow::on_actionClock_triggered()
{
    AddNewItem(LED_Type_Clock);
}

void MainWindow::on_actionPic_triggered()
{
    AddNewItem(LED_Type_Graphic);
}

// Time maps to the timing kind, which is separate from the clock kind added by the Clock action.
void MainWindow::on_actionTime_triggered()
{
    AddNewItem(LED_Type_Timing);
}

void MainWindow::on_actionTemperature_triggered()
{
    AddNewItem(LED_Type_Temp);
}

void MainWindow::on_actionHumid_triggered()
{
    AddNewItem(LED_Type_Humid);
}

void MainWindow::on_actionTable_triggered()
{
    AddNewItem(LED_Type_Table);
}

// The new region fills the screen however many regions the program already has, though the limit
// on their number still applies.
void MainWindow::on_actionRTFresh_triggered()
{
    AddNewItem(LED_Type_RealTimeFresh);
}
