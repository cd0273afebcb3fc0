#ifndef UIHELPERS_H
#define UIHELPERS_H

class QComboBox;
class QFontMetrics;
class QLineEdit;
class QString;
class QTreeWidgetItem;

// Number of ancestors of a tree item: 0 for a top-level item.
int getItemLevel(QTreeWidgetItem *item);

// Makes current the entry whose text is exactly text; none when no entry matches. An editable box
// (a font list) then still shows the text in its line, so the page names the font the region keeps
// also where this machine has no such font; its current index stays -1. The line shows the start
// of a long name.
void selectExactText(QComboBox *combo, const QString &text);

// A font list's entry for family. A family this machine does not have is drawn, on the canvas
// and in the pictures for the sign, in the family the font system puts in its place: the list
// shows that one, and its tip names the family the region keeps (which a machine that has it
// draws). An installed family, or one nothing stands in for, is selected as selectExactText does.
void selectFontFamily(QComboBox *combo, const QString &family);

// Keeps a list in a layout at least as wide as shows its longest item whole (text and icon), and
// at least its size hint; call it again after the items change (a language's texts). The list also
// recomputes its hint whenever its items change. A list's own hint measures the ink of its texts,
// which falls short of the room full-width characters take.
void fitComboToItems(QComboBox *combo);

// The width at which a list shows its longest item whole (text, icon, frame and arrow).
int comboWidthForItems(const QComboBox *combo);
// The width at which a list shows text whole in its field (frame and arrow included).
int comboWidthForText(const QComboBox *combo, const QString &text);

// The pixels a line gives its text: inside its frame and the style's margins, less its own text
// margins and a pixel for the cursor.
int lineTextRoom(const QLineEdit *line);

// A line whose text may be longer than it is wide shows the text's start whenever it has no focus
// (after the text is set here, and each time the focus leaves it), never the end the cursor was
// left at.
void showTextStart(QLineEdit *line);

// Shows a file's path in a read-only line: the file's name whole and as much of its folder as fits,
// cut in the middle; the whole path is the line's tip and stays readable by pathShown. The line
// cuts it again when its width changes. An empty path empties the line.
void showPath(QLineEdit *line, const QString &path);
QString pathShown(const QLineEdit *line);
// The text showPath gives a path for a room of the given pixels in the font of metrics.
QString elidedPath(const QString &path, const QFontMetrics &metrics, int room);

#endif // UIHELPERS_H
