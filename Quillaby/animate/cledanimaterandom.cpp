/*
 * Forwards drawing to an inner effect chosen by a random number from 1 to 9. The first call of
 * isAnimated or draw makes the choice, which then stays until reselect replaces it. All instances
 * share one generator.
 */
#include "cledanimaterandom.h"

#include "cledanimatecatalogue.h"

#include <cstdlib>

namespace {

// The program's generator: main seeds it with the process id.
int programRandom()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return qrand();
    QT_WARNING_POP
}

CLedAnimateRandom::RandomSource gRandomSource = &programRandom;

} // namespace

CLedAnimateRandom::~CLedAnimateRandom()
{
    delete innerEffect;
    innerEffect = nullptr;
}

void CLedAnimateRandom::reselect()
{
    const int number = numberFor(gRandomSource ? gRandomSource() : 0);
    CLedBaseAnimate *previous = innerEffect;
    // The member stays null until createAnimate, which is handed the previous effect, returns the
    // replacement.
    innerEffect = nullptr;
    innerEffect = createAnimate(number, previous, isExit);
}

int CLedAnimateRandom::numberFor(int generated)
{
    // Adding one before negating keeps the lowest int from overflowing; -1 becomes 0. A generated
    // 17 then gives 8 + 1 = 9.
    const int value = generated < 0 ? -(generated + 1) : generated;
    return value % 9 + 1;
}

bool CLedAnimateRandom::isRandom() const
{
    return true;
}

bool CLedAnimateRandom::isAnimated()
{
    if (!innerEffect)
        reselect();
    return innerEffect ? innerEffect->isAnimated() : false;
}

int CLedAnimateRandom::draw(QPainter *painter, int left, int top, int right, int bottom,
                            const QPixmap *content, int progress, const QPixmap *second)
{
    if (!innerEffect)
        reselect();
    if (innerEffect)
        innerEffect->draw(painter, left, top, right, bottom, content, progress, second);
    return 1;
}

void CLedAnimateRandom::setRandomSource(RandomSource source)
{
    gRandomSource = source ? source : &programRandom;
}

CLedAnimateRandom::RandomSource CLedAnimateRandom::randomSource()
{
    return gRandomSource;
}
