#ifndef RECORDFILTER_H
#define RECORDFILTER_H

// The record filter of the management dialog: which records of a unit tree match a filter text
// and which are shown. A filter is "<member>,<term>[,<term>...]": a record matches when its member
// (name found in any case) is a number equal to some term's decimal text, or a text that contains
// some term (case-sensitive; an empty term is in every text).

#include <QString>
#include <QtGlobal>

struct cJSON;

bool doFilter(cJSON *record, const QString &filter);

// Writes the "show" flags of the record and its descendants and returns whether the record's
// subtree holds a match of that kind or lies below one. With an empty filter everything is shown.
// A record without "type" is left alone (false, children not visited).
bool filterTree(cJSON *record, quint8 kind, const QString &filter, bool parentMatched);

// Sets the record's "show" number to 0 or 1, adding it when missing; a null record is left alone.
void setShowFlag(cJSON *record, bool show);

#endif // RECORDFILTER_H
