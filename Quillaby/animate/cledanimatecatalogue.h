#ifndef CLEDANIMATECATALOGUE_H
#define CLEDANIMATECATALOGUE_H

#include "cledbaseanimate.h"

#include <QString>


// One row of the effect catalogue.
struct CLedEffectEntry
{
    LED_Effect_Type number;
    const char *className;
    const char *captionIn;  // built-in caption in the in list; null when not offered
    const char *captionOut; // built-in caption in the out list; null when not offered
    // Makes the effect object; null while the effect has no drawing of its own, in which case
    // the factory makes an immediate effect with the row's flags instead.
    CLedAnimate *(*create)();
};

// The catalogue holds the numbers 0..89.
constexpr int LED_Effect_Count = 90;

// The row of an effect number, or null outside 0..89.
const CLedEffectEntry *effectEntry(int number);

// The built-in caption of an effect number in the in list (list 0) or the out list (list 1):
// the out list also offers -1 ("不清屏"). Empty for a number the list does not offer.
QString effectCaption(int number, int list);

// Deletes previous (when given), then makes the effect with that number, with isExit = exit and
// clearScreen true. A number outside 0..89 (every negative number too) gives an immediate
// effect with isExit false and clearScreen = !exit. Never null; the caller owns the result.
CLedBaseAnimate *createAnimate(int number, CLedBaseAnimate *previous, bool exit);

// Deletes previous (when given), then makes the continuous move: 0 to the left, 1 up, any other
// value to the right. The caller owns the result.
CLedBaseAnimate *createContinueAnimate(int direction, CLedBaseAnimate *previous);

// The effect lists of the region pages are filled by fillEffectCombo (effectcombo.h).

#endif // CLEDANIMATECATALOGUE_H
