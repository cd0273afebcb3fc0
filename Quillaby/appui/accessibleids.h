#ifndef ACCESSIBLEIDS_H
#define ACCESSIBLEIDS_H

// Qt's accessibility gives every widget that a screen reader asks about an id, by which the reader
// keeps it. When the widget is deleted its id is free again, and Qt hands it to the next interface
// it makes, without telling the reader that the first one went: a reader that knew a message box
// or a menu under that id then takes a tool bar's button, made later, for the box that went, and
// the window's tree it shows lacks the button. After this call an id whose widget was deleted is
// never given to another one. Called once, after the application object is made.
void keepAccessibleIdsUnique();

#endif // ACCESSIBLEIDS_H
