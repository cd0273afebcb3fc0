// The effect factory, the catalogue, the random effect and the filling of the effect combos.
#include "cledanimatecatalogue.h"
#include "effectcombo.h"
#include "uihelpers.h"
#include "cledanimateimmediately.h"
#include "cledanimatemosaics.h"
#include "cledanimaterandom.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <climits>

namespace {

// An effect that records its own deletion, to see the factories delete the old object.
class TracedEffect : public CLedBaseAnimate
{
public:
    // The flag belongs to the caller and is written by the destructor, so it has to outlive the
    // effect.
    explicit TracedEffect(bool *deleted) : m_deleted(deleted) {}
    ~TracedEffect() override { *m_deleted = true; }
    // Paints nothing; the override is there so that the class can be instantiated.
    int draw(QPainter *, int, int, int, int, const QPixmap *, int, const QPixmap *) override { return 1; }

private:
    bool *m_deleted;
};

QString kindOf(CLedBaseAnimate *effect)
{
    // The order of the casts matters. Random, immediate and empty effects are CLedAnimate objects
    // too, as flags() verifies, so testing for CLedAnimate first would report all of them as
    // "numbered".
    if (dynamic_cast<CLedAnimateRandom *>(effect))
        return QStringLiteral("random");
    if (dynamic_cast<CLedAnimateImmediately *>(effect))
        return QStringLiteral("immediately");
    if (dynamic_cast<CLedAnimateMosaics *>(effect))
        return QStringLiteral("nothing");
    if (dynamic_cast<CLedAnimate *>(effect))
        return QStringLiteral("numbered");
    return QStringLiteral("other");
}

// scriptedRandom takes no arguments, so a test hands it the next value through this variable. It
// has to be set before the call that makes a random effect choose.
int gNextRandom = 0;
int scriptedRandom()
{
    return gNextRandom;
}

// Paints the effect at full progress over a blue 8 x 4 picture and tells whether the red
// content shows.
bool paintsContent(CLedBaseAnimate *effect, int progress)
{
    QPixmap content(8, 4);
    content.fill(Qt::red);
    QImage target(8, 4, QImage::Format_ARGB32);
    target.fill(Qt::blue);
    QPainter painter(&target);
    // The corners 7, 3 are the last pixels of the 8 x 4 picture, and no old page is given.
    effect->draw(&painter, 0, 0, 7, 3, &content, progress, nullptr);
    painter.end();
    // One pixel near the middle stands for the picture. It has to be pure red, so half-faded
    // content counts as not shown.
    return target.pixel(4, 2) == qRgb(255, 0, 0);
}

} // namespace

class TestFactory : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name after each test function and each data row, also when
    // the test failed.
    void cleanup();
    void flags_data();
    void flags();
    void everyOfferedNumberIsNumbered();
    void previousIsDeleted();
    void catalogue();
    void randomChoosesAmongTheFirstNine_data();
    void randomChoosesAmongTheFirstNine();
    void randomInnerFollowsExit();
    void randomIsAnimatedChoosesFirst();
    void randomSpread();
    void immediateAndNothing();
    void combo_data();
    void combo();
    void listShowsItsLongestItem_data();
    void listShowsItsLongestItem();
};

void TestFactory::cleanup()
{
    // Takes scriptedRandom out again. Left installed, it would give randomSpread one constant
    // value instead of the program's generator.
    CLedAnimateRandom::setRandomSource(nullptr);
}

void TestFactory::flags_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isExit");
    QTest::addColumn<bool>("clearScreen");

    // For numbers outside 0 to 89 both flags are expected to be false on exit, so the page is
    // neither animated out nor cleared. As an entry the same number still clears the screen.
    QTest::newRow("-1 as exit leaves the page") << -1 << true << "immediately" << false << false;
    QTest::newRow("-1 as entry") << -1 << false << "immediately" << false << true;
    QTest::newRow("0 entry") << 0 << false << "random" << false << true;
    QTest::newRow("0 exit") << 0 << true << "random" << true << true;
    QTest::newRow("1 entry") << 1 << false << "immediately" << false << true;
    QTest::newRow("1 exit") << 1 << true << "immediately" << true << true;
    // 89 is the last number that keeps the requested exit flag; 90 is already treated like -1.
    QTest::newRow("89 paints nothing") << 89 << false << "nothing" << false << true;
    QTest::newRow("89 exit") << 89 << true << "nothing" << true << true;
    QTest::newRow("90 entry") << 90 << false << "immediately" << false << true;
    QTest::newRow("90 exit") << 90 << true << "immediately" << false << false;
    QTest::newRow("-2 exit") << -2 << true << "immediately" << false << false;
    QTest::newRow("INT_MIN exit") << INT_MIN << true << "immediately" << false << false;
    QTest::newRow("INT_MAX entry") << INT_MAX << false << "immediately" << false << true;
}

void TestFactory::flags()
{
    QFETCH(int, number);
    QFETCH(bool, exit);
    QFETCH(QString, kind);
    QFETCH(bool, isExit);
    QFETCH(bool, clearScreen);

    CLedBaseAnimate *effect = createAnimate(number, nullptr, exit);
    QVERIFY(effect);
    QCOMPARE(kindOf(effect), kind);
    auto *numbered = dynamic_cast<CLedAnimate *>(effect);
    // Each number, even one out of range, has to yield a CLedAnimate, because the two flags
    // checked next are its members.
    QVERIFY(numbered);
    QCOMPARE(numbered->isExit, isExit);
    QCOMPARE(numbered->clearScreen, clearScreen);
    delete effect;
}

void TestFactory::everyOfferedNumberIsNumbered()
{
    // 2..88 each give a numbered object with the requested exit flag that clears the screen,
    // and every one draws without harm at the ends of its range and beyond.
    QPixmap content(6, 5);
    content.fill(Qt::red);
    QPixmap old(6, 5);
    old.fill(Qt::green);
    // The target is not filled first, as only the return value of draw is checked here and never
    // the pixels.
    QImage target(6, 5, QImage::Format_ARGB32);
    for (int number = 2; number <= 88; ++number) {
        for (bool exit : {false, true}) {
            CLedBaseAnimate *effect = createAnimate(number, nullptr, exit);
            auto *numbered = dynamic_cast<CLedAnimate *>(effect);
            QVERIFY2(numbered, qPrintable(QString::number(number)));
            QCOMPARE(numbered->isExit, exit);
            QVERIFY(numbered->clearScreen);
            QVERIFY(!effect->isRandom());
            // Each effect gets a painter of its own, so state left behind by one effect cannot
            // reach the next.
            QPainter painter(&target);
            // -5 and 250 lie outside the range of 0 to 100 and still have to return 1.
            for (int progress : {-5, 0, 50, 100, 250})
                QCOMPARE(effect->draw(&painter, 0, 0, 5, 4, &content, progress, &old), 1);
            painter.end();
            delete effect;
        }
    }
}

void TestFactory::previousIsDeleted()
{
    // The numbers cover every kind that kindOf tells apart except "other": immediate (-1, 1, 90),
    // random (0), numbered (2, 55) and nothing (89). A branch that returned early without deleting
    // the previous effect would show up here.
    for (int number : {-1, 0, 1, 2, 55, 89, 90}) {
        bool deleted = false;
        CLedBaseAnimate *effect = createAnimate(number, new TracedEffect(&deleted), true);
        // Checked before the new effect is deleted, so only the factory can have set the flag.
        QVERIFY2(deleted, qPrintable(QString::number(number)));
        delete effect;
    }
    bool deleted = false;
    // createContinueAnimate takes over the previous effect in the same way. Its own result belongs
    // to the caller and is deleted at once.
    delete createContinueAnimate(1, new TracedEffect(&deleted));
    QVERIFY(deleted);
}

void TestFactory::catalogue()
{
    for (int number = 0; number < LED_Effect_Count; ++number) {
        const CLedEffectEntry *entry = effectEntry(number);
        QVERIFY(entry);
        // An entry has to carry the number it is looked up by, so a row inserted or moved in the
        // table fails here.
        QCOMPARE(entry->number, number);
        QVERIFY(QByteArray(entry->className).startsWith("CLedAnimate"));
        // Numbers above LED_Effect_LastOffered keep an entry, but their captions have to be empty
        // for both directions.
        const bool offered = number <= LED_Effect_LastOffered;
        QCOMPARE(!effectCaption(number, 0).isEmpty(), offered);
        QCOMPARE(!effectCaption(number, 1).isEmpty(), offered);
    }
    QVERIFY(!effectEntry(-1));
    QVERIFY(!effectEntry(90));
    QCOMPARE(QByteArray(effectEntry(55)->className), QByteArray("CLedAnimateFade"));
    QCOMPARE(effectCaption(0, 0), QStringLiteral("随机"));
    QCOMPARE(effectCaption(2, 0), QStringLiteral("向左平移"));
    QCOMPARE(effectCaption(2, 1), QStringLiteral("向右移出"));
    QCOMPARE(effectCaption(55, 1), QStringLiteral("淡出"));
    QCOMPARE(effectCaption(88, 0), QStringLiteral("缩放"));
    // -1 has no entry in the table yet has a caption, and only in the out list.
    QCOMPARE(effectCaption(-1, 1), QStringLiteral("不清屏"));
    QVERIFY(effectCaption(-1, 0).isEmpty());
}

void TestFactory::randomChoosesAmongTheFirstNine_data()
{
    QTest::addColumn<int>("generated");
    QTest::addColumn<int>("number");
    QTest::newRow("0 gives number 1") << 0 << 1;
    QTest::newRow("1 gives number 2") << 1 << 2;
    QTest::newRow("8 gives number 9") << 8 << 9;
    QTest::newRow("9 gives number 1") << 9 << 1;
    // The rule is generated % 9 + 1. INT_MAX is 2147483647, which leaves 1 when divided by 9,
    // hence number 2.
    QTest::newRow("INT_MAX gives number 2") << INT_MAX << 2;
    // Both negative rows fit folding x to -(x + 1): -1 becomes 0 and gives number 1, INT_MIN
    // becomes INT_MAX and gives number 2. Plain negation would overflow for INT_MIN.
    QTest::newRow("negative value folds back") << -1 << 1;
    QTest::newRow("INT_MIN folds back") << INT_MIN << 2;
}

void TestFactory::randomChoosesAmongTheFirstNine()
{
    QFETCH(int, generated);
    QFETCH(int, number);
    // The mapping is checked on its own first, then through an object that draws the same value
    // from the scripted source.
    QCOMPARE(CLedAnimateRandom::numberFor(generated), number);

    gNextRandom = generated;
    CLedAnimateRandom::setRandomSource(&scriptedRandom);
    auto *random = static_cast<CLedAnimateRandom *>(createAnimate(0, nullptr, false));
    QVERIFY(random->isRandom());
    // The inner effect is not made by the factory. It stays null until reselect, draw or
    // isAnimated asks for one.
    QVERIFY(!random->innerEffect);
    random->reselect();
    QVERIFY(random->innerEffect);
    // Number 1 is the immediate effect, and a number whose entry has no create function is
    // expected to fall back to it; any other number must not.
    QCOMPARE(kindOf(random->innerEffect) == QStringLiteral("immediately"), number == 1 || !effectEntry(number)->create);
    // Every one of the first nine in-effects shows the whole content when complete.
    QVERIFY(paintsContent(random, 100));
    delete random;
}

void TestFactory::randomInnerFollowsExit()
{
    CLedAnimateRandom::setRandomSource(&scriptedRandom);
    for (bool exit : {false, true}) {
        // 3 selects number 4, which differs from the number 1 chosen further down, so the
        // replacement can be seen.
        gNextRandom = 3;
        auto *random = static_cast<CLedAnimateRandom *>(createAnimate(0, nullptr, exit));
        // The first draw chooses the inner effect; an out-effect at its end shows nothing.
        QCOMPARE(paintsContent(random, 100), !exit);
        auto *inner = dynamic_cast<CLedAnimate *>(random->innerEffect);
        QVERIFY(inner);
        QCOMPARE(inner->isExit, exit);
        QVERIFY(inner->clearScreen);
        // A new cycle replaces the inner effect with one of the same direction.
        gNextRandom = 0;
        // The object behind inner is replaced by this call, so the checks below read innerEffect
        // afresh instead of using that pointer.
        random->reselect();
        QCOMPARE(kindOf(random->innerEffect), QStringLiteral("immediately"));
        QCOMPARE(static_cast<CLedAnimate *>(random->innerEffect)->isExit, exit);
        // The random effect answers for its inner effect, and the immediate one is not animated.
        QCOMPARE(random->isAnimated(), false);
        delete random;
    }
}

void TestFactory::randomIsAnimatedChoosesFirst()
{
    gNextRandom = 0; // number 1: immediately, not animated
    CLedAnimateRandom::setRandomSource(&scriptedRandom);
    CLedBaseAnimate *random = createAnimate(0, nullptr, false);
    // No draw or reselect has come before, so isAnimated has to choose the inner effect itself
    // before it can answer. The next check confirms that the choice was kept.
    QVERIFY(!random->isAnimated());
    QVERIFY(static_cast<CLedAnimateRandom *>(random)->innerEffect);
    delete random;
}

void TestFactory::randomSpread()
{
    // The program's generator spreads its choices over all nine numbers.
    QVector<int> counts(10, 0);
    const CLedAnimateRandom::RandomSource source = CLedAnimateRandom::randomSource();
    for (int i = 0; i < 9000; ++i)
        ++counts[CLedAnimateRandom::numberFor(source())];
    QCOMPARE(counts[0], 0);
    // An even spread gives 9000 / 9 = 1000 for each number. Chance moves a count by about 30, so
    // limits 300 away do not fail at random yet still catch a number that is clearly favoured or
    // starved.
    for (int number = 1; number <= 9; ++number)
        QVERIFY2(counts[number] > 700 && counts[number] < 1300,
                 qPrintable(QStringLiteral("number %1 chosen %2 times").arg(number).arg(counts[number])));
}

void TestFactory::immediateAndNothing()
{
    CLedBaseAnimate *in = createAnimate(1, nullptr, false);
    CLedBaseAnimate *out = createAnimate(1, nullptr, true);
    CLedBaseAnimate *keep = createAnimate(-1, nullptr, true);
    CLedBaseAnimate *nothing = createAnimate(89, nullptr, false);
    QVERIFY(!in->isAnimated());
    QVERIFY(!out->isAnimated());
    QVERIFY(!keep->isAnimated());
    // The effect that paints nothing still counts as animated, unlike the immediate ones.
    QVERIFY(nothing->isAnimated());
    // Immediate effects have their final look from progress 0: the entry shows the content, the
    // exit has already removed it.
    QVERIFY(paintsContent(in, 0));
    QVERIFY(!paintsContent(out, 0));
    QVERIFY(paintsContent(keep, 50)); // the page stays shown until the phase ends
    QVERIFY(!paintsContent(nothing, 100));
    delete in;
    delete out;
    delete keep;
    delete nothing;
}

void TestFactory::combo_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("lastData");
    // 89 items are the numbers 0 to 88. The out list has one more, which carries -1.
    QTest::newRow("in list") << 0 << 89 << "立即显示" << "缩放" << 88;
    QTest::newRow("out list") << 1 << 90 << "立即清除" << "不清屏" << -1;
    // With a single item there is no second caption, and the empty string tells combo() to skip
    // that check.
    QTest::newRow("list 2: only random") << 2 << 1 << QString() << "随机" << 0;
    QTest::newRow("list -1: only random") << -1 << 1 << QString() << "随机" << 0;
}

void TestFactory::combo()
{
    QFETCH(int, list);
    QFETCH(int, count);
    QFETCH(QString, second);
    QFETCH(QString, last);
    QFETCH(int, lastData);

    QComboBox combo;
    // This item has to be gone after the fill, or the count and the first caption are wrong.
    combo.addItem(QStringLiteral("left over"));
    fillEffectCombo(&combo, list);
    fillEffectCombo(&combo, list); // filling again starts from an empty box
    QCOMPARE(combo.count(), count);
    QCOMPARE(combo.itemText(0), QStringLiteral("随机"));
    QCOMPARE(combo.itemData(0).toInt(), 0);
    if (!second.isEmpty())
        QCOMPARE(combo.itemText(1), second);
    QCOMPARE(combo.itemText(count - 1), last);
    QCOMPARE(combo.itemData(count - 1).toInt(), lastData);
    // For the first 89 items the position equals the effect number. The limit leaves out position
    // 89 of the out list, whose data is -1.
    for (int i = 0; i < qMin(count, 89); ++i) {
        // toInt would also accept a number stored as text, so the stored type is checked as well.
        QCOMPARE(combo.itemData(i).type(), QVariant::Int);
        QCOMPARE(combo.itemData(i).toInt(), i);
        // Lists other than 1 take their captions from list 0.
        QCOMPARE(combo.itemText(i), effectCaption(i, list == 1 ? 1 : 0));
    }
}

void TestFactory::listShowsItsLongestItem_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QStringList>("items");
    // A list of 0 or more is filled by fillEffectCombo and needs no items; -2 makes the test fill
    // the box from the items column.
    QTest::newRow("effects in") << 0 << QStringList();
    QTest::newRow("effects out") << 1 << QStringList();
    // Full-width brackets: their advance is far wider than their ink, by which Qt's own hint goes.
    QTest::newRow("full-width names") << -2 << QStringList{QStringLiteral("标准"), QStringLiteral("项目符号（实心圆）")};
    QTest::newRow("long latin name") << -2 << QStringList{QStringLiteral("a"), QStringLiteral("Anticlockwise wipe from bottom right")};
}

// In a layout squeezed far below what it holds, a filled list keeps the room its longest item
// needs in its field, and it follows its items when they are filled again.
void TestFactory::listShowsItsLongestItem()
{
    QFETCH(int, list);
    QFETCH(QStringList, items);
    // A set font and size keep the measured widths from following the default font of the desktop.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QWidget holder;
    // The layout and the combo are children of holder, which deletes them when it goes out of
    // scope.
    auto *layout = new QHBoxLayout(&holder);
    auto *combo = new QComboBox(&holder);
    layout->addWidget(combo);
    const auto fill = [&] {
        if (list >= 0) {
            // fitComboToItems is not called in this branch, so fillEffectCombo has to leave the
            // box fitted by itself.
            fillEffectCombo(combo, list);
        } else {
            combo->clear();
            combo->addItems(items);
            fitComboToItems(combo);
        }
    };
    // First a short list, as a list may be before its language is loaded.
    combo->addItem(QStringLiteral("x"));
    fitComboToItems(combo);
    // QComboBox remembers its size hints, so a width measured for "x" could survive into the
    // longer list unless filling refreshes it.
    combo->minimumSizeHint(); // measured while the list is short, as a layout would
    fill();
    // 40 pixels is less than the lists need, so only the minimum width of the combo can keep the
    // field open.
    holder.resize(40, 40);
    holder.show();
    // Geometry is read only once the window is shown and the layout has run.
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    // Widths are measured by advance rather than by ink, which is what makes the full-width
    // brackets count.
    int longest = 0;
    for (int i = 0; i < combo->count(); ++i)
        longest = qMax(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    // initFrom copies only the general widget state, so the frame is set by hand; the style may
    // use it to place the field.
    option.frame = combo->hasFrame();
    // The style is asked for the text field alone, without the arrow button.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // The text has to fit with two pixels to spare: a longest item of 100 pixels needs a field of
    // 102.
    QVERIFY2(field.width() - 2 >= longest, qPrintable(QStringLiteral("%1 < %2").arg(field.width() - 2).arg(longest)));
    QVERIFY(combo->width() >= combo->sizeHint().width());
}

QTEST_MAIN(TestFactory)
#include "tst_cledanimatefactory.moc"
