#ifndef RECORDFIELDS_H
#define RECORDFIELDS_H

#include <QString>

struct cJSON;

// Members of the management service's records as the dialogs read them: ids, kinds and numbers
// come as JSON numbers or as texts holding them, depending on the record and the service.

// A text member as it stands (UTF-8), a number in decimal; empty for anything else or null.
QString textOf(const cJSON *member);
// The integer of a number, or of a text holding one; 0 for anything else or null.
int intOf(const cJSON *member);
// The record's kind ("type": 1 unit, 2 user, 3 group, 5 device); 0 when it has none.
int typeOf(const cJSON *record);

#endif // RECORDFIELDS_H
