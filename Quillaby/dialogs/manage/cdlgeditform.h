#ifndef CDLGEDITFORM_H
#define CDLGEDITFORM_H

// Ui_CDlgEdit: the record edit form's Designer form (cdlgedit.ui), compiled by uic. Users outside
// this folder include this header rather than the generated one.
#include "ui_cdlgedit.h"

#endif // CDLGEDITFORM_H
