#include "effectcombo.h"

#include "cledanimatecatalogue.h"
#include "uihelpers.h"

#include <QComboBox>
#include <QIcon>

void fillEffectCombo(QComboBox *combo, int list)
{
    if (!combo)
        return;
    combo->clear();
    combo->addItem(QIcon(), effectCaption(LED_Effect_Random, 0), QVariant(int(LED_Effect_Random)));
    if (list != 0 && list != 1) {
        fitComboToItems(combo);
        return;
    }
    for (int number = 1; number <= LED_Effect_LastOffered; ++number)
        combo->addItem(QIcon(), effectCaption(number, list), QVariant(number));
    if (list == 1)
        combo->addItem(QIcon(), effectCaption(LED_Effect_KeepContent, 1),
                       QVariant(int(LED_Effect_KeepContent)));
    // The list is refilled with each language's names: it takes the width of the longest.
    fitComboToItems(combo);
}
