#ifndef DSETTINGFORM_H
#define DSETTINGFORM_H

// Ui_dSetting: the device settings dialog's Designer form (dsetting.ui), compiled by uic. Its setupUi
// builds the six pages of swSet (the wizard's seven steps included), sets the built-in texts and ends
// by auto-connecting the dialog's on_<object>_<signal> slots. Users outside this folder include this
// header rather than the generated one, so that their own form compiler does not look for the form.
#include "ui_dsetting.h"

#endif // DSETTINGFORM_H
