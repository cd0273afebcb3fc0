#ifndef CDLGSETNETFORM_H
#define CDLGSETNETFORM_H

// Ui_CDlgSetNet: the connection-mode dialog's Designer form (cdlgsetnet.ui), compiled by uic; code
// outside this library (the tests) reaches the dialog's widgets through it.
#include "ui_cdlgsetnet.h"

#endif // CDLGSETNETFORM_H
