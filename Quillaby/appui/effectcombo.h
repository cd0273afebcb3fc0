#ifndef EFFECTCOMBO_H
#define EFFECTCOMBO_H

class QComboBox;

// Fills an effect combo box: "随机" with data 0, then for list 0 the in captions of 1..88, for
// list 1 the out captions of 1..88 and "不清屏" with data -1, each with its number as item data.
// Any other list value stops after "随机". Item index and number coincide for 0..88.
void fillEffectCombo(QComboBox *combo, int list);

#endif // EFFECTCOMBO_H
