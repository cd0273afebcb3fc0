#ifndef CLEDANIMATERANDOM_H
#define CLEDANIMATERANDOM_H

#include "cledbaseanimate.h"

// Effect 0: draws through an inner effect picked at random among the numbers 1..9 (immediately,
// the four slides, the four wipes from an edge). The inner effect stays for a whole play cycle;
// the owner calls reselect at the end of each cycle.
class CLedAnimateRandom : public CLedAnimate
{
public:
    CLedAnimateRandom() = default;
    ~CLedAnimateRandom() override;

    void reselect() override;
    bool isRandom() const override;
    bool isAnimated() override;
    int draw(QPainter *painter, int left, int top, int right, int bottom,
             const QPixmap *content, int progress, const QPixmap *second) override;

    // Owned; empty until first needed.
    CLedBaseAnimate *innerEffect = nullptr;

    // The inner effect's number for a value of the generator: value mod 9, plus 1 (a negative
    // value is folded onto the non-negative ones first).
    static int numberFor(int generated);

    // The generator the choice is drawn from: a function returning a non-negative int. The
    // default is the program's generator, seeded at start-up; tests install their own.
    using RandomSource = int (*)();
    static void setRandomSource(RandomSource source);
    static RandomSource randomSource();
};

#endif // CLEDANIMATERANDOM_H
