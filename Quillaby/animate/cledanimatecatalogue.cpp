#include "cledanimatecatalogue.h"

#include "cledanimatecontinue.h"
#include "cledanimatefade.h"
#include "cledanimateimmediately.h"
#include "cledanimatemosaics.h"
#include "cledanimaterandom.h"

#include <QComboBox>
#include <QIcon>

namespace {

template <class Effect>
CLedAnimate *makeEffect()
{
    return new Effect;
}

const char *const kCaptionKeepContent = u8"不清屏";

// Number, class, in caption, out caption, maker. An effect is added by writing its class and
// naming it in its row.
const CLedEffectEntry kCatalogue[LED_Effect_Count] = {
    {0, "CLedAnimateRandom", u8"随机", u8"随机", &makeEffect<CLedAnimateRandom>},
    {1, "CLedAnimateImmediately", u8"立即显示", u8"立即清除", &makeEffect<CLedAnimateImmediately>},
    {2, "CLedAnimateToLeft", u8"向左平移", u8"向右移出", nullptr},
    {3, "CLedAnimateToTop", u8"向上平移", u8"向下移出", nullptr},
    {4, "CLedAnimateToRight", u8"向右平移", u8"向左移出", nullptr},
    {5, "CLedAnimateToBottom", u8"向下平移", u8"向上移出", nullptr},
    {6, "CLedAnimateOpenFromLeft", u8"从左展开", u8"从右擦除", nullptr},
    {7, "CLedAnimateOpenFromTop", u8"从上展开", u8"从下擦除", nullptr},
    {8, "CLedAnimateOpenFromRight", u8"从右展开", u8"从左擦除", nullptr},
    {9, "CLedAnimateOpenFromBottom", u8"从下展开", u8"从上擦除", nullptr},
    {10, "CLedAnimateCloseHorizontal", u8"左右合", u8"左右开", nullptr},
    {11, "CLedAnimateCloseVertical", u8"上下合", u8"上下开", nullptr},
    {12, "CLedAnimateOpenHorizontal", u8"左右开", u8"左右合", nullptr},
    {13, "CLedAnimateOpenVertical", u8"上下开", u8"上下合", nullptr},
    {14, "CLedAnimateOpenFromLT", u8"左上展开", u8"右下擦除", nullptr},
    {15, "CLedAnimateOpenFromRT", u8"右上展开", u8"左下擦除", nullptr},
    {16, "CLedAnimateOpenFromRB", u8"右下展开", u8"左上擦除", nullptr},
    {17, "CLedAnimateOpenFromLB", u8"左下展开", u8"右上擦除", nullptr},
    {18, "CLedAnimateExtrudeToLeft", u8"向左拉伸", u8"向右收缩", nullptr},
    {19, "CLedAnimateExtrudeToTop", u8"向上拉伸", u8"向下收缩", nullptr},
    {20, "CLedAnimateExtrudeToRight", u8"向右拉伸", u8"向左收缩", nullptr},
    {21, "CLedAnimateExtrudeToBottom", u8"向下拉伸", u8"向上收缩", nullptr},
    {22, "CLedAnimateRollFromLeft", u8"左卷帘", u8"左回卷", nullptr},
    {23, "CLedAnimateRollFromTop", u8"上卷帘", u8"上回卷", nullptr},
    {24, "CLedAnimateRollFromRight", u8"右卷帘", u8"右回卷", nullptr},
    {25, "CLedAnimateRollFromBottom", u8"下卷帘", u8"下回卷", nullptr},
    {26, "CLedAnimateLaserLeft", u8"镭射左", u8"镭射右擦除", nullptr},
    {27, "CLedAnimateLaserTop", u8"镭射上", u8"镭射下擦除", nullptr},
    {28, "CLedAnimateLaserRight", u8"镭射右", u8"镭射左擦除", nullptr},
    {29, "CLedAnimateLaserBottom", u8"镭射下", u8"镭射上擦除", nullptr},
    {30, "CLedAnimateSectorOpen_left", u8"左扇开", u8"左扇合擦除", nullptr},
    {31, "CLedAnimateSectorOpen_top", u8"上扇开", u8"上扇合擦除", nullptr},
    {32, "CLedAnimateSectorOpen_right", u8"右扇开", u8"右扇合擦除", nullptr},
    {33, "CLedAnimateSectorOpen_bottom", u8"下扇开", u8"下扇合擦除", nullptr},
    {34, "CLedAnimateSectorClose_left", u8"左扇合", u8"左扇开擦除", nullptr},
    {35, "CLedAnimateSectorClose_top", u8"上扇合", u8"上扇开擦除", nullptr},
    {36, "CLedAnimateSectorClose_right", u8"右扇合", u8"右扇开擦除", nullptr},
    {37, "CLedAnimateSectorClose_bottom", u8"下扇合", u8"下扇开擦除", nullptr},
    {38, "CLedAnimateCircleAlong", u8"顺时针开", u8"逆时针擦除", nullptr},
    {39, "CLedAnimateCircleInverse", u8"逆时针开", u8"顺时针擦除", nullptr},
    {40, "CLedAnimateCircleAlong_double", u8"双顺时针开", u8"双逆时针擦除", nullptr},
    {41, "CLedAnimateCircleInverse_double", u8"双逆时针开", u8"双顺时针擦除", nullptr},
    {42, "CLedAnimateSectorAlong_LT", u8"左上顺时针开", u8"左上逆时针擦除", nullptr},
    {43, "CLedAnimateSectorAlong_RT", u8"右上顺时针开", u8"右上逆时针擦除", nullptr},
    {44, "CLedAnimateSectorAlong_RB", u8"右下顺时针开", u8"右下逆时针擦除", nullptr},
    {45, "CLedAnimateSectorAlong_LB", u8"左下顺时针开", u8"左下逆时针擦除", nullptr},
    {46, "CLedAnimateSectorInverse_LT", u8"左上逆时针开", u8"左上顺时针擦除", nullptr},
    {47, "CLedAnimateSectorInverse_RT", u8"右上逆时针开", u8"右上顺时针擦除", nullptr},
    {48, "CLedAnimateSectorInverse_RB", u8"右下逆时针开", u8"右下顺时针擦除", nullptr},
    {49, "CLedAnimateSectorInverse_LB", u8"左下逆时针开", u8"左下顺时针擦除", nullptr},
    {50, "CLedAnimateInterlaceHorizontal", u8"水平穿插", u8"水平穿插", nullptr},
    {51, "CLedAnimateInterlaceVertical", u8"垂直穿插", u8"垂直穿插", nullptr},
    {52, "CLedAnimateShutterHorizontal", u8"水平百叶窗", u8"水平百叶窗", nullptr},
    {53, "CLedAnimateShutterVertical", u8"垂直百叶窗", u8"垂直百叶窗", nullptr},
    {54, "CLedAnimateFlicker", u8"闪烁", u8"闪烁", nullptr},
    {55, "CLedAnimateFade", u8"淡入", u8"淡出", &makeEffect<CLedAnimateFade>},
    {56, "CLedAnimateCircleOpen", u8"圆形展开", u8"圆形收缩擦除", nullptr},
    {57, "CLedAnimateCircleClose", u8"圆形闭合", u8"圆形展开擦除", nullptr},
    {58, "CLedAnimateTurnHorizontal", u8"水平翻转", u8"水平翻转", nullptr},
    {59, "CLedAnimateTurnVertical", u8"垂直翻转", u8"垂直翻转", nullptr},
    {60, "CLedAnimatePointLeft", u8"分散左拉", u8"散粒右移出", nullptr},
    {61, "CLedAnimatePointTop", u8"冒泡", u8"散粒下移出", nullptr},
    {62, "CLedAnimatePointRight", u8"分散右拉", u8"散粒左移出", nullptr},
    {63, "CLedAnimatePointBottom", u8"落雪", u8"散粒上移出", nullptr},
    {64, "CLedAnimateFrameLeft", u8"画格左展开", u8"画格右擦除", nullptr},
    {65, "CLedAnimateFrameTop", u8"画格上展开", u8"画格下擦除", nullptr},
    {66, "CLedAnimateFrameRight", u8"画格右展开", u8"画格左擦除", nullptr},
    {67, "CLedAnimateFrameBottom", u8"画格下展开", u8"画格上擦除", nullptr},
    {68, "CLedAnimateZoomLeft", u8"收缩左", u8"放大右移出", nullptr},
    {69, "CLedAnimateZoomTop", u8"收缩上", u8"放大下移出", nullptr},
    {70, "CLedAnimateZoomRight", u8"收缩右", u8"放大左移出", nullptr},
    {71, "CLedAnimateZoomBottom", u8"收缩下", u8"放大上移出", nullptr},
    {72, "CLedAnimateFilmLeft", u8"胶卷左", u8"胶卷右", nullptr},
    {73, "CLedAnimateFilmTop", u8"胶卷上", u8"胶卷下", nullptr},
    {74, "CLedAnimateFilmRight", u8"胶卷右", u8"胶卷左", nullptr},
    {75, "CLedAnimateFilmBottom", u8"胶卷下", u8"胶卷上", nullptr},
    {76, "CLedAnimateFocusLeft", u8"聚焦左", u8"分散右", nullptr},
    {77, "CLedAnimateFocusTop", u8"聚焦上", u8"分散下", nullptr},
    {78, "CLedAnimateFocusRight", u8"聚焦右", u8"分散左", nullptr},
    {79, "CLedAnimateFocusBottom", u8"聚焦下", u8"分散上", nullptr},
    {80, "CLedAnimateRangleLeft", u8"左翻页", u8"左翻页", nullptr},
    {81, "CLedAnimateRangleTop", u8"上翻页", u8"上翻页", nullptr},
    {82, "CLedAnimateRangleRight", u8"右翻页", u8"右翻页", nullptr},
    {83, "CLedAnimateRangleBottom", u8"下翻页", u8"下翻页", nullptr},
    {84, "CLedAnimateBounceLeft", u8"向左弹跳", u8"向左弹跳", nullptr},
    {85, "CLedAnimateBounceTop", u8"向上弹跳", u8"向上弹跳", nullptr},
    {86, "CLedAnimateBounceRight", u8"向右弹跳", u8"向右弹跳", nullptr},
    {87, "CLedAnimateBounceBottom", u8"向下弹跳", u8"向下弹跳", nullptr},
    {88, "CLedAnimateScale", u8"缩放", u8"缩放", nullptr},
    {89, "CLedAnimateMosaics", nullptr, nullptr, &makeEffect<CLedAnimateMosaics>},
};

} // namespace

const CLedEffectEntry *effectEntry(int number)
{
    if (static_cast<unsigned>(number) >= static_cast<unsigned>(LED_Effect_Count))
        return nullptr;
    return &kCatalogue[number];
}

QString effectCaption(int number, int list)
{
    if (list == 1 && number == LED_Effect_KeepContent)
        return QString::fromUtf8(kCaptionKeepContent);
    const CLedEffectEntry *entry = effectEntry(number);
    if (!entry)
        return QString();
    const char *caption = list == 0 ? entry->captionIn : list == 1 ? entry->captionOut : nullptr;
    return caption ? QString::fromUtf8(caption) : QString();
}

CLedBaseAnimate *createAnimate(int number, CLedBaseAnimate *previous, bool exit)
{
    delete previous;

    const CLedEffectEntry *entry = effectEntry(number);
    if (!entry) {
        // The out list's "leave the content on the screen" and every unknown number: show the
        // content until the phase ends, and tell the owner not to clear the page.
        auto *fallback = new CLedAnimateImmediately;
        fallback->isExit = false;
        fallback->clearScreen = !exit;
        return fallback;
    }

    CLedAnimate *effect = entry->create ? entry->create() : new CLedAnimateImmediately;
    effect->isExit = exit;
    effect->clearScreen = true;
    return effect;
}

CLedBaseAnimate *createContinueAnimate(int direction, CLedBaseAnimate *previous)
{
    delete previous;
    switch (direction) {
    case 0:
        return new CLedAnimateContinueToLeft;
    case 1:
        return new CLedAnimateContinueToTop;
    default:
        return new CLedAnimateContinueToRight;
    }
}

void fillEffectCombo(QComboBox *combo, int list)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItem(QIcon(), effectCaption(LED_Effect_Random, 0), QVariant(int(LED_Effect_Random)));
    if (list != 0 && list != 1)
        return;
    for (int number = 1; number <= LED_Effect_LastOffered; ++number)
        combo->addItem(QIcon(), effectCaption(number, list), QVariant(number));
    if (list == 1)
        combo->addItem(QIcon(), effectCaption(LED_Effect_KeepContent, 1),
                       QVariant(int(LED_Effect_KeepContent)));
}
