#ifndef ACCESSIBLEIDS_H
#define ACCESSIBLEIDS_H

// Qt's accessibility gives every widget that a screen reader asks about an id, by which the reader
// keeps it. When the widget is deleted (or an item view's cells are, as its rows change) its id is
// free again, and Qt hands it to the next interface it makes, without telling the reader that the
// first one went: a reader that knew a message box, a menu or a cell of the program tree under that
// id then takes a tool bar's button, made later, for what went, and the window's tree it shows
// lacks the button. After this call an id whose interface was freed is never given to another one,
// whatever is made or deleted next and without waiting for the event loop: the tree a reader walks
// right after a widget was made or deleted is true. Called once, after the application object is
// made.
//
// What this relies on, which is Qt's own choice and no promise of its interface (Qt 5.15 makes the
// ids in the private QAccessibleCache): the ids come from one counter that stays on the id it
// handed out last until that id is taken, then moves on past every id that is taken, and never
// goes back (short of wrapping at 2^32). So an id freed while the counter stands on it is handed
// out again, and two interfaces registered and freed move the counter past every id handed out so
// far (advanceAccessibleIds). The ids move on before Qt makes an object's interface (an
// accessibility factory installed here, consulted first), when a watched object is destroyed, and
// when an item view's rows or columns change; in which order Qt's own slots and these run does not
// matter. tst_accessibleids::idCounterAsRelied fails when a Qt update hands out ids another way.
void keepAccessibleIdsUnique();

// Moves Qt's accessibility id counter past every id handed out so far (see above).
void advanceAccessibleIds();

#endif // ACCESSIBLEIDS_H
