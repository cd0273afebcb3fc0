/*
 * Ties each effect number to its animation class and its captions, and creates the animation
 * objects. One constant table, in which the row index is the effect number, serves all lookups by
 * number: effectEntry checks the range and hands out a row, effectCaption picks one of its two
 * captions, and createAnimate calls its maker and sets the flags for the phase.
 * createContinueAnimate does not use the table but chooses by direction. Both creators delete the
 * animation they are given and return a new one, so the caller must put the result in place of its
 * old pointer.
 */
#include "cledanimatecatalogue.h"

#include "cledanimatebounce.h"
#include "cledanimatecircle.h"
#include "cledanimatecircleclose.h"
#include "cledanimatecircleopen.h"
#include "cledanimateclosehorizontal.h"
#include "cledanimateclosevertical.h"
#include "cledanimatecontinue.h"
#include "cledanimateextrudetobottom.h"
#include "cledanimateextrudetoleft.h"
#include "cledanimateextrudetoright.h"
#include "cledanimateextrudetotop.h"
#include "cledanimatefade.h"
#include "cledanimatefilm.h"
#include "cledanimateflicker.h"
#include "cledanimatefocus.h"
#include "cledanimateframe.h"
#include "cledanimateimmediately.h"
#include "cledanimateinterlacehorizontal.h"
#include "cledanimateinterlacevertical.h"
#include "cledanimatelaserbottom.h"
#include "cledanimatelaserleft.h"
#include "cledanimatelaserright.h"
#include "cledanimatelasertop.h"
#include "cledanimatemosaics.h"
#include "cledanimateopenfrombottom.h"
#include "cledanimateopenfromlb.h"
#include "cledanimateopenfromleft.h"
#include "cledanimateopenfromlt.h"
#include "cledanimateopenfromrb.h"
#include "cledanimateopenfromright.h"
#include "cledanimateopenfromrt.h"
#include "cledanimateopenfromtop.h"
#include "cledanimateopenhorizontal.h"
#include "cledanimateopenvertical.h"
#include "cledanimatepoint.h"
#include "cledanimaterandom.h"
#include "cledanimaterangle.h"
#include "cledanimaterollfrombottom.h"
#include "cledanimaterollfromleft.h"
#include "cledanimaterollfromright.h"
#include "cledanimaterollfromtop.h"
#include "cledanimatescale.h"
#include "cledanimatesector.h"
#include "cledanimatesectoropen.h"
#include "cledanimateshutterhorizontal.h"
#include "cledanimateshuttervertical.h"
#include "cledanimatetobottom.h"
#include "cledanimatetoleft.h"
#include "cledanimatetoright.h"
#include "cledanimatetotop.h"
#include "cledanimateturnhorizontal.h"
#include "cledanimateturnvertical.h"
#include "cledanimatezoom.h"


namespace {

// Gives each class a plain function whose address can stand in a table row, as a constructor has
// no address. A class named in a row must derive from CLedAnimate, leave no pure virtual method
// open and have a default constructor, otherwise its row does not compile.
template <class Effect>
CLedAnimate *makeEffect()
{
    // The object passes to the caller, who has to delete it.
    return new Effect;
}

// Kept apart from the table because this choice of the out list has no row and no class. The u8
// prefix fixes the bytes as UTF-8 whatever character set the compiler uses, which the fromUtf8
// calls below depend on. From C++20 on such literals are of type char8_t and no longer initialise
// a const char pointer, here and in the table.
const char *const kCaptionKeepContent = u8"不清屏";

// Number, class, in caption, out caption, maker. An effect is added by writing its class and
// naming it in its row.
const CLedEffectEntry kCatalogue[LED_Effect_Count] = {
    {0, "CLedAnimateRandom", u8"随机", u8"随机", &makeEffect<CLedAnimateRandom>},
    {1, "CLedAnimateImmediately", u8"立即显示", u8"立即清除", &makeEffect<CLedAnimateImmediately>},
    {2, "CLedAnimateToLeft", u8"向左平移", u8"向右移出", &makeEffect<CLedAnimateToLeft>},
    {3, "CLedAnimateToTop", u8"向上平移", u8"向下移出", &makeEffect<CLedAnimateToTop>},
    {4, "CLedAnimateToRight", u8"向右平移", u8"向左移出", &makeEffect<CLedAnimateToRight>},
    {5, "CLedAnimateToBottom", u8"向下平移", u8"向上移出", &makeEffect<CLedAnimateToBottom>},
    {6, "CLedAnimateOpenFromLeft", u8"从左展开", u8"从右擦除", &makeEffect<CLedAnimateOpenFromLeft>},
    {7, "CLedAnimateOpenFromTop", u8"从上展开", u8"从下擦除", &makeEffect<CLedAnimateOpenFromTop>},
    {8, "CLedAnimateOpenFromRight", u8"从右展开", u8"从左擦除", &makeEffect<CLedAnimateOpenFromRight>},
    {9, "CLedAnimateOpenFromBottom", u8"从下展开", u8"从上擦除", &makeEffect<CLedAnimateOpenFromBottom>},
    {10, "CLedAnimateCloseHorizontal", u8"左右合", u8"左右开", &makeEffect<CLedAnimateCloseHorizontal>},
    {11, "CLedAnimateCloseVertical", u8"上下合", u8"上下开", &makeEffect<CLedAnimateCloseVertical>},
    {12, "CLedAnimateOpenHorizontal", u8"左右开", u8"左右合", &makeEffect<CLedAnimateOpenHorizontal>},
    {13, "CLedAnimateOpenVertical", u8"上下开", u8"上下合", &makeEffect<CLedAnimateOpenVertical>},
    {14, "CLedAnimateOpenFromLT", u8"左上展开", u8"右下擦除", &makeEffect<CLedAnimateOpenFromLT>},
    {15, "CLedAnimateOpenFromRT", u8"右上展开", u8"左下擦除", &makeEffect<CLedAnimateOpenFromRT>},
    {16, "CLedAnimateOpenFromRB", u8"右下展开", u8"左上擦除", &makeEffect<CLedAnimateOpenFromRB>},
    {17, "CLedAnimateOpenFromLB", u8"左下展开", u8"右上擦除", &makeEffect<CLedAnimateOpenFromLB>},
    {18, "CLedAnimateExtrudeToLeft", u8"向左拉伸", u8"向右收缩", &makeEffect<CLedAnimateExtrudeToLeft>},
    {19, "CLedAnimateExtrudeToTop", u8"向上拉伸", u8"向下收缩", &makeEffect<CLedAnimateExtrudeToTop>},
    {20, "CLedAnimateExtrudeToRight", u8"向右拉伸", u8"向左收缩", &makeEffect<CLedAnimateExtrudeToRight>},
    {21, "CLedAnimateExtrudeToBottom", u8"向下拉伸", u8"向上收缩", &makeEffect<CLedAnimateExtrudeToBottom>},
    {22, "CLedAnimateRollFromLeft", u8"左卷帘", u8"左回卷", &makeEffect<CLedAnimateRollFromLeft>},
    {23, "CLedAnimateRollFromTop", u8"上卷帘", u8"上回卷", &makeEffect<CLedAnimateRollFromTop>},
    {24, "CLedAnimateRollFromRight", u8"右卷帘", u8"右回卷", &makeEffect<CLedAnimateRollFromRight>},
    {25, "CLedAnimateRollFromBottom", u8"下卷帘", u8"下回卷", &makeEffect<CLedAnimateRollFromBottom>},
    {26, "CLedAnimateLaserLeft", u8"镭射左", u8"镭射右擦除", &makeEffect<CLedAnimateLaserLeft>},
    {27, "CLedAnimateLaserTop", u8"镭射上", u8"镭射下擦除", &makeEffect<CLedAnimateLaserTop>},
    {28, "CLedAnimateLaserRight", u8"镭射右", u8"镭射左擦除", &makeEffect<CLedAnimateLaserRight>},
    {29, "CLedAnimateLaserBottom", u8"镭射下", u8"镭射上擦除", &makeEffect<CLedAnimateLaserBottom>},
    {30, "CLedAnimateSectorOpen_left", u8"左扇开", u8"左扇合擦除", &makeEffect<CLedAnimateSectorOpen_left>},
    {31, "CLedAnimateSectorOpen_top", u8"上扇开", u8"上扇合擦除", &makeEffect<CLedAnimateSectorOpen_top>},
    {32, "CLedAnimateSectorOpen_right", u8"右扇开", u8"右扇合擦除", &makeEffect<CLedAnimateSectorOpen_right>},
    {33, "CLedAnimateSectorOpen_bottom", u8"下扇开", u8"下扇合擦除", &makeEffect<CLedAnimateSectorOpen_bottom>},
    {34, "CLedAnimateSectorClose_left", u8"左扇合", u8"左扇开擦除", &makeEffect<CLedAnimateSectorClose_left>},
    {35, "CLedAnimateSectorClose_top", u8"上扇合", u8"上扇开擦除", &makeEffect<CLedAnimateSectorClose_top>},
    {36, "CLedAnimateSectorClose_right", u8"右扇合", u8"右扇开擦除", &makeEffect<CLedAnimateSectorClose_right>},
    {37, "CLedAnimateSectorClose_bottom", u8"下扇合", u8"下扇开擦除", &makeEffect<CLedAnimateSectorClose_bottom>},
    {38, "CLedAnimateCircleAlong", u8"顺时针开", u8"逆时针擦除", &makeEffect<CLedAnimateCircleAlong>},
    {39, "CLedAnimateCircleInverse", u8"逆时针开", u8"顺时针擦除", &makeEffect<CLedAnimateCircleInverse>},
    {40, "CLedAnimateCircleAlong_double", u8"双顺时针开", u8"双逆时针擦除", &makeEffect<CLedAnimateCircleAlong_double>},
    {41, "CLedAnimateCircleInverse_double", u8"双逆时针开", u8"双顺时针擦除", &makeEffect<CLedAnimateCircleInverse_double>},
    {42, "CLedAnimateSectorAlong_LT", u8"左上顺时针开", u8"左上逆时针擦除", &makeEffect<CLedAnimateSectorAlong_LT>},
    {43, "CLedAnimateSectorAlong_RT", u8"右上顺时针开", u8"右上逆时针擦除", &makeEffect<CLedAnimateSectorAlong_RT>},
    {44, "CLedAnimateSectorAlong_RB", u8"右下顺时针开", u8"右下逆时针擦除", &makeEffect<CLedAnimateSectorAlong_RB>},
    {45, "CLedAnimateSectorAlong_LB", u8"左下顺时针开", u8"左下逆时针擦除", &makeEffect<CLedAnimateSectorAlong_LB>},
    {46, "CLedAnimateSectorInverse_LT", u8"左上逆时针开", u8"左上顺时针擦除", &makeEffect<CLedAnimateSectorInverse_LT>},
    {47, "CLedAnimateSectorInverse_RT", u8"右上逆时针开", u8"右上顺时针擦除", &makeEffect<CLedAnimateSectorInverse_RT>},
    {48, "CLedAnimateSectorInverse_RB", u8"右下逆时针开", u8"右下顺时针擦除", &makeEffect<CLedAnimateSectorInverse_RB>},
    {49, "CLedAnimateSectorInverse_LB", u8"左下逆时针开", u8"左下顺时针擦除", &makeEffect<CLedAnimateSectorInverse_LB>},
    {50, "CLedAnimateInterlaceHorizontal", u8"水平穿插", u8"水平穿插", &makeEffect<CLedAnimateInterlaceHorizontal>},
    {51, "CLedAnimateInterlaceVertical", u8"垂直穿插", u8"垂直穿插", &makeEffect<CLedAnimateInterlaceVertical>},
    {52, "CLedAnimateShutterHorizontal", u8"水平百叶窗", u8"水平百叶窗", &makeEffect<CLedAnimateShutterHorizontal>},
    {53, "CLedAnimateShutterVertical", u8"垂直百叶窗", u8"垂直百叶窗", &makeEffect<CLedAnimateShutterVertical>},
    {54, "CLedAnimateFlicker", u8"闪烁", u8"闪烁", &makeEffect<CLedAnimateFlicker>},
    {55, "CLedAnimateFade", u8"淡入", u8"淡出", &makeEffect<CLedAnimateFade>},
    {56, "CLedAnimateCircleOpen", u8"圆形展开", u8"圆形收缩擦除", &makeEffect<CLedAnimateCircleOpen>},
    {57, "CLedAnimateCircleClose", u8"圆形闭合", u8"圆形展开擦除", &makeEffect<CLedAnimateCircleClose>},
    {58, "CLedAnimateTurnHorizontal", u8"水平翻转", u8"水平翻转", &makeEffect<CLedAnimateTurnHorizontal>},
    {59, "CLedAnimateTurnVertical", u8"垂直翻转", u8"垂直翻转", &makeEffect<CLedAnimateTurnVertical>},
    {60, "CLedAnimatePointLeft", u8"分散左拉", u8"散粒右移出", &makeEffect<CLedAnimatePointLeft>},
    {61, "CLedAnimatePointTop", u8"冒泡", u8"散粒下移出", &makeEffect<CLedAnimatePointTop>},
    {62, "CLedAnimatePointRight", u8"分散右拉", u8"散粒左移出", &makeEffect<CLedAnimatePointRight>},
    {63, "CLedAnimatePointBottom", u8"落雪", u8"散粒上移出", &makeEffect<CLedAnimatePointBottom>},
    {64, "CLedAnimateFrameLeft", u8"画格左展开", u8"画格右擦除", &makeEffect<CLedAnimateFrameLeft>},
    {65, "CLedAnimateFrameTop", u8"画格上展开", u8"画格下擦除", &makeEffect<CLedAnimateFrameTop>},
    {66, "CLedAnimateFrameRight", u8"画格右展开", u8"画格左擦除", &makeEffect<CLedAnimateFrameRight>},
    {67, "CLedAnimateFrameBottom", u8"画格下展开", u8"画格上擦除", &makeEffect<CLedAnimateFrameBottom>},
    {68, "CLedAnimateZoomLeft", u8"收缩左", u8"放大右移出", &makeEffect<CLedAnimateZoomLeft>},
    {69, "CLedAnimateZoomTop", u8"收缩上", u8"放大下移出", &makeEffect<CLedAnimateZoomTop>},
    {70, "CLedAnimateZoomRight", u8"收缩右", u8"放大左移出", &makeEffect<CLedAnimateZoomRight>},
    {71, "CLedAnimateZoomBottom", u8"收缩下", u8"放大上移出", &makeEffect<CLedAnimateZoomBottom>},
    {72, "CLedAnimateFilmLeft", u8"胶卷左", u8"胶卷右", &makeEffect<CLedAnimateFilmLeft>},
    {73, "CLedAnimateFilmTop", u8"胶卷上", u8"胶卷下", &makeEffect<CLedAnimateFilmTop>},
    {74, "CLedAnimateFilmRight", u8"胶卷右", u8"胶卷左", &makeEffect<CLedAnimateFilmRight>},
    {75, "CLedAnimateFilmBottom", u8"胶卷下", u8"胶卷上", &makeEffect<CLedAnimateFilmBottom>},
    {76, "CLedAnimateFocusLeft", u8"聚焦左", u8"分散右", &makeEffect<CLedAnimateFocusLeft>},
    {77, "CLedAnimateFocusTop", u8"聚焦上", u8"分散下", &makeEffect<CLedAnimateFocusTop>},
    {78, "CLedAnimateFocusRight", u8"聚焦右", u8"分散左", &makeEffect<CLedAnimateFocusRight>},
    {79, "CLedAnimateFocusBottom", u8"聚焦下", u8"分散上", &makeEffect<CLedAnimateFocusBottom>},
    {80, "CLedAnimateRangleLeft", u8"左翻页", u8"左翻页", &makeEffect<CLedAnimateRangleLeft>},
    {81, "CLedAnimateRangleTop", u8"上翻页", u8"上翻页", &makeEffect<CLedAnimateRangleTop>},
    {82, "CLedAnimateRangleRight", u8"右翻页", u8"右翻页", &makeEffect<CLedAnimateRangleRight>},
    {83, "CLedAnimateRangleBottom", u8"下翻页", u8"下翻页", &makeEffect<CLedAnimateRangleBottom>},
    {84, "CLedAnimateBounceLeft", u8"向左弹跳", u8"向左弹跳", &makeEffect<CLedAnimateBounceLeft>},
    {85, "CLedAnimateBounceTop", u8"向上弹跳", u8"向上弹跳", &makeEffect<CLedAnimateBounceTop>},
    {86, "CLedAnimateBounceRight", u8"向右弹跳", u8"向右弹跳", &makeEffect<CLedAnimateBounceRight>},
    {87, "CLedAnimateBounceBottom", u8"向下弹跳", u8"向下弹跳", &makeEffect<CLedAnimateBounceBottom>},
    {88, "CLedAnimateScale", u8"缩放", u8"缩放", &makeEffect<CLedAnimateScale>},
    {89, "CLedAnimateMosaics", nullptr, nullptr, &makeEffect<CLedAnimateMosaics>},
};

} // namespace

// The number is used directly as the index, and the number written in the row is not compared with
// it. Row n must therefore hold effect n: a row inserted or removed in the middle would give every
// later number the class and captions of a neighbour.
const CLedEffectEntry *effectEntry(int number)
{
    // As unsigned, a negative number becomes a very large one (-1 turns into 4294967295 with 32
    // bits), so one comparison rejects both ends of the range.
    if (static_cast<unsigned>(number) >= static_cast<unsigned>(LED_Effect_Count))
        return nullptr;
    // Points into the constant table, so it stays valid for the whole run and must not be deleted.
    return &kCatalogue[number];
}

// List 0 is the in list and list 1 the out list. Number 2 gives "向左平移" in the first and "向右移出" in
// the second, because an effect leaves the way it came.
QString effectCaption(int number, int list)
{
    // Has to come before the lookup, which finds no row for this number and would end in an empty
    // caption. In list 0 the same number does end that way.
    if (list == 1 && number == LED_Effect_KeepContent)
        return QString::fromUtf8(kCaptionKeepContent);
    const CLedEffectEntry *entry = effectEntry(number);
    if (!entry)
        return QString();
    // A list other than 0 and 1 has no captions and gives an empty string, even for a known
    // effect.
    const char *caption = list == 0 ? entry->captionIn : list == 1 ? entry->captionOut : nullptr;
    // Row 89 has a class but null captions, so an empty result does not prove that a number is
    // unknown; a null from effectEntry does.
    return caption ? QString::fromUtf8(caption) : QString();
}

// Takes over previous, which may be null, and returns an object that the caller owns. The result
// is never null, whatever the number, so it can be used without a test.
CLedBaseAnimate *createAnimate(int number, CLedBaseAnimate *previous, bool exit)
{
    // Done before the number is looked at, so the old animation is gone for an unknown number too,
    // and the caller must not use its pointer again. Deleting through the base pointer needs a
    // virtual destructor in CLedBaseAnimate.
    delete previous;

    const CLedEffectEntry *entry = effectEntry(number);
    if (!entry) {
        // The out list's "leave the content on the screen" and every unknown number: show the
        // content until the phase ends, and tell the owner not to clear the page.
        auto *fallback = new CLedAnimateImmediately;
        // Stays false in the exit phase as well: the object has to behave as an entry effect,
        // which shows the content. As an out-effect the same class is the catalogue's "立即清除",
        // which clears at once.
        fallback->isExit = false;
        // Only the exit phase keeps the page. An unknown number in the entry phase gets true, like
        // the regular effects.
        fallback->clearScreen = !exit;
        return fallback;
    }

    // The second choice covers a row without a maker. If LED_Effect_Count grows before its rows
    // are written, the rows left out at the end are filled with zeros, so their create is null.
    // Unlike the fallback above, such an effect still follows the exit flag.
    CLedAnimate *effect = entry->create ? entry->create() : new CLedAnimateImmediately;
    // The same class serves both phases and the flag tells it which one to paint;
    // CLedAnimateBounce::draw, for example, uses it to run its movement backwards. It must be set
    // before the first frame is drawn.
    effect->isExit = exit;
    // Set in both phases, so only the fallback above can ask for the page to be left as it is.
    effect->clearScreen = true;
    return effect;
}

// The continuous movements have no effect number and no caption, hence a creator of their own. It
// does not set isExit or clearScreen, which keep the values the constructor gave them.
CLedBaseAnimate *createContinueAnimate(int direction, CLedBaseAnimate *previous)
{
    // The same rule as in createAnimate: previous may be null and is gone after the call,
    // whichever direction follows.
    delete previous;
    switch (direction) {
    case 0:
        return new CLedAnimateContinueToLeft;
    case 1:
        return new CLedAnimateContinueToTop;
    // Takes every value but 0 and 1, negative ones included, so here too the caller always gets an
    // object.
    default:
        return new CLedAnimateContinueToRight;
    }
}
