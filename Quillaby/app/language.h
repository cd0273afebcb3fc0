#ifndef LANGUAGE_H
#define LANGUAGE_H

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "messagetexts.h"

class CFreeNode;
class QDateTime;
class QObject;

// "language/<name>.xml", the file of a language named by the Language setting: the working
// folder's, else the shipped one (shippedOrOwnFile).
QString languageFilePath(const QString &name);

// Rebuilds gTextMap from the language document's "Global" children (tag = key, text = value; a later
// element of the same tag wins), sets gSetting's Prompt, OK and Cancel from Global/Prompt, Global/OK
// and Global/Cancel, and the start-up message texts from the root's "Prompt". Anything missing keeps
// its current value.
void loadGlobalText();

// Qt's own texts (the file, folder and colour dialogs, standard buttons, the menus of inputs) in the
// language of a locale name such as "zh_CN", from the system's Qt catalogues; an English or empty
// name, or a locale without a catalogue, leaves Qt's English. Replaces the catalogue loaded before.
// loadGlobalText calls it with the language file's Global text "Locale".
void loadQtTranslations(const QString &locale);

// Makes the locale of the UI language (a name such as "zh_CN", empty: the system's) the default
// QLocale, so dates, times and numbers that widgets and texts format follow the language of the
// window, not the system's. loadGlobalText calls it with the language file's Global text "Locale".
void applyUiLocale(const QString &locale);
// A date and time with four-digit year and seconds in the default locale's own order and words
// ("12/15/2027 9:48:10 AM", "2027/12/15 上午9:48:10"), for date-time inputs and the task tables.
QString uiDateTimeFormat();
QString uiDateTimeText(const QDateTime &dateTime);

// The text of key in gTextMap, or fallback: by convention the key itself for labels and titles, the
// key followed by "!" for messages.
QString langText(const QString &key, const QString &fallback);
// langText by that convention: a word (label, title, reply status) and a message.
QString langWord(const char *key);
QString langMessage(const char *key);

// The text of the language document's "Prompt/<key>" element, or current when there is no document or
// no such element (an empty element gives an empty text).
QString promptText(const char *key, const QString &current);

// For each text of the list: the text of the child of the document root's "Prompt" element named by
// its key. A null document, a missing "Prompt" or a missing child leaves the text as it is; an empty
// child empties it.
void loadMessageTexts(CFreeNode *languageDoc, const QList<MessageText> &texts);

// Sets the "text" (else "title") property of every named object below root from the element's
// child of the same name (the lookup is flat, whatever the object's depth). A null element does
// nothing; objects without a child keep their texts.
void applyLanguage(QObject *root, CFreeNode *windowElement);

// The inverse of applyLanguage: appends to the element one child per named object below root that
// has a text (spin boxes and objects whose names end in "Edit" excepted).
void exportLanguage(QObject *root, CFreeNode *windowElement);

// The texts of a list element's children, in order (column headers, for example).
QStringList languageListTexts(CFreeNode *listElement);
// The entries of a list element: each child's text and its attribute "Value" (0 when absent).
QList<QPair<QString, int>> languageListEntries(CFreeNode *listElement);

// The widget side (combo boxes and headers filled from these lists) is in languagewidgets.h.

#endif // LANGUAGE_H
