// At the window's smallest size every control of every property page can be reached: the strip
// scrolls sideways when the page shown is wider than the window, no control is cut by the widget
// it sits in, and a page that fits shows no scroll bar.
#include "projectfixture.h"

namespace {

enum class Page { Screen, Program, Region };

// The operator's controls of a page: named widgets that take input (Qt's own parts of them, such
// as a spin box's line edit, carry no name of the form).
bool isControl(const QWidget *w)
{
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w)
           || qobject_cast<const QTextEdit *>(w);
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

} // namespace

class tst_PropertyScroll : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
        // The operator's desktop font, as the operator tour pins it: the geometry is checked, and the
        // pictures compared, with the texts an operator sees.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    }
    void init() { setUpCase(); }
    void cleanup()
    {
        runDeferredDeletes();
        QCOMPARE(gScreenList->size(), 0);
    }
    void cleanupTestCase() { tearDownSuite(); }

    void everyControlReachableAtTheSmallestWindow_data();
    void everyControlReachableAtTheSmallestWindow();
};

void tst_PropertyScroll::everyControlReachableAtTheSmallestWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind");
    const QList<QPair<const char *, LED_Type_Edit>> kinds = {
        {"video", LED_Type_Media},       {"text", LED_Type_Text},        {"clock", LED_Type_Clock},
        {"picture", LED_Type_Graphic},   {"timing", LED_Type_Timing},    {"temperature", LED_Type_Temp},
        {"humidity", LED_Type_Humid},    {"table", LED_Type_Table},      {"real-time", LED_Type_RealTimeFresh}};
    for (const char *language : {"english", "chinese"}) {
        QTest::addRow("%s: screen", language) << QString::fromLatin1(language) << int(Page::Screen) << int(LED_Type_Text);
        QTest::addRow("%s: program", language) << QString::fromLatin1(language) << int(Page::Program) << int(LED_Type_Text);
        for (const auto &k : kinds)
            QTest::addRow("%s: %s", language, k.first) << QString::fromLatin1(language) << int(Page::Region) << int(k.second);
    }
}

void tst_PropertyScroll::everyControlReachableAtTheSmallestWindow()
{
    QFETCH(QString, language);
    QFETCH(int, page);
    QFETCH(int, kind);
    QVERIFY(gLanguageDoc->loadFile(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml")));
    loadGlobalText();
    std::unique_ptr<MainWindow> w(windowWithRegion(LED_Type_Edit(kind)));
    emit w->updateLanguage();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
    QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
    if (Page(page) == Page::Screen)
        w->ui->twProgram->setCurrentItem(project);
    else if (Page(page) == Page::Program)
        w->ui->twProgram->setCurrentItem(project->child(0));
    else
        selectRegion(w.get(), 0);
    settle();
    QVERIFY2(w->width() <= 830, qPrintable(QString::number(w->width())));

    QScrollArea *area = w->propertyScroll();
    QVERIFY(area);
    QWidget *content = area->widget();
    QCOMPARE(content, static_cast<QWidget *>(w->ui->swProgram));
    // The pages keep their whole height whether the bar shows or not.
    QCOMPARE(area->viewport()->height(), 240);
    QWidget *shown = w->ui->swProgram->currentWidget();
    QList<QWidget *> controls;
    for (QWidget *c : shown->findChildren<QWidget *>()) {
        if (isControl(c) && c->isVisibleTo(w.get()))
            controls << c;
    }
    QVERIFY(controls.size() >= 3);
    QStringList cut;
    for (QWidget *c : qAsConst(controls)) {
        // Inside every widget it sits in, up to the strip's content.
        for (QWidget *a = c->parentWidget(); a && a != content->parentWidget(); a = a->parentWidget()) {
            const QRect there(c->mapTo(a, QPoint(0, 0)), c->size());
            if (!a->rect().contains(there)) {
                cut << QStringLiteral("%1 cut by %2 (%3,%4 %5x%6 in %7x%8)")
                           .arg(c->objectName(), a->objectName())
                           .arg(there.x()).arg(there.y()).arg(there.width()).arg(there.height())
                           .arg(a->width()).arg(a->height());
                break;
            }
        }
        // And scrolled to, it shows whole in the strip.
        QScrollBar *bar = area->horizontalScrollBar();
        const int right = c->mapTo(content, QPoint(c->width(), 0)).x();
        bar->setValue(qBound(0, right - area->viewport()->width(), bar->maximum()));
        const QRect seen(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
        if (!area->viewport()->rect().contains(seen))
            cut << QStringLiteral("%1 not shown when scrolled to (%2,%3)").arg(c->objectName()).arg(seen.x()).arg(seen.y());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    // A bar only where the page is wider than the strip.
    const bool wider = content->width() > area->viewport()->width();
    QCOMPARE(area->horizontalScrollBar()->isVisible(), wider);
    if (wider) {
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        settle();
        const QString dir = QStringLiteral(KARVELLO_ARTIFACTS "/propertyscroll");
        QDir().mkpath(dir);
        w->grab().save(dir + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_")) + QStringLiteral(".png"));
    }
    w->hide();
}

// The screen of an operator's desktop, as the operator tour looks at it: 96 dots per inch.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    tst_PropertyScroll test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_propertyscroll.moc"
