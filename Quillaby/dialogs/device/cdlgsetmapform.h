#ifndef CDLGSETMAPFORM_H
#define CDLGSETMAPFORM_H

// Ui_CDlgSetMap: the parameter-file map's Designer form (cdlgsetmap.ui), compiled by uic. Users
// outside this folder include this header rather than the generated one.
#include "ui_cdlgsetmap.h"

#endif // CDLGSETMAPFORM_H
