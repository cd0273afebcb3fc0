// The values a project computes rather than the operator makes (computedvalues.h), through the
// shown window: a saved project of every region kind and every program feature holds no attribute
// that is neither the operator's nor in the table; showing pages and counting sizes records no step
// and loses no redo (a program's background picture, its music, a real-time resource); each
// project has a history of its own, whose Undo and Redo name their steps.
#include "historywalk.h"
#include "../support/testaudio.h"

#include "appglobals.h"
#include "computedvalues.h"
#include "cledrealtime.h"
#include "language.h"
#include "leddownfolder.h"
#include "ledxmlnodes.h"

#include <QDomDocument>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>

namespace {

// The attributes, keys and list items of a saved project the operator makes, by where they stand
// (as identify() names them). Anything the file holds that is neither here nor in the table of
// computed values fails classifiedAttributes with its name: a new field must be placed.
const QSet<QString> &operatorsValues()
{
    // Built once, on the first call, and handed out by reference afterwards. The spelling must be
    // exactly what identify() produces, for instance "screen/DevList/Item@ID" for an attribute of
    // a list's item and "screen:Width" for a key, since the sets are compared as plain strings.
    static const QSet<QString> names = [] {
        QSet<QString> n;
        // The project.
        for (const char *s : {"screen@ID", "screen@Level", "screen@Type", "screen:Name", "screen:DeviceModel", "screen:Width",
                              "screen:Height", "screen:OEPolar", "screen:DataPolar", "screen:SendAll", "screen:time_swicht",
                              "screen/DevList@Name", "screen/DevList@Index", "screen/DevList/Item@ID", "screen/DevList/Item@Name",
                              "screen/DevList/Item@IP", "screen/DevList/Item@Width", "screen/DevList/Item@Height"})
            n << QLatin1String(s);
        // The program.
        for (const char *s : {"program@Level", "program:Name", "program:ID", "program:No", "program:playMode", "program:playCount",
                              "program:playTime", "program:usePeriod", "program:dateBegin", "program:dateEnd", "program:week",
                              "program:bgModel", "program:bgAlpha", "program:bgColor", "program:bg_graphicName",
                              "program:bg_musicPlay", "program:bg_musicName", "program:bg_musicVolume",
                              "program/PeriodList@Name", "program/PeriodList/Item"})
            n << QLatin1String(s);
        // Every region's base.
        for (int kind = 0; kind <= 8; ++kind) {
            // These suffixes carry their own separator, so kind 3 with ":Width" gives
            // "region3:Width" and kind 0 with "@Level" gives "region0@Level". A new region kind
            // past 8 needs the loop's bound raised, or its base values turn up as unplaced.
            for (const char *s : {"@Level", "@Type", ":Width", ":Height", ":X_Coor", ":Y_Coor", ":Alpha", ":Name"})
                n << QStringLiteral("region%1%2").arg(kind).arg(QLatin1String(s));
        }
        // Media.
        for (const char *s : {"region0/MediaList@Name", "region0/MediaList/Item@SrcFile", "region0/MediaList/Item@Volume",
                              "region0/MediaList/Item@Adapt"})
            n << QLatin1String(s);
        // Text and table: the effects and the scroll.
        for (int kind : {1, 7}) {
            // Kinds 1 and 7 share these keys, so a key added here is accepted for both: ":HAlign"
            // becomes "region1:HAlign" and "region7:HAlign". A key that just one of them has
            // belongs in a list of its own.
            for (const char *s : {":isContinue", ":AnimateEffect_Continue", ":Speed_Continue", ":Interval_Continue", ":HAlign",
                                  ":VAlign", ":VAlign_Continue", ":TextEdit", ":EffectPlay", ":EffectClear", ":IntervalPlay",
                                  ":IntervalRemain", ":IntervalClear"})
                n << QStringLiteral("region%1%2").arg(kind).arg(QLatin1String(s));
        }
        // The clock.
        for (const char *s : {":IsAnalog", ":ColorHour", ":ColorMinute", ":ColorSecond", ":BGIsPixmap", ":AnalogPixmap",
                              ":ColorScaleHour", ":ColorScaleMinute", ":TypeScaleHour", ":TypeScaleMinute", ":FontFamilyScale",
                              ":SizeScale", ":AlignText", ":Insert", ":IsLine", "/TextItem@Name", "/TextItem/Item@Color",
                              "/TextItem/Item@FontFamily", "/TextItem/Item@FontSize", "/TextItem/Item@Format",
                              "/TextItem/Item@Index", "/TextItem/Item@Show", "/TextItem/Item@Type"})
            n << QStringLiteral("region2") + QLatin1String(s);
        // Pictures.
        for (const char *s : {"/GraphicList@Name", "/GraphicList/Item@SrcFile", "/GraphicList/Item@PlayEffect",
                              "/GraphicList/Item@PlayInterval", "/GraphicList/Item@RemainInterval", "/GraphicList/Item@ClearEffect",
                              "/GraphicList/Item@ClearInterval", "/GraphicList/Item@GifSpeed"})
            n << QStringLiteral("region3") + QLatin1String(s);
        // The counts: timing, temperature, humidity.
        for (int kind : {4, 5, 6}) {
            // One list serves three kinds, as in "region4:Format", "region5:Format" and
            // "region6:Format". What just one of them has is added separately below.
            for (const char *s : {":Format", ":IsLine", ":Insert", ":AppendFront", ":FontAppendFront", ":SizeAppendFront",
                                  ":ColorAppendFront", ":AppendBehind", ":FontAppendBehind", ":SizeAppendBehind",
                                  ":ColorAppendBehind", ":FontNumber", ":SizeNumber", ":ColorNumber", ":FontUnit", ":SizeUnit",
                                  ":ColorUnit"})
                n << QStringLiteral("region%1%2").arg(kind).arg(QLatin1String(s));
        }
        for (const char *s : {":IsReverse", ":Target", ":ShowDay", ":ShowHour", ":ShowMinute", ":ShowSecond"})
            n << QStringLiteral("region4") + QLatin1String(s);
        n << QStringLiteral("region5:IsCelsius");
        // The table: what the workbook gave and the page set; the cells' sizes are the sheet's.
        for (const char *s : {":TableHead", ":BorderColor", ":BorderWeight", ":TableFormat", ":TableFormat/Property@Checked",
                              ":TableFormat/Property@Name", ":TableFormat/Property@Value", ":LineList",
                              ":LineList/LineProperty", ":LineList/LineProperty/CellInfo", ":LineList/LineProperty/CellInfo@AlignH",
                              ":LineList/LineProperty/CellInfo@AlignV", ":LineList/LineProperty/CellInfo@BgColor",
                              ":LineList/LineProperty/CellInfo@Cell", ":LineList/LineProperty/CellInfo@Font_color",
                              ":LineList/LineProperty/CellInfo@Font_family", ":LineList/LineProperty/CellInfo@Font_size",
                              ":LineList/LineProperty/CellInfo@Font_style", ":LineList/LineProperty/CellInfo@Height",
                              ":LineList/LineProperty/CellInfo@Width"})
            n << QStringLiteral("region7") + QLatin1String(s);
        // Real-time refresh: resources, rectangles, tasks.
        for (const char *s : {"/RTResList@Name", "/RTResList/Item@Type", "/RTResList/Item@Source", "/RTResList/Item@Family",
                              "/RTResList/Item@Size", "/RTResList/Item@Color", "/RTRectList@Name", "/RTRectList/Item@X",
                              "/RTRectList/Item@Y", "/RTRectList/Item@W", "/RTRectList/Item@H", "/RTTaskList@Name",
                              "/RTTaskList/Item@RectId", "/RTTaskList/Item@ResId", "/RTTaskList/Item@IsRectReset",
                              "/RTTaskList/Item@IsClear", "/RTTaskList/Item@IsPart", "/RTTaskList/Item@PartText",
                              "/RTTaskList/Item@Align"})
            n << QStringLiteral("region8") + QLatin1String(s);
        return n;
    }();
    return names;
}

// The table's rows named as identify() names what the file holds.
QSet<QString> computedNames()
{
    // Translates the rows of computedValues() into the spelling of identify(), so that the table
    // can be compared with a saved file by set operations. A change to the naming in one of the
    // two functions has to be made in the other as well.
    QSet<QString> names;
    for (const ComputedValue &row : computedValues()) {
        const QString region = QStringLiteral("region%1").arg(row.kind);
        // Where the value stands decides the separators. A ListItem row of kind 3 with list
        // "GraphicList" and name "FileMD5" would give "region3/GraphicList/Item@FileMD5". The two
        // program places ignore the region prefix. There is no default branch, so a new ComputedAt
        // value adds no name until it gets a case here.
        switch (row.at) {
        case ComputedAt::ProgramNode: names << QStringLiteral("program@") + QLatin1String(row.name); break;
        case ComputedAt::ProgramKey: names << QStringLiteral("program:") + QLatin1String(row.name); break;
        case ComputedAt::ListAttribute:
            names << region + QLatin1Char('/') + QLatin1String(row.list) + QLatin1Char('@') + QLatin1String(row.name);
            break;
        case ComputedAt::ListItem:
            names << region + QLatin1Char('/') + QLatin1String(row.list) + QStringLiteral("/Item@") + QLatin1String(row.name);
            break;
        case ComputedAt::TableLine:
            // Joined with ':' and not '/', because identify() meets LineList as a key of the
            // region and its LineProperty elements as children of that key.
            names << region + QLatin1Char(':') + QLatin1String(row.list) + QStringLiteral("/LineProperty@") + QLatin1String(row.name);
            break;
        }
    }
    return names;
}

// Every value of a project file by where it stands: "screen", "program" or "region<kind>", then
// ":key" for a key (and "/child" for elements inside it), "/List" for a list by its name, "/Item"
// for its items and "@attribute" for each attribute; an element with text of its own is named too.
void identify(const QDomElement &e, const QString &at, QSet<QString> *out)
{
    // The element's own attributes come first, then its child elements by recursion. The names go
    // into a set, so ten items of one list leave the same few names as one item: the result tells
    // which fields occur, not how often or with what value.
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        out->insert(at + QLatin1Char('@') + attributes.item(i).nodeName());
    // Notes whether there is an element inside; the text check at the end applies to leaves alone,
    // because text() of a parent would also gather the text of its descendants.
    bool children = false;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        children = true;
        if (c.tagName() == QLatin1String("Node")) {
            // A nested node starts a fresh path and drops the one it was reached by, so a region
            // is "region3" whichever program holds it. Level 1 is a program; another level is
            // named a region, and so is a missing one, which toInt() turns into 0.
            const int level = c.attribute(QStringLiteral("Level")).toInt();
            identify(c, level == 1 ? QStringLiteral("program") : QStringLiteral("region") + c.attribute(QStringLiteral("Type")), out);
        } else if (c.tagName() == QLatin1String("Attribute")) {
            // A key is recorded by its Name even when it is empty. Its value is not looked at, and
            // the element's own attributes are not recorded. Elements inside it continue the path,
            // as in "region7:LineList/LineProperty/CellInfo@Width".
            const QString key = at + QLatin1Char(':') + c.attribute(QStringLiteral("Name"));
            out->insert(key);
            for (QDomElement k = c.firstChildElement(); !k.isNull(); k = k.nextSiblingElement())
                identify(k, key + QLatin1Char('/') + k.tagName(), out);
        } else if (c.tagName() == QLatin1String("List")) {
            // The list's Name becomes part of the path and is recorded as an attribute too, which
            // is why operatorsValues() holds entries such as "region3/GraphicList@Name".
            const QString list = at + QLatin1Char('/') + c.attribute(QStringLiteral("Name"));
            const QDomNamedNodeMap own = c.attributes();
            for (int i = 0; i < own.count(); ++i)
                out->insert(list + QLatin1Char('@') + own.item(i).nodeName());
            for (QDomElement item = c.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
                identify(item, list + QLatin1Char('/') + item.tagName(), out);
        } else {
            // An element that is no node, key or list goes by its tag name, so an unfamiliar
            // structure still yields names and shows up as unplaced instead of being passed over.
            identify(c, at + QLatin1Char('/') + c.tagName(), out);
        }
    }
    // This is how an item that keeps its value as text gets a name: a play period appears as
    // "program/PeriodList/Item", with no '@' part. Keys are left out because their parent has
    // already recorded them by Name.
    if (!children && !e.text().isEmpty() && e.tagName() != QLatin1String("Attribute"))
        out->insert(at);
}

// A key of the program as the project file writes it.
QString programFileKey(CLedProgram *program, const QString &key)
{
    // Saves the program into a throwaway holder and searches the keys of the node that results, so
    // the value is what a save made now would write, not what the last file on disk holds.
    CFreeNode holder(QStringLiteral("Node"));
    program->saveToXml(&holder);
    // The program's node is taken as the holder's first child, and the unique_ptr frees it on
    // return; the key's value is returned as a string, so nothing points into the node afterwards.
    std::unique_ptr<CFreeNode> node(holder.childAt(0));
    for (const auto &kv : keysOf(node.get())) {
        if (kv.first == key)
            return kv.second;
    }
    // A key that is absent and a key with an empty value give the same answer, so a caller's
    // isEmpty() check covers both.
    return QString();
}

} // namespace

// The cases drive the shown window with clicks and keys, then look at the project's history or at
// the saved file. QObject has to stay the first base, as moc requires with multiple inheritance;
// HistoryWalk adds the window helpers. Qt Test runs the slots in the order they are declared.
class tst_ComputedValues : public QObject, public HistoryWalk
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpWalkSuite(); }
    // Qt Test calls this before each case and again before each row of its data, so two rows of
    // one case do not share what is set up here.
    void init() { setUpWalkCase(); }
    void cleanup() { tearDownWalkCase(); }
    void cleanupTestCase() { tearDownSuite(); }

    void classifiedAttributes();
    void tableRowsAreWellFormed();
    void pagesShownRecordNothing_data();
    void pagesShownRecordNothing();
    void newProjectHasItsOwnHistory();
    void tipsNameTheStep();
    void saveMakesASlowPictureFirst();
    void goneSourceKeepsItsCopy();
    // Last: it loads the language files.
    void wordsInBothLanguages_data();
    void wordsInBothLanguages();

private:
    void clickEmptyTree(MainWindow *w);
};

void tst_ComputedValues::clickEmptyTree(MainWindow *w)
{
    // Aims at the middle of the tree, three pixels above its lower edge, and first makes sure no
    // item lies there: with a tree long enough to reach that far, the click would choose an item
    // instead. A failed check ends this helper alone; the calling case is marked failed but runs
    // on.
    QTreeWidget *tree = w->ui->twProgram;
    const QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 3);
    QVERIFY(!tree->itemAt(below));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, below);
}

void tst_ComputedValues::tableRowsAreWellFormed()
{
    // Each row says what it is computed from, and a value the store keeps is keyed by a source.
    QSet<QString> seen;
    // Checks each row by itself, then looks it up through isComputedValue(), so that the table and
    // the function that searches it agree.
    for (const ComputedValue &row : computedValues()) {
        // The name is made of kind, list and value name, with an empty list where the row has
        // none. The place is not part of it, so two rows that differ only in their ComputedAt
        // count as the same row twice.
        const QString name = QStringLiteral("%1 %2 %3").arg(row.kind).arg(QLatin1String(row.list ? row.list : "")).arg(QLatin1String(row.name));
        QVERIFY2(!seen.contains(name), qPrintable(name + QStringLiteral(" twice")));
        seen << name;
        QVERIFY2(row.from && qstrlen(row.from) > 0, qPrintable(name));
        QVERIFY2(row.blank, qPrintable(name));
        // Holds in both directions: the three places inside a list must name the list, and a row
        // for the program's node or one of its keys must leave it null. computedNames() relies on
        // this when it builds a path from row.list.
        QCOMPARE(row.list != nullptr, row.at == ComputedAt::ListAttribute || row.at == ComputedAt::ListItem || row.at == ComputedAt::TableLine);
        QVERIFY(isComputedValue(row.kind, row.at, QLatin1String(row.list ? row.list : ""), QLatin1String(row.name)));
    }
    // Nothing is both the operator's and computed.
    const QSet<QString> both = computedNames() & operatorsValues();
    // A name in both sets would pass classifiedAttributes whichever side it belongs to, so the two
    // sets must stay disjoint. The failure message lists the names they share.
    QVERIFY2(both.isEmpty(), qPrintable(QStringList(both.values()).join(QLatin1String(", "))));
}

void tst_ComputedValues::classifiedAttributes()
{
    // Builds a project that uses as many fields as possible, saves it, and compares the names in
    // the file with the two sets in both directions. A new field in the format has to be placed in
    // one of the sets; a new row in the table needs a step here that makes the project hold the
    // value.
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QString picture = writePicture(QStringLiteral("media/photo.png"), 200, 120, 1);
    const QString background = writePicture(QStringLiteral("media/back.png"), 300, 200, 2);
    {
        // The inner block closes the file, and so flushes it, before the program is given its
        // path.
        QFile music(QStringLiteral("media/tune.wav"));
        QVERIFY(music.open(QIODevice::WriteOnly));
        music.write(testWav(4000));
    }
    const QString tune = QDir::current().absoluteFilePath(QStringLiteral("media/tune.wav"));
    const QString workbook = QDir::current().absoluteFilePath(QStringLiteral("media/Prices.xlsx"));
    // QFile::copy does not overwrite, so this fails if a workbook of that name is already in the
    // folder.
    QVERIFY(QFile::copy(Workbook, workbook));
    const QString clip = QDir::current().absoluteFilePath(QStringLiteral("media/clip.avi"));
    {
        QFile f(clip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_clip);
    }
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(128, 64);
    // A program with a background picture, music, play periods and every kind but the video.
    w->ui->actionProgram->trigger();
    // The two numbers are the program and the region. A region of -1 stands for the program
    // itself, and -1 for both stands for the project.
    select(w.get(), 0, -1);
    w->ui->rbBackground_Graphic->click();
    // The answer is queued before the click, because the click is what asks for a file.
    openChoices << background;
    w->ui->btBGGraphicSelect->click();
    w->ui->cbBGMusic->click();
    openChoices << tune;
    w->ui->btBGMusic->click();
    w->ui->cbPeriod->click();
    w->ui->btAddPeriod->click();
    for (QAction *a : {w->ui->actionText, w->ui->actionClock, w->ui->actionPic, w->ui->actionTime, w->ui->actionTemperature,
                       w->ui->actionHumid, w->ui->actionTable}) {
        // The program is chosen again before each action, so that each region is added from the
        // same starting point, whatever the action before it left selected.
        select(w.get(), 0, -1);
        a->trigger();
    }
    CLedProgram *first = screen->programs->at(0);
    // Finds a region by its kind and not by its position, so the order of the actions above can
    // change. It returns the first of that kind, or -1 when there is none, which select() would
    // take for the program itself.
    const auto regionOf = [&](CLedProgram *p, int kind) {
        for (int i = 0; i < p->regions->size(); ++i) {
            if (p->regions->at(i)->type == kind)
                return i;
        }
        return -1;
    };
    select(w.get(), 0, regionOf(first, LED_Type_Graphic));
    openChoices << picture;
    w->ui->btAdd_graphic->click();
    select(w.get(), 0, regionOf(first, LED_Type_Table));
    openChoices << workbook;
    answerSheets(3, 3);
    w->ui->btnOpen_table->click();
    auto *table = qobject_cast<CLedTableWidget *>(first->regions->at(regionOf(first, LED_Type_Table))->itemWidget);
    // The workbook may still be loading when the click returns. The case waits for the table to
    // name its file, as a save before that could miss the sheet's lines and cells, whose names are
    // looked for below.
    QTRY_VERIFY_WITH_TIMEOUT(table->m_TextFile == workbook, 15000);
    // A second program with a video and a real-time region with its resources, rectangle and task.
    select(w.get(), -1, -1);
    w->ui->actionProgram->trigger();
    w->ui->actionMedia->trigger();
    CLedProgram *second = screen->programs->at(1);
    select(w.get(), 1, 0);
    openChoices << clip;
    w->ui->btAdd_media->click();
    select(w.get(), 1, -1);
    w->ui->actionRTFresh->trigger();
    select(w.get(), 1, regionOf(second, LED_Type_RealTimeFresh));
    // Both resources and the rectangle are made before the task, since a task refers to them by
    // ResId and RectId.
    w->ui->btAdd_rt_text->click();
    openChoices << picture;
    w->ui->btAdd_rt_pic->click();
    w->ui->btAdd_rect->click();
    w->ui->btAdd_rt_task->click();
    // The order matters: let the window come to rest, save, then wait for the write to finish.
    // Reading the file sooner could find an older or unfinished project.
    waitForRest(w.get());
    w->ui->actionSave->trigger();
    waitForProjectWrites();
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(ledPath(screen))));
    QSet<QString> found;
    identify(doc.documentElement(), QStringLiteral("screen"), &found);
    const QSet<QString> computed = computedNames();
    QStringList unplaced;
    for (const QString &name : qAsConst(found)) {
        if (!computed.contains(name) && !operatorsValues().contains(name))
            unplaced << name;
    }
    // A QSet has no fixed order; sorting makes the failure message the same from run to run.
    unplaced.sort();
    QVERIFY2(unplaced.isEmpty(), qPrintable(QStringLiteral("neither the operator's nor in the table of computed values: ")
                                            + unplaced.join(QLatin1String(", "))));
    // The project held every computed value of the table, each filled as the export fills it.
    QStringList missing;
    // The check the other way round. It fails for a row whose value is no longer written, and also
    // for a row whose feature the project above does not use.
    for (const QString &name : computed) {
        if (!found.contains(name))
            missing << name;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the saved project: ") + missing.join(QLatin1String(", "))));
    // The names found in the file prove that the keys are there, not that they are filled, so the
    // two copies' names are read for their values as well.
    QVERIFY(!programFileKey(first, QStringLiteral("bg_graphicMD5")).isEmpty());
    QVERIFY(!programFileKey(first, QStringLiteral("bg_musicMD5")).isEmpty());
    // The history's text holds each as its blank.
    const QString history = screen->historyXml();
    QVERIFY(!history.contains(first->bg_graphicMD5));
    QVERIFY(!history.contains(first->bg_musicMD5));
    auto *fresh = qobject_cast<CLedRealTimeFreshWidget *>(second->regions->at(regionOf(second, LED_Type_RealTimeFresh))->itemWidget);
    // Two resources are expected, one from the text button and one from the picture button. The
    // cast gives null if the region's widget is of another class, and the check stops there before
    // the list is touched.
    QVERIFY(fresh && fresh->RTResList.size() == 2);
    for (const CLedRealTimeItem *res : fresh->RTResList) {
        QVERIFY(!res->FormatRes.isEmpty());
        QVERIFY(!history.contains(res->FormatRes));
    }
}

void tst_ComputedValues::pagesShownRecordNothing_data()
{
    QTest::addColumn<QString>("feature");
    // The report's case: a background chosen, the project's and the program's pages shown, a text
    // added, two undos, a click on the tree's empty part: the redo stays.
    QTest::newRow("background picture") << QStringLiteral("background");
    QTest::newRow("background music") << QStringLiteral("music");
    QTest::newRow("real-time resource") << QStringLiteral("realtime");
}

void tst_ComputedValues::pagesShownRecordNothing()
{
    QFETCH(QString, feature);
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QString background = writePicture(QStringLiteral("media/back.png"), 300, 200, 2);
    {
        QFile music(QStringLiteral("media/tune.wav"));
        QVERIFY(music.open(QIODevice::WriteOnly));
        music.write(testWav(4000));
    }
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    // index() is how many steps are in effect and count() how many are held, so an undo lowers the
    // first and leaves the second. A new step after an undo would drop the steps ahead, which is
    // why the case compares both.
    CProjectHistory *h = w->history(screen);
    clickItem(w.get(), -1, -1);
    w->ui->actionProgram->trigger();
    waitForRest(w.get());
    clickItem(w.get(), 0, -1);
    // The row's word picks the feature; the last branch serves the real-time row, which needs a
    // region first and then a resource in it.
    if (feature == QLatin1String("background")) {
        w->ui->rbBackground_Graphic->click();
        openChoices << background;
        w->ui->btBGGraphicSelect->click();
    } else if (feature == QLatin1String("music")) {
        w->ui->cbBGMusic->click();
        openChoices << QDir::current().absoluteFilePath(QStringLiteral("media/tune.wav"));
        w->ui->btBGMusic->click();
    } else {
        w->ui->actionRTFresh->trigger();
        waitForRest(w.get());
        clickItem(w.get(), 0, 0);
        w->ui->btAdd_rt_text->click();
    }
    waitForRest(w.get());
    const int chosen = h->index();
    // At least two steps are needed: adding the program and choosing the feature. The real-time
    // row may have more, so the later checks count from this value and not from a fixed number.
    QVERIFY(chosen >= 2);
    // Pages shown, with their size counts, and no edit: nothing is recorded.
    clickItem(w.get(), -1, -1);
    // Waiting for the size count lets a late result arrive before the history is looked at; a step
    // recorded by it would otherwise go unseen.
    waitForCount(w.get());
    clickItem(w.get(), 0, -1);
    waitForCount(w.get());
    QCOMPARE(h->index(), chosen);
    QCOMPARE(h->count(), chosen);
    // A text added and undone with the feature's step: redo stays after clicks without an edit.
    clickItem(w.get(), 0, -1);
    w->ui->actionText->trigger();
    waitForRest(w.get());
    // The text makes exactly one step. With chosen at 2, the index goes to 3, the two undos bring
    // it to 1, and count() stays at 3.
    QCOMPARE(h->index(), chosen + 1);
    QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
    waitForRest(w.get());
    QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
    waitForRest(w.get());
    QCOMPARE(h->index(), chosen - 1);
    // From here on there are steps to redo, so a click that recorded anything would throw them
    // away; that is the loss this case looks for.
    clickEmptyTree(w.get());
    waitForRest(w.get());
    clickItem(w.get(), -1, -1);
    waitForCount(w.get());
    clickItem(w.get(), 0, -1);
    waitForCount(w.get());
    QVERIFY2(w->actionRedo->isEnabled(), "a click without an edit took the redo");
    QCOMPARE(h->index(), chosen - 1);
    QCOMPARE(h->count(), chosen + 1);
    // Undo reaches the start, redo the end.
    for (int i = 0; i < chosen + 3 && w->actionUndo->isEnabled(); ++i) {
        QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
        waitForRest(w.get());
    }
    QCOMPARE(h->index(), 0);
    QVERIFY(!w->actionUndo->isEnabled());
    for (int i = 0; i < chosen + 3 && w->actionRedo->isEnabled(); ++i) {
        QTest::keyClick(w->ui->twProgram, Qt::Key_Y, Qt::ControlModifier);
        waitForRest(w.get());
    }
    QCOMPARE(h->index(), chosen + 1);
}

void tst_ComputedValues::newProjectHasItsOwnHistory()
{
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *first = gScreenList->last();
    CProjectHistory *firstHistory = w->history(first);
    w->ui->actionProgram->trigger();
    waitForRest(w.get());
    w->ui->actionText->trigger();
    waitForRest(w.get());
    // Kept as the measure for the rest of the case: whatever is done in the second project, the
    // first one's index and count must still equal it.
    const int steps = firstHistory->index();
    QVERIFY2(steps >= 2, qPrintable(QString::number(steps)));
    QVERIFY(w->actionUndo->isEnabled());
    // File > New project: both disabled, and the keys reach nothing of the first project.
    w->ui->actionNew->trigger();
    waitForRest(w.get());
    CLedScreen *second = gScreenList->last();
    QVERIFY(second != first);
    QCOMPARE(curScreen(), second);
    QVERIFY(!w->actionUndo->isEnabled());
    QVERIFY(!w->actionRedo->isEnabled());
    // The second project has nothing to undo, so the key must have no effect. If the history of
    // the first project were still the one in use, its index would drop by one here.
    QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
    waitForRest(w.get());
    QCOMPARE(firstHistory->index(), steps);
    QCOMPARE(firstHistory->count(), steps);
    QCOMPARE(w->history(second)->count(), 0);
    // Back in the first project its steps are there.
    clickItem(w.get(), -1, -1);
    // The top-level items of the tree are the projects, in the order they were opened: 0 is the
    // first, 1 the new one.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(0));
    waitForRest(w.get());
    QCOMPARE(curScreen(), first);
    QVERIFY(w->actionUndo->isEnabled());
    QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
    waitForRest(w.get());
    QCOMPARE(firstHistory->index(), steps - 1);
    QVERIFY(w->actionRedo->isEnabled());
    // The second project's buttons speak of it again once it is chosen.
    w->ui->twProgram->setCurrentItem(w->ui->twProgram->topLevelItem(1));
    // Checked without waiting for the window to rest: the buttons must follow the chosen project
    // at once. The first project has a step to undo and one to redo at this point, so a button
    // left as it was would be enabled.
    QVERIFY(!w->actionUndo->isEnabled());
    QVERIFY(!w->actionRedo->isEnabled());
}

void tst_ComputedValues::tipsNameTheStep()
{
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    const QString noUndo = langText(QStringLiteral("UndoNoneTip"), QStringLiteral("Nothing to undo in this project"));
    const QString noRedo = langText(QStringLiteral("RedoNoneTip"), QStringLiteral("Nothing to redo in this project"));
    const QString undoStep = langText(QStringLiteral("UndoStepTip"), QStringLiteral("Undo: %1"));
    const QString redoStep = langText(QStringLiteral("RedoStepTip"), QStringLiteral("Redo: %1"));
    QCOMPARE(w->actionUndo->toolTip(), noUndo);
    QCOMPARE(w->actionRedo->toolTip(), noRedo);
    w->ui->actionProgram->trigger();
    waitForRest(w.get());
    w->ui->actionText->trigger();
    waitForRest(w.get());
    const QString region = screen->programs->at(0)->regions->at(0)->name;
    // The action's text can carry an '&' that marks its shortcut letter, which the tip does not
    // show.
    const QString textAction = QString(w->ui->actionText->text()).remove(QLatin1Char('&'));
    const QString undoTip = w->actionUndo->toolTip();
    QVERIFY2(undoTip.contains(textAction) && undoTip.contains(region), qPrintable(undoTip));
    // An added region is named by the action that made it and by its own name, joined with a
    // middle dot. The looser check before this one is there to print the whole tip when it fails.
    QCOMPARE(undoTip, undoStep.arg(textAction + QStringLiteral(" · ") + region));
    QCOMPARE(w->actionRedo->toolTip(), noRedo);
    // A page edit typed by the operator names the item it changed.
    clickItem(w.get(), 0, 0);
    QSpinBox *x = w->ui->sbPosX;
    x->setFocus();
    // The old number is selected first, so that the typed 3 replaces it instead of being added to
    // it. Keys are used rather than setValue() so that the edit arrives the way an operator makes
    // it.
    QTest::keyClick(x, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(x, QStringLiteral("3"));
    QTest::keyClick(x, Qt::Key_Return);
    waitForRest(w.get());
    QCOMPARE(screen->programs->at(0)->regions->at(0)->rectFromWidget().left(), 3);
    // A step from a page edit is named by the region alone, without an action's text. Undoing it
    // moves that name to the redo button and brings the tip of the step before back to the undo
    // button.
    QCOMPARE(w->actionUndo->toolTip(), undoStep.arg(region));
    w->actionUndo->trigger();
    waitForRest(w.get());
    QCOMPARE(w->actionRedo->toolTip(), redoStep.arg(region));
    QCOMPARE(w->actionUndo->toolTip(), undoTip);
}

void tst_ComputedValues::saveMakesASlowPictureFirst()
{
    // A photograph past the pixels decoded on a worker, saved right after it is added: its copy
    // for down/ is still being made (held here until the status bar has said so).
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QString photo = QDir::current().absoluteFilePath(QStringLiteral("media/photo.jpg"));
    QVERIFY(writePhoto(photo));
    // The semaphore starts at zero, so the hook blocks until the case releases it. The flag is
    // atomic because the hook sets it on the worker while the case reads it from its own thread.
    QSemaphore gate;
    std::atomic<bool> held{false};
    setPicturePrepHook([&](const QString &source, PicturePrepStep step) {
        if (step == PicturePrepStep::Begun && source.endsWith(QLatin1String("photo.jpg"))) {
            // Set before the wait, so that the case can tell the worker has arrived and is being
            // held.
            held = true;
            gate.acquire();
        }
    });
    // Runs on each way out, a failed check included. The hook refers to the semaphore and the flag
    // by reference, so it has to be taken off before they are gone; the guard is declared after
    // them and is therefore destroyed first. The 100 permits leave plenty for later calls of the
    // hook.
    const auto release = qScopeGuard([&] {
        gate.release(100);
        setPicturePrepHook(nullptr);
    });
    std::unique_ptr<MainWindow> w(shownWindow());
    w->saveWaitWordsMs = 0;
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    screen->setScreenSize(256, 128);
    w->ui->actionProgram->trigger();
    waitForRest(w.get());
    w->ui->actionPic->trigger();
    clickItem(w.get(), 0, 0);
    openChoices << photo;
    w->ui->btAdd_graphic->click();
    // The save must come after this point. Only with the worker held is it certain that the save
    // meets a copy that is still unfinished.
    QTRY_VERIFY_WITH_TIMEOUT(held, 15000);
    w->ui->actionSave->trigger();
    QVERIFY(w->savePending());
    QTRY_VERIFY_WITH_TIMEOUT(w->statusBar()->currentMessage().contains(QLatin1String("photo.jpg")), 15000);
    // The window answers meanwhile.
    clickItem(w.get(), -1, -1);
    // The click has to switch the page while the save is still pending, which shows that the save
    // does not block the window's event loop.
    QCOMPARE(w->ui->swProgram->currentWidget(), w->ui->pageScreenParam);
    QVERIFY(w->savePending());
    gate.release(100);
    QTRY_VERIFY_WITH_TIMEOUT(!w->savePending(), 30000);
    waitForProjectWrites();
    QVERIFY(!w->statusBar()->currentMessage().contains(QLatin1String("photo.jpg")));
    QDomDocument doc;
    QVERIFY(doc.setContent(readAll(ledPath(screen))));
    const QDomNodeList items = doc.elementsByTagName(QStringLiteral("Item"));
    QString named;
    // Goes over the items of every list in the file. Those without a SrcFile give an empty string
    // and do not match. If the photograph is not found, the name stays empty and the comparison
    // below fails, as the expected name is checked not to be empty.
    for (int i = 0; i < items.count(); ++i) {
        const QDomElement item = items.at(i).toElement();
        if (item.attribute(QStringLiteral("SrcFile")) == photo)
            named = item.attribute(QStringLiteral("FileMD5"));
    }
    // The expected name is looked up for this source, the program's size and the folder of copies.
    const QString made = preparedPictureOf(photo, screen->programs->at(0)->size(), gDownDir);
    QVERIFY(!made.isEmpty());
    QCOMPARE(named, made);
    // Saved again once everything rests: the same bytes.
    const QByteArray first = readAll(ledPath(screen));
    waitForRest(w.get());
    w->ui->actionSave->trigger();
    // The copy exists by now, so this save has nothing to wait for and must not become pending.
    // The same bytes as before also show that nothing was recomputed differently in between.
    QVERIFY(!w->savePending());
    waitForProjectWrites();
    QCOMPARE(readAll(ledPath(screen)), first);
}

// A background whose file is gone after its copy was made: an undo and a redo that read the
// program back from the history's text, which holds no copy's name, give the name back from what
// the project held, and the save writes it as before.
void tst_ComputedValues::goneSourceKeepsItsCopy()
{
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QString background = writePicture(QStringLiteral("media/back.png"), 300, 200, 2);
    std::unique_ptr<MainWindow> w(shownWindow());
    w->openProject(QString());
    CLedScreen *screen = gScreenList->last();
    CProjectHistory *h = w->history(screen);
    clickItem(w.get(), -1, -1);
    w->ui->actionProgram->trigger();
    waitForRest(w.get());
    clickItem(w.get(), 0, -1);
    w->ui->rbBackground_Graphic->click();
    openChoices << background;
    w->ui->btBGGraphicSelect->click();
    waitForRest(w.get());
    // The bytes of this save are the reference: the undo further down returns the project to this
    // very state, so saving there must give them again.
    const QByteArray before = saved(w.get());
    const QString copy = screen->programs->at(0)->bg_graphicMD5;
    QVERIFY(!copy.isEmpty());
    QVERIFY(before.contains(copy.toUtf8()));
    // With the source gone, the copy's name cannot be worked out from the file again; it can only
    // come from what the project already held.
    QVERIFY(QFile::remove(background));
    clickItem(w.get(), 0, -1);
    // Gives the history a step made after the file was removed, so that there is something to undo
    // and redo.
    w->ui->actionText->trigger();
    waitForRest(w.get());
    const int steps = h->index();
    QTest::keyClick(w->ui->twProgram, Qt::Key_Z, Qt::ControlModifier);
    waitForRest(w.get());
    QCOMPARE(h->index(), steps - 1);
    QCOMPARE(screen->programs->at(0)->bg_graphicMD5, copy);
    QCOMPARE(saved(w.get()), before);
    QTest::keyClick(w->ui->twProgram, Qt::Key_Y, Qt::ControlModifier);
    waitForRest(w.get());
    QCOMPARE(h->index(), steps);
    // Only the name is compared after the redo, since the project now holds the text region again
    // and its file differs from the first save.
    QCOMPARE(screen->programs->at(0)->bg_graphicMD5, copy);
}

void tst_ComputedValues::wordsInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << QStringLiteral("english");
    QTest::newRow("chinese") << QStringLiteral("chinese");
}

// The undo button's tip and the save's words in the status bar, in the window's language, whole;
// photographed into the artifacts.
void tst_ComputedValues::wordsInBothLanguages()
{
    QFETCH(QString, language);
    // Loaded into the program-wide language document before the window is built, so that the
    // window and the expected texts below are read from the same file. The document keeps this
    // language after the case ends.
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    QVERIFY(QDir().mkpath(QStringLiteral("media")));
    const QString photo = QDir::current().absoluteFilePath(QStringLiteral("media/photo.jpg"));
    QVERIFY(writePhoto(photo));
    QSemaphore gate;
    // No flag is needed here: the status bar naming the photograph is itself the sign that the
    // save is waiting for it.
    setPicturePrepHook([&](const QString &source, PicturePrepStep step) {
        if (step == PicturePrepStep::Begun && source.endsWith(QLatin1String("photo.jpg")))
            gate.acquire();
    });
    const auto release = qScopeGuard([&] {
        gate.release(100);
        setPicturePrepHook(nullptr);
    });
    std::unique_ptr<MainWindow> w(shownWindow());
    w->loadLanguage();
    w->saveWaitWordsMs = 0;
    w->openProject(QString());
    w->ui->actionProgram->trigger();
    waitForRest(w.get());
    w->ui->actionPic->trigger();
    waitForRest(w.get());
    QVERIFY(QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS)));
    QWidget *button = w->toolBarEdit->widgetForAction(w->actionUndo);
    QVERIFY(button && button->isVisible());
    const QString tip = w->actionUndo->toolTip();
    // Takes the part of the pattern before its placeholder, "Undo: " from "Undo: %1", because the
    // name of the step that follows depends on the region.
    QVERIFY2(tip.startsWith(langText(QStringLiteral("UndoStepTip"), QString()).section(QStringLiteral("%1"), 0, 0)), qPrintable(tip));
    QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, button->height())), tip, button);
    QWidget *label = nullptr;
    // Repeats the search until the tip is on screen and keeps what it found. Qt's tip window is a
    // private class, so it is recognised by its class name. The cast on the null result gives the
    // lambda one return type.
    QTRY_VERIFY((label = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible())
                return top;
        }
        return static_cast<QWidget *>(nullptr);
    }()));
    // A label narrower than its size hint would show only part of the words.
    QVERIFY2(label->width() >= label->sizeHint().width(), "the tip is cut");
    label->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/undo_tip_%1.png").arg(language));
    QToolTip::hideText();
    // The save's words while the photograph's copy is held.
    clickItem(w.get(), 0, 0);
    openChoices << photo;
    w->ui->btAdd_graphic->click();
    w->ui->actionSave->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w->statusBar()->currentMessage().contains(QLatin1String("photo.jpg")), 15000);
    const QString words = w->statusBar()->currentMessage();
    QCOMPARE(words, langText(QStringLiteral("SaveMakingPictures"), QString()).arg(QStringLiteral("photo.jpg")));
    // The words must leave at least half of the status bar free, so a longer translation can fail
    // here even though it would still fit.
    QVERIFY(w->statusBar()->fontMetrics().horizontalAdvance(words) < w->statusBar()->width() / 2);
    w->statusBar()->grab().save(QStringLiteral(KARVELLO_ARTIFACTS "/save_wait_%1.png").arg(language));
    // The copy must be let go before the wait below, because the save stays pending for as long as
    // the worker is held.
    gate.release(100);
    QTRY_VERIFY_WITH_TIMEOUT(!w->savePending(), 30000);
    waitForRest(w.get());
}

// Makes the main function with an application object that suits widgets. The moc output is
// included after it because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_MAIN(tst_ComputedValues)
#include "tst_computedvalues.moc"
