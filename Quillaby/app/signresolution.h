#ifndef SIGNRESOLUTION_H
#define SIGNRESOLUTION_H

class QFont;
class QImage;
class QTextDocument;

// A sign has no dots per inch: it shows pixels. Texts in a project are sized in points (rich text,
// the count regions' and real-time resources' fonts, the dial's numerals) and the operator chose
// them by what the editor showed on a desktop of 96 dots per inch, so that is what a point means in
// everything drawn for a sign: 9 points are 12 pixels on any desktop. The editor's own forms and
// dialogs keep the desktop's resolution.
//
// Qt takes point sizes at the desktop's resolution wherever a text is measured, laid out or drawn
// (and a document layout scales its margins and borders with the device it is given), so the point
// sizes of what is drawn for a sign are converted instead: at the desktop's resolution they then
// give the pixels they give at 96 dpi. On a 96-dpi desktop nothing changes.
constexpr int kSignDpi = 96;

// The dots per metre of a picture at kSignDpi, as Qt gives a picture made on a 96-dpi desktop.
int signDotsPerMeter();

// The resolution Qt takes point sizes at on this desktop (its primary screen's logical dots per
// inch, device pixel ratio and font settings included).
int desktopDpi();

// The font of whatever is drawn for a sign without a font of its own (a text's runs that name no
// family or size, a table's lines outside its cells): DejaVu Sans 9 points, what a project that chose
// no font has always meant on the 96-dpi desktop. Every property is set, so that nothing of it comes
// from the desktop: a default QFont, a widget's font and a painter's are the application's font,
// which the desktop chooses (another family, 12 points), and the same project would give the sign
// other pictures there. The editor's own forms and dialogs keep the desktop's font.
QFont signDefaultFont();

// font as it is drawn for a sign: what it does not set taken from signDefaultFont (never from the
// application's font, which a painter or a document would fill in), every property then set, and
// its point size (when it has one rather than a pixel size) converted as above.
QFont signFont(const QFont &font);

// Converts every point size of a document that is drawn for a sign, its default font's included: the
// document is then fit for drawing, not for saving.
void useSignPointSizes(QTextDocument *document);

// A picture that got the desktop's resolution when it was made (every picture a pixmap held, a file
// read that named none) gets the signs' instead, so that the same content gives the same file on
// every desktop. A picture that carries a resolution of its own keeps it.
void setSignResolution(QImage &image);

#endif // SIGNRESOLUTION_H
