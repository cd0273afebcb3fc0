#ifndef WARNINGGUARD_H
#define WARNINGGUARD_H

// Every suite fails a test on a warning or critical message of the program's own that the test did
// not announce (warningguard.cpp). A test that provokes one on purpose announces it first:
//
//     QTest::ignoreMessage(QtWarningMsg, "desktopScaled() asked off the window's thread");
//
// (a QRegularExpression when part of the text varies). Qt's and the libraries' messages, and the
// tests' own, are left alone.

#include <QtGlobal>

class QMessageLogContext;

// Whether a message raised at this source place (QMessageLogContext::file) is the program's own:
// a file of the source tree outside tests/, bench/ and the build folder.
bool isProgramsOwnPlace(const char *file);
// Whether the message is the program's own: raised at such a place, in the default category (a
// library's log passed on is written under the library's name).
bool isProgramsOwnMessage(const QMessageLogContext &context);

#endif // WARNINGGUARD_H
