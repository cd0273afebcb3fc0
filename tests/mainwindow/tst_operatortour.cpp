// An operator's tour of the editor in each shipped language: the main window at its default size,
// at 1024x768 and at its smallest with the screen, the program and every region kind selected, the
// device page, and every dialog the menus and pages open. Each screen is photographed into
// KARVELLO_ARTIFACTS/tour for a person to look at, and checked for what an operator would call
// wrong: a caption cut by its widget, a widget cut by its parent or lying over a neighbour, a text
// in the other language or shown as a raw language key, an empty list with no word about it. Then
// every input is put to its longest value (LongestValues), photographed again ("_longest_") and
// checked to show that value whole.

#include "projectfixture.h"

#include "cdlgopenproject.h"

#include "busyguard.h"
#include "cdlgapnset.h"
#include "cdlgcheck.h"
#include "cdlgedit.h"
#include "cdlgtableinfo.h"
#include "cdlglog.h"
#include "cdlglogin.h"
#include "cdlgmanage.h"
#include "cdlgprogress.h"
#include "cdlgsetmap.h"
#include "cdlgsetnet.h"
#include "cdlgsetnet_device.h"
#include "cdlgupdatewait.h"
#include "cdlgupgrade.h"
#include "cdownloadrun.h"
#include "promptbox.h"
#include "dabout.h"
#include "dsendtousb.h"
#include "dsetting.h"
#include "dsettingform.h"
#include "cdlgeditform.h"
#include "uihelpers.h"
#include "cledtable.h"

#include <QDomDocument>

#include <algorithm>
#include <functional>

namespace {

bool hasCjk(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff)
            return true;
        if (c.unicode() >= 0xff00 && c.unicode() <= 0xffef)
            return true;
    }
    return false;
}

// The caption as drawn: the mnemonic marks removed ("&&" stays one "&"), rich text as plain text.
QString drawnText(const QString &text, bool rich = false)
{
    QString plain = text;
    if (rich || Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        return doc.toPlainText();
    }
    plain.replace(QRegularExpression(QStringLiteral("\\(&(.)\\)")), QStringLiteral("(\\1)"));
    plain.replace(QLatin1String("&&"), QLatin1String("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return plain;
}

// What the two language files hold: every element name (a key a text is looked up by) and every
// text of each file.
struct LanguageWords
{
    QSet<QString> keys;
    QHash<QString, QSet<QString>> texts; // language -> texts

    void read(const QString &language)
    {
        QFile f(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        QSet<QString> &mine = texts[language];
        std::function<void(const QDomElement &)> walk = [&](const QDomElement &e) {
            keys.insert(e.tagName());
            const QDomNamedNodeMap attributes = e.attributes();
            for (int i = 0; i < attributes.count(); ++i)
                mine.insert(drawnText(attributes.item(i).nodeValue()));
            for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
                if (n.isText())
                    mine.insert(drawnText(n.nodeValue().trimmed()));
                else if (n.isElement())
                    walk(n.toElement());
            }
        };
        walk(doc.documentElement());
    }
};

struct Caption
{
    QWidget *widget;
    QString text;
};

// The texts a widget shows of its own (not what the operator typed).
QList<Caption> captionsOf(QWidget *w)
{
    QList<Caption> out;
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (!l->pixmap() && !l->movie())
            out << Caption{w, drawnText(l->text(), l->textFormat() == Qt::RichText)};
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        out << Caption{w, drawnText(b->text())};
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        out << Caption{w, drawnText(g->title())};
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (!c->isEditable())
            out << Caption{w, c->currentText()};
    } else if (auto *t = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < t->count(); ++i)
            out << Caption{w, drawnText(t->tabText(i))};
    } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
        for (int i = 0; i < h->count(); ++i) {
            if (!h->isSectionHidden(i))
                out << Caption{w, h->model()->headerData(i, h->orientation()).toString()};
        }
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text().isEmpty())
            out << Caption{w, e->placeholderText()};
    }
    return out;
}

// Whether pressing a button does anything: a slot on one of its signals, a menu or an action.
struct ButtonPeek : QAbstractButton
{
    static bool wired(QAbstractButton *b)
    {
        auto *peek = static_cast<ButtonPeek *>(b);
        if (auto *t = qobject_cast<QToolButton *>(b)) {
            if (t->defaultAction() || t->menu())
                return true;
        }
        if (auto *p = qobject_cast<QPushButton *>(b)) {
            if (p->menu())
                return true;
        }
        return peek->receivers(SIGNAL(clicked(bool))) + peek->receivers(SIGNAL(clicked())) + peek->receivers(SIGNAL(pressed()))
                   + peek->receivers(SIGNAL(released())) + peek->receivers(SIGNAL(toggled(bool)))
               > 0;
    }
};

// Whether changing an input reaches anything: a slot on one of the signals its value changes by.
struct InputPeek : QObject
{
    static int count(QObject *o, std::initializer_list<const char *> names)
    {
        auto *peek = static_cast<InputPeek *>(o);
        int n = 0;
        for (const char *name : names)
            n += peek->receivers(name);
        return n;
    }
    static bool wired(QWidget *w)
    {
        if (auto *c = qobject_cast<QComboBox *>(w))
            return count(c, {SIGNAL(currentIndexChanged(int)), SIGNAL(currentIndexChanged(QString)), SIGNAL(activated(int)),
                             SIGNAL(activated(QString)), SIGNAL(currentTextChanged(QString)),
                             SIGNAL(editTextChanged(QString)), SIGNAL(textActivated(QString))})
                   > 0;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return ButtonPeek::wired(b);
        if (auto *d = qobject_cast<QDateTimeEdit *>(w))
            return count(d, {SIGNAL(editingFinished()), SIGNAL(dateTimeChanged(QDateTime)), SIGNAL(dateChanged(QDate)),
                             SIGNAL(timeChanged(QTime))})
                   > 0;
        if (auto *sb = qobject_cast<QSpinBox *>(w))
            return count(sb, {SIGNAL(editingFinished()), SIGNAL(valueChanged(int)), SIGNAL(valueChanged(QString)),
                              SIGNAL(textChanged(QString))})
                   > 0;
        if (auto *db = qobject_cast<QDoubleSpinBox *>(w))
            return count(db, {SIGNAL(editingFinished()), SIGNAL(valueChanged(double)), SIGNAL(valueChanged(QString)),
                              SIGNAL(textChanged(QString))})
                   > 0;
        if (auto *sl = qobject_cast<QAbstractSlider *>(w))
            return count(sl, {SIGNAL(valueChanged(int)), SIGNAL(sliderMoved(int)), SIGNAL(sliderReleased()),
                              SIGNAL(actionTriggered(int))})
                   > 0;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return count(e, {SIGNAL(editingFinished()), SIGNAL(textChanged(QString)), SIGNAL(textEdited(QString)),
                             SIGNAL(returnPressed())})
                   > 0;
        return true;
    }
};

// The property pages write every change into the project at once: an input there that the
// operator can change and nothing hears is a choice that is dropped. Inputs inside a list or a
// spin box are theirs; scroll bars and read-only lines take no choice. The real-time page's task
// tab is a form instead: its add, save and send buttons read it.
QStringList inputsWithoutEffect(QWidget *root, const QString &screen)
{
    QStringList found;
    QWidget *taskForm = root->findChild<QWidget *>(QStringLiteral("tbSendRT"));
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || qobject_cast<QScrollBar *>(w)
            || qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget())
            || (taskForm && taskForm->isAncestorOf(w)))
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w); e && e->isReadOnly())
            continue;
        const bool input = qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)
                           || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractSlider *>(w)
                           || qobject_cast<QLineEdit *>(w);
        if (input && !InputPeek::wired(w))
            found << QStringLiteral("%1: %2 can be changed, and nothing takes the change").arg(screen, w->objectName());
    }
    return found;
}

// One word for one thing in each language. Where an English text names a term, the Chinese text
// of the same key names it with its one Chinese word; a Chinese word that belongs to one term is
// used for nothing else; the Chinese synonyms a term once had are used nowhere.
struct Term
{
    const char *name;
    const char *english;     // a pattern, case-insensitive
    const char *chinese;     // the one Chinese word for it
    bool chineseOnlyForIt;   // the Chinese word means this term wherever it stands
    QStringList notChinese;  // other Chinese words for it, used nowhere
};

const QList<Term> &glossary()
{
    static const QList<Term> terms = {
        {"project", "\\bprojects?\\b", "项目", false, {QString::fromUtf8("节目组"), QString::fromUtf8("工程")}},
        {"count down", "\\bcount(ing)? down\\b", "倒计时", true, {}},
        {"count up", "\\bcount(ing)? up\\b", "正计时", true, {}},
        {"clockwise", "(?<!anti)clockwise", "顺时针", true, {}},
        {"anticlockwise", "anticlockwise", "逆时针", true, {}},
    };
    return terms;
}

// Every text of a language file by where it stands: "Global/Project", "MainWindow/actionNew@text",
// "Set/TimeZone/Item[3]".
QMap<QString, QString> languageTexts(const QString &language)
{
    QMap<QString, QString> out;
    QFile f(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + language + QStringLiteral(".xml"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QDomDocument doc;
    if (!doc.setContent(&f))
        return out;
    std::function<void(const QDomElement &, const QString &)> walk = [&](const QDomElement &e, const QString &path) {
        for (const char *attribute : {"text", "title"}) {
            if (e.hasAttribute(QLatin1String(attribute)))
                out.insert(path + QLatin1Char('@') + QLatin1String(attribute), drawnText(e.attribute(QLatin1String(attribute))));
        }
        QHash<QString, int> seen;
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (n.isText() && !n.nodeValue().trimmed().isEmpty())
                out.insert(path, drawnText(n.nodeValue().trimmed()));
            if (!n.isElement())
                continue;
            const QDomElement child = n.toElement();
            const int index = seen[child.tagName()]++;
            walk(child, path + QLatin1Char('/') + child.tagName() + QStringLiteral("[%1]").arg(index));
        }
    };
    walk(doc.documentElement(), QString());
    return out;
}

bool isViewport(QWidget *w)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(w ? w->parentWidget() : nullptr);
    return area && area->viewport() == w;
}

// Room a caption needs beyond its text in the widgets whose own size hint is generous.
int textRoomNeeded(QWidget *w, const QString &text)
{
    return w->fontMetrics().horizontalAdvance(text);
}

// Every input of a screen put to its longest value, and what of it does not show whole. A spin,
// date or time box is tried at its maximum and at its minimum (prefix and suffix included) and must
// also fit its own size hint, which the box makes of those texts; a list at its longest item (font
// lists excepted: their names are the machine's); a line with a bound at its longest text: an input
// mask filled with wide characters, a number validator's wider end, or a length limit of an
// identifier's (up to 32 characters) filled with wide hexadecimal digits. A line of free text, with
// no bound or a longer one (a count's texts beside its value take 128 characters), scrolls and is
// not tried, nor is a line inside a spin box or a list (its box is). Labels are checked as
// they read (Audit). Nothing is told of the change: signals are blocked, and everything is put back
// when the object goes.
class LongestValues
{
public:
    explicit LongestValues(QWidget *root)
    {
        QList<QWidget *> widgets{root};
        widgets += root->findChildren<QWidget *>();
        for (QWidget *w : qAsConst(widgets)) {
            if (!w->isVisibleTo(root->window()) || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
                continue;
            if (auto *box = qobject_cast<QAbstractSpinBox *>(w))
                trySpinBox(box);
            else if (auto *c = qobject_cast<QComboBox *>(w))
                tryCombo(c);
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                tryLine(e);
        }
    }
    ~LongestValues()
    {
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it)
            (*it)();
    }

    QStringList findings(const QString &screen) const
    {
        QStringList out;
        for (const QString &f : m_found)
            out << screen + QStringLiteral(": ") + f;
        return out;
    }

    // The longest text a line can hold by its bound; empty for free text.
    static QString longestText(const QLineEdit *e)
    {
        const QString mask = e->inputMask().section(QLatin1Char(';'), 0, 0);
        if (!mask.isEmpty()) {
            QString text;
            bool escaped = false;
            for (const QChar c : mask) {
                if (escaped) {
                    text += c;
                    escaped = false;
                } else if (c == QLatin1Char('\\')) {
                    escaped = true;
                } else if (QStringLiteral("90Dd#").contains(c)) {
                    text += QLatin1Char('8');
                } else if (QStringLiteral("HhBb").contains(c)) {
                    text += QLatin1Char(c == QLatin1Char('B') || c == QLatin1Char('b') ? '0' : 'D');
                } else if (QStringLiteral("AaNnXx").contains(c)) {
                    text += QLatin1Char('W');
                } else if (!QStringLiteral("><!{}[]").contains(c)) {
                    text += c;
                }
            }
            return text;
        }
        if (auto *v = qobject_cast<const QIntValidator *>(e->validator())) {
            const QString top = e->locale().toString(v->top());
            const QString bottom = e->locale().toString(v->bottom());
            return e->fontMetrics().horizontalAdvance(top) >= e->fontMetrics().horizontalAdvance(bottom) ? top : bottom;
        }
        if (auto *v = qobject_cast<const QDoubleValidator *>(e->validator())) {
            const QString top = e->locale().toString(v->top(), 'f', v->decimals());
            const QString bottom = e->locale().toString(v->bottom(), 'f', v->decimals());
            return e->fontMetrics().horizontalAdvance(top) >= e->fontMetrics().horizontalAdvance(bottom) ? top : bottom;
        }
        if (e->maxLength() <= 32) {
            // The widest of the hexadecimal digits, as many as the line takes.
            QChar widest = QLatin1Char('0');
            for (const QChar c : QStringLiteral("0123456789ABCDEF")) {
                if (e->fontMetrics().horizontalAdvance(c) > e->fontMetrics().horizontalAdvance(widest))
                    widest = c;
            }
            return QString(e->maxLength(), widest);
        }
        return QString();
    }

private:
    static QString nameOf(QWidget *w)
    {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }

    // The room a line gives its text: inside its frame and margins, less the two pixels it keeps on
    // either side; the text needs its width and a pixel for the cursor.
    static int lineRoom(QLineEdit *e)
    {
        const QMargins m = e->textMargins();
        return e->contentsRect().width() - m.left() - m.right() - 4;
    }

    void lineShows(QWidget *owner, QLineEdit *e, const QString &what)
    {
        const QString text = e->displayText();
        const int need = e->fontMetrics().horizontalAdvance(text) + 1;
        if (lineRoom(e) < need)
            m_found << QStringLiteral("%1 at its %2 \"%3\" is cut: %4 < %5").arg(nameOf(owner), what, text).arg(lineRoom(e)).arg(need);
    }

    void trySpinBox(QAbstractSpinBox *box)
    {
        auto *line = box->findChild<QLineEdit *>();
        if (!line)
            return;
        if (box->sizeHint().width() > box->width())
            m_found << QStringLiteral("%1 is narrower than its longest value: %2 < %3").arg(nameOf(box)).arg(box->width()).arg(box->sizeHint().width());
        auto *blocker = new QSignalBlocker(box);
        std::function<void(bool)> put;
        if (auto *s = qobject_cast<QSpinBox *>(box)) {
            const int was = s->value();
            put = [s](bool top) { s->setValue(top ? s->maximum() : s->minimum()); };
            m_restore << [s, was, blocker] { s->setValue(was); delete blocker; };
        } else if (auto *d = qobject_cast<QDoubleSpinBox *>(box)) {
            const double was = d->value();
            put = [d](bool top) { d->setValue(top ? d->maximum() : d->minimum()); };
            m_restore << [d, was, blocker] { d->setValue(was); delete blocker; };
        } else if (auto *t = qobject_cast<QDateTimeEdit *>(box)) {
            const QDateTime was = t->dateTime();
            put = [t](bool top) { t->setDateTime(top ? t->maximumDateTime() : t->minimumDateTime()); };
            m_restore << [t, was, blocker] { t->setDateTime(was); delete blocker; };
        } else {
            delete blocker;
            return;
        }
        // The smaller end first, so the box is left showing the wider for the picture.
        put(false);
        const QString low = line->displayText();
        lineShows(box, line, QStringLiteral("minimum"));
        put(true);
        lineShows(box, line, QStringLiteral("maximum"));
        if (box->fontMetrics().horizontalAdvance(low) > box->fontMetrics().horizontalAdvance(line->displayText()))
            put(false);
    }

    void tryCombo(QComboBox *c)
    {
        if (qobject_cast<QFontComboBox *>(c) || c->count() == 0)
            return;
        int longest = 0;
        int need = 0;
        for (int i = 0; i < c->count(); ++i) {
            const int width = c->fontMetrics().horizontalAdvance(c->itemText(i))
                              + (c->itemIcon(i).isNull() ? 0 : c->iconSize().width() + 4);
            if (width > need) {
                need = width;
                longest = i;
            }
        }
        auto *blocker = new QSignalBlocker(c);
        const int was = c->currentIndex();
        const QString wasText = c->currentText();
        m_restore << [c, was, wasText, blocker] {
            c->setCurrentIndex(was);
            if (c->isEditable())
                c->setEditText(wasText);
            delete blocker;
        };
        c->setCurrentIndex(longest);
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        option.frame = c->hasFrame();
        // The label is drawn a pixel in from either side of the field; an editable list's line
        // keeps its own margins.
        int have = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c).width() - 2;
        if (c->isEditable() && c->lineEdit()) {
            have = lineRoom(c->lineEdit());
            need += 1;
        }
        if (have < need)
            m_found << QStringLiteral("%1 at its longest item \"%2\" is cut: %3 < %4")
                           .arg(nameOf(c), c->itemText(longest)).arg(have).arg(need);
    }

    void tryLine(QLineEdit *e)
    {
        if (qobject_cast<QAbstractSpinBox *>(e->parentWidget()) || qobject_cast<QComboBox *>(e->parentWidget()))
            return;
        const QString text = longestText(e);
        if (text.isEmpty())
            return;
        auto *blocker = new QSignalBlocker(e);
        const QString was = e->text();
        m_restore << [e, was, blocker] {
            e->setText(was);
            delete blocker;
        };
        e->setText(text);
        e->setCursorPosition(e->text().size());
        lineShows(e, e, QStringLiteral("longest"));
    }

    QList<std::function<void()>> m_restore;
    QStringList m_found;
};

class Audit
{
public:
    Audit(const LanguageWords &words, const QString &language)
        : m_words(words)
        , m_language(language)
    {
    }

    // Everything shown inside root (root included), each finding prefixed with the screen's name.
    QStringList check(QWidget *root, const QString &screen)
    {
        QStringList found;
        QList<QWidget *> widgets{root};
        widgets += root->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (!w->isVisibleTo(root->window()) || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
                continue;
            if (qobject_cast<QMenu *>(w) || w->isWindow() && w != root)
                continue;
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                            : w->objectName();
            for (const Caption &c : captionsOf(w)) {
                checkText(found, screen, name, c.text);
                // A space before or after a caption set to the left shows as a step out of line
                // (a push button centres its text, where it does not show).
                if (!qobject_cast<QPushButton *>(w) && c.text != c.text.trimmed() && !c.text.trimmed().isEmpty())
                    found << QStringLiteral("%1: %2 shows stray spaces: \"%3\"").arg(screen, name, c.text);
            }
            if (auto *c = qobject_cast<QComboBox *>(w)) {
                if (c->count() > 0 && c->currentText().isEmpty())
                    found << QStringLiteral("%1: %2 shows nothing").arg(screen, name);
            }
            // An input pressed flatter than it can draw itself (the form's 20-pixel rows are a
            // little below what the style asks and draw whole).
            int least = 0;
            if (qobject_cast<QCheckBox *>(w))
                least = w->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w);
            else if (qobject_cast<QRadioButton *>(w))
                least = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w);
            else if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)
                     || qobject_cast<QPushButton *>(w) && !static_cast<QPushButton *>(w)->text().isEmpty())
                least = w->minimumSizeHint().height() * 3 / 4;
            if (least > 0 && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                && !qobject_cast<QComboBox *>(w->parentWidget()) && w->height() < least)
                found << QStringLiteral("%1: %2 is pressed flat: %3 < %4").arg(screen, name).arg(w->height()).arg(least);
            if ((qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w)) && w->isEnabled()
                && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()) && !ButtonPeek::wired(static_cast<QAbstractButton *>(w)))
                found << QStringLiteral("%1: %2 does nothing when pressed").arg(screen, name);
            checkFit(found, screen, name, w);
            checkLine(found, screen, name, w);
            checkHeight(found, screen, name, w);
            checkItems(found, screen, name, w);
            checkPlace(found, screen, name, w);
            checkEmptyView(found, screen, name, w);
        }
        return found;
    }

private:
    void checkText(QStringList &found, const QString &screen, const QString &name, const QString &text) const
    {
        // Lists of formats show what the sign will show, English ones among them, in a Chinese
        // window; an English window names its Chinese samples in English.
        static const QStringList samples = {QStringLiteral("cbbFormatWeek"), QStringLiteral("cbbFormatTime"),
                                            QStringLiteral("cbbFormatDate"), QStringLiteral("cbbFormat_timing")};
        if (text.isEmpty() || samples.contains(name) && m_language == QLatin1String("chinese"))
            return;

        const QString other = m_language == QLatin1String("english") ? QStringLiteral("chinese")
                                                                     : QStringLiteral("english");
        if (m_language == QLatin1String("english") && hasCjk(text))
            found << QStringLiteral("%1: %2 shows Chinese in English: \"%3\"").arg(screen, name, text);
        else if (m_language == QLatin1String("chinese") && m_words.texts[other].contains(text)
                 && !m_words.texts[m_language].contains(text) && text.contains(QRegularExpression(QStringLiteral("[a-z]{3}"))))
            found << QStringLiteral("%1: %2 shows English in Chinese: \"%3\"").arg(screen, name, text);
        if (m_words.keys.contains(text) && !m_words.texts[m_language].contains(text))
            found << QStringLiteral("%1: %2 shows the raw key \"%3\"").arg(screen, name, text);
        found += otherWords(screen + QStringLiteral(": ") + name, text, m_language);
    }

public:
    // A word the glossary has put aside for one of its terms (the window's own fallbacks and the
    // form's built-in texts show where the language file says nothing).
    static QStringList otherWords(const QString &where, const QString &text, const QString &language,
                                  const Term *only = nullptr)
    {
        QStringList found;
        if (language != QLatin1String("chinese"))
            return found;
        for (const Term &term : glossary()) {
            if (only && only != &term)
                continue;
            for (const QString &other : term.notChinese) {
                if (text.contains(other))
                    found << QStringLiteral("%1 calls the %2 \"%3\", not \"%4\": \"%5\"")
                                 .arg(where, QLatin1String(term.name), other, QString::fromUtf8(term.chinese), text);
            }
        }
        return found;
    }

private:

    static void checkFit(QStringList &found, const QString &screen, const QString &name, QWidget *w)
    {
        int have = 0;
        int need = 0;
        QString text;
        if (auto *l = qobject_cast<QLabel *>(w)) {
            if (l->pixmap() || l->movie() || l->wordWrap() || l->text().isEmpty())
                return;
            text = drawnText(l->text(), l->textFormat() == Qt::RichText);
            have = l->contentsRect().width() - 2 * l->margin() - qMax(l->indent(), 0);
            if (text.contains(QLatin1Char('\n')) || Qt::mightBeRichText(l->text()))
                need = l->sizeHint().width() - l->margin() * 2;
            else
                need = textRoomNeeded(w, text);
        } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
            text = drawnText(static_cast<QAbstractButton *>(w)->text());
            if (text.isEmpty())
                return;
            have = w->width();
            need = w->sizeHint().width();
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            text = drawnText(b->text());
            if (text.isEmpty())
                return;
            have = w->width() - 4;
            need = textRoomNeeded(w, text) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
        } else if (auto *t = qobject_cast<QToolButton *>(w)) {
            text = drawnText(t->text());
            if (text.isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly || t->icon().isNull() && t->autoRaise())
                return;
            if (qobject_cast<QToolBar *>(t->parentWidget()))
                return; // the tool bars are checked as bars
            have = w->width() - 4;
            need = textRoomNeeded(w, text)
                   + (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? t->iconSize().width() + 4 : 0);
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            text = drawnText(g->title());
            if (text.isEmpty())
                return;
            have = w->width();
            need = textRoomNeeded(w, text) + (g->isCheckable() ? 20 : 8);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            text = c->currentText();
            // A font list shows the family whole as any list does: the family a region uses, or
            // the one drawn in place of a family the machine lacks.
            if (text.isEmpty())
                return;
            QStyleOptionComboBox option;
            option.initFrom(c);
            option.editable = c->isEditable();
            have = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c).width();
            // A list one types in (the font lists) shows its text in its line.
            if (c->isEditable() && c->lineEdit())
                have = lineTextRoom(c->lineEdit());
            need = textRoomNeeded(w, text) + (c->itemIcon(c->currentIndex()).isNull() ? 0 : c->iconSize().width() + 4);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // The line of a spin, date or time box: its value must show whole.
            if (!qobject_cast<QAbstractSpinBox *>(e->parentWidget()) || e->text().isEmpty())
                return;
            text = e->text();
            const QMargins m = e->textMargins();
            have = e->contentsRect().width() - m.left() - m.right();
            need = textRoomNeeded(w, text);
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                const QString tab = drawnText(bar->tabText(i));
                if (bar->tabRect(i).width() < textRoomNeeded(w, tab) + 8)
                    found << QStringLiteral("%1: tab \"%2\" of %3 is cut: %4 < %5")
                                 .arg(screen, tab, name).arg(bar->tabRect(i).width()).arg(textRoomNeeded(w, tab) + 8);
            }
            return;
        } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
            if (h->orientation() != Qt::Horizontal)
                return;
            for (int i = 0; i < h->count(); ++i) {
                const QString head = h->model()->headerData(i, Qt::Horizontal).toString();
                if (h->isSectionHidden(i) || head.isEmpty() || h->sectionSize(i) == 0)
                    continue;
                if (h->sectionViewportPosition(i) >= h->width())
                    continue; // scrolled out of sight, reachable by the scroll bar
                const int headNeed = textRoomNeeded(w, head) + 8;
                if (h->sectionSize(i) < headNeed)
                    found << QStringLiteral("%1: column \"%2\" of %3 is cut: %4 < %5")
                                 .arg(screen, head, h->parentWidget()->objectName()).arg(h->sectionSize(i)).arg(headNeed);
            }
            return;
        } else {
            return;
        }
        if (have < need)
            found << QStringLiteral("%1: %2 \"%3\" is cut: %4 < %5").arg(screen, name, text).arg(have).arg(need);
    }

    // A line of text the operator is not typing in shows its text's start; a line that cannot be
    // typed in (a path, a value) shows its whole text. The line of a spin box or a list is the
    // box's (checkFit).
    static void checkLine(QStringList &found, const QString &screen, const QString &name, QWidget *w)
    {
        auto *e = qobject_cast<QLineEdit *>(w);
        if (!e || e->text().isEmpty() || qobject_cast<QAbstractSpinBox *>(e->parentWidget())
            || qobject_cast<QComboBox *>(e->parentWidget()) || e->hasFocus())
            return;
        const QString text = e->displayText();
        const int room = lineTextRoom(e);
        const int need = e->fontMetrics().horizontalAdvance(text);
        if (need <= room)
            return;
        if (e->isReadOnly())
            found << QStringLiteral("%1: %2 \"%3\" is cut: %4 < %5").arg(screen, name, text).arg(room).arg(need);
        else if (e->cursorPosition() != 0)
            found << QStringLiteral("%1: %2 shows the end of \"%3\", not its start").arg(screen, name, text);
    }

    // A caption lower than its letters is cut at the top and the bottom.
    static void checkHeight(QStringList &found, const QString &screen, const QString &name, QWidget *w)
    {
        auto *l = qobject_cast<QLabel *>(w);
        if (!l || l->pixmap() || l->movie() || l->wordWrap() || l->text().isEmpty() || l->text().contains(QLatin1Char('\n'))
            || Qt::mightBeRichText(l->text()))
            return;
        const int have = l->contentsRect().height() - 2 * l->margin();
        const int need = l->fontMetrics().height();
        if (have < need)
            found << QStringLiteral("%1: %2 \"%3\" is cut at the bottom: %4 < %5 pixels high")
                         .arg(screen, name, drawnText(l->text())).arg(have).arg(need);
    }

    // Every item a list offers is in the window's language (the current one is a caption).
    void checkItems(QStringList &found, const QString &screen, const QString &name, QWidget *w) const
    {
        auto *c = qobject_cast<QComboBox *>(w);
        if (!c || qobject_cast<QFontComboBox *>(c) || m_language != QLatin1String("english"))
            return;
        for (int i = 0; i < c->count(); ++i) {
            if (hasCjk(c->itemText(i)))
                found << QStringLiteral("%1: %2 offers Chinese in English: \"%3\"").arg(screen, name, c->itemText(i));
        }
    }

    // A widget reaching beyond its parent is cut off there; two neighbours with texts must not lie
    // over one another.
    static void checkPlace(QStringList &found, const QString &screen, const QString &name, QWidget *w)
    {
        QWidget *parent = w->parentWidget();
        if (!parent || w->isWindow() || isViewport(parent) || qobject_cast<QAbstractScrollArea *>(parent)
            || qobject_cast<QStackedWidget *>(parent) && parent->rect().contains(w->geometry()))
            return;
        if (!isTextWidget(w))
            return;
        if (!parent->rect().contains(w->geometry()) && !qobject_cast<QToolBar *>(parent)) {
            found << QStringLiteral("%1: %2 lies outside %3: (%4,%5 %6x%7) in %8x%9")
                         .arg(screen, name, parent->objectName())
                         .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                         .arg(parent->width()).arg(parent->height());
        }
        for (QObject *o : parent->children()) {
            auto *other = qobject_cast<QWidget *>(o);
            if (!other || other == w || other->isWindow() || !other->isVisible() || !isTextWidget(other))
                continue;
            if (parent->children().indexOf(o) < parent->children().indexOf(w))
                continue; // each pair once
            const QRect both = w->geometry().intersected(other->geometry());
            if (both.width() > 2 && both.height() > 2)
                found << QStringLiteral("%1: %2 and %3 overlap by %4x%5")
                             .arg(screen, name, other->objectName()).arg(both.width()).arg(both.height());
        }
    }

    static bool isTextWidget(QWidget *w)
    {
        if (auto *l = qobject_cast<QLabel *>(w))
            return !l->text().isEmpty();
        return qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w)
               || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QGroupBox *>(w);
    }

    // A list, tree or table that holds nothing says what goes there.
    static void checkEmptyView(QStringList &found, const QString &screen, const QString &name, QWidget *w)
    {
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!view || qobject_cast<QHeaderView *>(w) || !view->model() || view->model()->rowCount() > 0)
            return;
        if (qobject_cast<QComboBox *>(view->parentWidget()) || view->window() != view && view->inherits("QComboBoxListView"))
            return;
        // Views whose dialog says above them how they fill: the history's records after a search
        // ("Choose the days and press Search"), the routing table as the wizard's steps plot the
        // module; the management dialog's trees are filled from the service when it opens.
        static const QStringList saidElsewhere = {
            QStringLiteral("twLog_cmd"), QStringLiteral("twLog_program"), QStringLiteral("twLog_sending"),
            QStringLiteral("twModubleRouting"), QStringLiteral("twDevice"), QStringLiteral("twUser"),
            // the picture list: the preview beside it says how to add one
            QStringLiteral("listWidgetGraphic")};
        if (saidElsewhere.contains(view->objectName()))
            return;
        for (QLabel *l : view->findChildren<QLabel *>()) {
            if (l->isVisible() && !l->text().isEmpty()) {
                // The word must be seen: some pixel of the label differs from its background.
                const QImage image = view->viewport()->grab(l->geometry()).toImage();
                const QRgb background = image.pixel(0, 0);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        if (image.pixel(x, y) != background)
                            return;
                    }
                }
                found << QStringLiteral("%1: the word in the empty %2 does not show").arg(screen, name);
                return;
            }
        }
        found << QStringLiteral("%1: %2 is empty without a word").arg(screen, name);
    }

    const LanguageWords &m_words;
    QString m_language;
};

// The Tab key walks a dialog as the operator reads it: row by row downwards, left to right in a
// row. A step back up to a widget above the one before is a jump. The login dialog's order is
// fixed with the login type last (it is rarely changed): that step up is its own.
QStringList tabJumps(QWidget *root, const QString &screen)
{
    QList<QWidget *> chain;
    QWidget *w = root;
    for (int guard = 0; guard < 500; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == root || chain.contains(w))
            break;
        if (!root->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // The line inside a spin box or a list is the same stop as its box.
        if (!chain.isEmpty() && chain.last()->isAncestorOf(w))
            continue;
        chain << w;
    }
    // The walk is a ring: it starts where the dialog puts the focus when it opens, its first
    // widget in the chain unless it names one.
    QWidget *start = root->focusWidget();
    while (start && !chain.contains(start))
        start = start->parentWidget() && root->isAncestorOf(start->parentWidget()) ? start->parentWidget() : nullptr;
    if (start)
        std::rotate(chain.begin(), chain.begin() + chain.indexOf(start), chain.end());
    QStringList found;
    for (int i = 1; i < chain.size(); ++i) {
        QWidget *from = chain[i - 1];
        QWidget *to = chain[i];
        if (from->objectName() == QLatin1String("btnCancel") && to->objectName() == QLatin1String("cbbLoginType"))
            continue;
        const int fromTop = from->mapTo(root, QPoint(0, 0)).y();
        const int toBottom = to->mapTo(root, QPoint(0, to->height())).y();
        if (toBottom < fromTop)
            found << QStringLiteral("%1: Tab jumps up from %2 to %3").arg(screen, from->objectName(), to->objectName());
    }
    return found;
}

} // namespace

class tst_OperatorTour : public QObject, public ProjectFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindow_data();
    void mainWindow();
    void emptyWindow_data();
    void emptyWindow();
    void dialogs_data();
    void dialogs();
    void oneWordPerTerm_data();
    void oneWordPerTerm();

private:
    void useLanguage(const QString &language);
    QString shotPath(const QString &name) const;
    QStringList look(QWidget *root, const QString &language, const QString &name);

    LanguageWords m_words;
};

void tst_OperatorTour::initTestCase()
{
    setUpSuite();
    // The font an operator's Debian desktop gives a Qt program without a theme of its own: Sans
    // (DejaVu) at 9 points, 12 pixels on a 96 dpi screen; the form's Tahoma falls back to it, Chinese
    // glyphs come from WenQuanYi. Pinned, so the pictures are alike from machine to machine.
    QVERIFY2(QFontDatabase().families().contains(QStringLiteral("WenQuanYi Zen Hei")),
             "fonts-wqy-zenhei (scripts/packages.txt) is missing");
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    QApplication::setFont(font);
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    m_words.read(QStringLiteral("english"));
    m_words.read(QStringLiteral("chinese"));
    QDir().mkpath(QStringLiteral(KARVELLO_ARTIFACTS "/tour"));
}

void tst_OperatorTour::init()
{
    setUpCase();
    installHooks();
}

void tst_OperatorTour::cleanup()
{
    resetPromptHooks();
    clearDeviceList();
}

void tst_OperatorTour::useLanguage(const QString &language)
{
    QVERIFY(QDir().mkpath(QStringLiteral("language")));
    for (const char *name : {"english", "chinese"})
        QVERIFY(QFile::copy(QStringLiteral(KARVELLO_SOURCE_DIR "/dist/language/") + QLatin1String(name) + ".xml",
                            QStringLiteral("language/") + QLatin1String(name) + ".xml"));
    gSetting.Language = language;
    QVERIFY(gLanguageDoc->loadFile(languageFilePath(language)));
    loadGlobalText();
}

QString tst_OperatorTour::shotPath(const QString &name) const
{
    return QStringLiteral(KARVELLO_ARTIFACTS "/tour/") + name + QStringLiteral(".png");
}

QStringList tst_OperatorTour::look(QWidget *root, const QString &language, const QString &name)
{
    // Nested layouts settle over a few rounds of their requests, as they do before the operator
    // sees them.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    const QString file = shotPath(name + QLatin1Char('_') + language);
    if (!root->grab().save(file))
        return {QStringLiteral("%1: the picture %2 was not written").arg(name, file)};
    QStringList found = Audit(m_words, language).check(root, name);
    // The same screen with every input at its longest value, photographed beside the first.
    LongestValues longest(root);
    const QString longestFile = shotPath(name + QStringLiteral("_longest_") + language);
    if (!root->grab().save(longestFile))
        found << QStringLiteral("%1: the picture %2 was not written").arg(name, longestFile);
    return found + longest.findings(name);
}

void tst_OperatorTour::mainWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    for (const char *language : {"english", "chinese"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 default").arg(QLatin1String(language)))) << language << QSize();
        QTest::newRow(qPrintable(QStringLiteral("%1 1024x768").arg(QLatin1String(language)))) << language << QSize(1024, 768);
        // The smallest window: the property pages scroll sideways.
        QTest::newRow(qPrintable(QStringLiteral("%1 smallest").arg(QLatin1String(language)))) << language << QSize(0, 0);
    }
    // A wide desktop's window: captions stay by their inputs however wide the boxes grow.
    QTest::newRow("english 1600x1000") << "english" << QSize(1600, 1000);
}

// The window with one project holding a region of every kind, one sign in the device list; each
// item of the program tree chosen in turn, then the sign.
void tst_OperatorTour::mainWindow()
{
    QFETCH(QString, language);
    QFETCH(QSize, size);
    useLanguage(language);
    addListedDevice("C01805060001", "North", "127.0.0.1", true);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->openProject(QString());
    gScreenList->last()->setScreenSize(256, 128);
    w->addProgram();
    const LED_Type_Edit kinds[] = {LED_Type_Media, LED_Type_Text,  LED_Type_Clock, LED_Type_Graphic,
                                   LED_Type_Timing, LED_Type_Temp, LED_Type_Humid, LED_Type_Table,
                                   LED_Type_RealTimeFresh};
    for (LED_Type_Edit kind : kinds)
        w->AddNewItem(kind);
    {
        // Values an operator gives that are longer than their fields: a program's name, and a
        // picture and music deep in folders.
        CLedProgram *first = gScreenList->last()->programs->first();
        first->Name = QStringLiteral("Morning show");
        w->ui->twProgram->topLevelItem(0)->child(0)->setText(0, first->Name);
        const QString folder = QDir::current().absoluteFilePath(QStringLiteral("media/Shop window/autumn campaign/assets"));
        QVERIFY(QDir().mkpath(folder));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(folder + QStringLiteral("/background.png")));
        first->bg_graphicName = folder + QStringLiteral("/background.png");
        QFile tone(folder + QStringLiteral("/tone.mp3"));
        QVERIFY(tone.open(QIODevice::WriteOnly));
        tone.write("ID3");
        tone.close();
        first->bg_musicName = tone.fileName();
        // A workbook deep in folders as the table's file.
        for (CLedRegion *region : *first->regions) {
            if (auto *table = qobject_cast<CLedTableWidget *>(region->itemWidget))
                table->m_TextFile = folder + QStringLiteral("/Quarterly prices.xlsx");
        }
    }
    w->refreshDeviceList(QString());
    if (size.isValid())
        w->resize(size);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (size == QSize(0, 0))
        w->resize(w->minimumSizeHint().expandedTo(w->minimumSize()));
    const QString sizeName = size == QSize(0, 0) ? QStringLiteral("smallest")
                             : size.isValid()    ? QStringLiteral("%1x%2").arg(size.width()).arg(size.height())
                                                 : QStringLiteral("default");
    QStringList found;
    // The smallest window folds its tool bars' ends into their overflow menus.
    for (QToolBar *bar : w->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (size == QSize(0, 0))
            break;
        for (QAction *a : bar->actions()) {
            if (a->isVisible() && !a->isSeparator() && !bar->widgetForAction(a)->isVisible())
                found << QStringLiteral("%1: tool bar %2 hides %3 behind its overflow").arg(sizeName, bar->objectName(), a->text());
        }
    }
    for (QAction *a : w->menuBar()->actions()) {
        if (a->text() != a->text().trimmed() || a->text().contains(QLatin1String("  ")))
            found << QStringLiteral("menu bar: stray spaces in \"%1\"").arg(a->text());
    }
    // Menus: every entry has its words in this language.
    for (QMenu *menu : w->menuBar()->findChildren<QMenu *>()) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString text = drawnText(a->text());
            if (text != text.trimmed())
                found << QStringLiteral("menu %1: stray spaces in \"%2\"").arg(menu->objectName(), text);
            if (text.isEmpty())
                found << QStringLiteral("menu %1: an entry without words (%2)").arg(menu->objectName(), a->objectName());
            else if (language == QLatin1String("english") && hasCjk(text) && menu != w->ui->menu_L)
                found << QStringLiteral("menu %1: \"%2\" in Chinese").arg(menu->objectName(), text);
            found += Audit::otherWords(QStringLiteral("menu ") + menu->objectName(), text, language);
            found += Audit::otherWords(QStringLiteral("menu ") + menu->objectName() + QStringLiteral(" tip"),
                                       a->toolTip(), language);
        }
    }
    QTreeWidgetItem *screen = w->ui->twProgram->topLevelItem(0);
    QVERIFY(screen);
    QTreeWidgetItem *program = screen->child(0);
    QVERIFY(program);
    QCOMPARE(program->childCount(), int(sizeof(kinds) / sizeof(kinds[0])));
    QList<QPair<QTreeWidgetItem *, QString>> items{{screen, QStringLiteral("screen")}, {program, QStringLiteral("program")}};
    for (int i = 0; i < program->childCount(); ++i)
        items << qMakePair(program->child(i), QStringLiteral("region%1").arg(int(kinds[i])));
    // Nothing of the tour waits for a device or a server: the window must never grey itself (the
    // busy state disables its actions and trees, and clicks meanwhile are lost).
    QSignalSpy greyed(CBusyState::instance(), &CBusyState::busyChanged);
    // The panes: the trees and the canvas side by side in a splitter the operator drags, over the
    // property strip in another.
    if (!w->paneSplitter() || w->paneSplitter()->count() != 3 || !w->stripSplitter()
        || w->stripSplitter()->indexOf(w->ui->swShow) != 1)
        found << QStringLiteral("%1: the panes are not in splitters").arg(sizeName);
    for (QWidget *tree : {static_cast<QWidget *>(w->ui->twProgram), static_cast<QWidget *>(w->ui->twDevices)}) {
        if (tree->minimumWidth() >= tree->maximumWidth())
            found << QStringLiteral("%1: %2 cannot be resized").arg(sizeName, tree->objectName());
    }
    // The zoom's buttons read at a glance: framed, with their words whole.
    for (QAction *a : {w->actionZoomOut, w->actionZoomIn, w->actionZoomFit, w->actionZoomActual}) {
        auto *b = qobject_cast<QToolButton *>(w->toolBarZoom->widgetForAction(a));
        if (!b || b->autoRaise() || b->toolButtonStyle() == Qt::ToolButtonIconOnly || b->text().isEmpty())
            found << QStringLiteral("%1: zoom button %2 is no framed button with words").arg(sizeName, a->objectName());
        else if (b->width() - 4 < b->fontMetrics().horizontalAdvance(b->text()) || b->height() < b->fontMetrics().height() + 6)
            found << QStringLiteral("%1: zoom button %2 cuts \"%3\"").arg(sizeName, a->objectName(), b->text());
    }
    bool realTimeSeen = false;
    for (const auto &item : items) {
        w->ui->twProgram->setCurrentItem(item.first);
        QCoreApplication::processEvents();
        // Every item of the tree shows its name whole, but in the smallest window.
        if (size != QSize(0, 0)) {
            QTreeWidget *tree = w->ui->twProgram;
            const int right = tree->visualItemRect(item.first).left() + tree->iconSize().width() + 10
                              + tree->fontMetrics().horizontalAdvance(item.first->text(0));
            if (right > tree->viewport()->width())
                found << QStringLiteral("%1: the tree cuts \"%2\": %3 > %4")
                             .arg(sizeName, item.first->text(0)).arg(right).arg(tree->viewport()->width());
        }
        // The names the operator gives show whole in their fields.
        for (QLineEdit *name : {w->ui->ledtProgram_name, w->ui->ledtName_project}) {
            if (name->isVisible() && lineTextRoom(name) < name->fontMetrics().horizontalAdvance(name->text()))
                found << QStringLiteral("%1: %2 cuts \"%3\"").arg(item.second, name->objectName(), name->text());
        }
        // A font list shows a family this machine has: the one drawn in place of one it lacks.
        for (QFontComboBox *fonts : w->ui->swProgram->currentWidget()->findChildren<QFontComboBox *>()) {
            if (fonts->isVisible() && !fonts->currentText().isEmpty() && fonts->findText(fonts->currentText()) < 0)
                found << QStringLiteral("%1: %2 shows \"%3\", not installed").arg(item.second, fonts->objectName(), fonts->currentText());
        }
        // The real-time page opens on its first tab.
        if (item.second == QLatin1String("region8") && !realTimeSeen) {
            realTimeSeen = true;
            if (w->ui->twRTFresh->currentIndex() != 0)
                found << QStringLiteral("%1: the real-time page opens on tab %2").arg(sizeName).arg(w->ui->twRTFresh->currentIndex());
        }
        // The text's speed stands by its list.
        if (item.second == QLatin1String("region1") && w->ui->lbContinuous_Speed->isVisible()) {
            QLabel *caption = w->ui->lbContinuous_Speed;
            const int textEnd = caption->alignment() & Qt::AlignRight
                                    ? caption->geometry().right()
                                    : caption->x() + (caption->width() + caption->fontMetrics().horizontalAdvance(caption->text())) / 2;
            const int gap = w->ui->cbbContinuous_Speed->x() - textEnd;
            if (gap > 16)
                found << QStringLiteral("%1: Speed stands %2 px from its list").arg(sizeName).arg(gap);
        }
        if (!greyed.isEmpty()) {
            found << QStringLiteral("%1: the window greyed itself while nothing waited").arg(item.second);
            greyed.clear();
        }
        const QString name = QStringLiteral("window_%1_%2").arg(sizeName, item.second);
        if (item.second == QLatin1String("region8")) {
            for (int tab = 0; tab < w->ui->twRTFresh->count(); ++tab) {
                w->ui->twRTFresh->setCurrentIndex(tab);
                found += look(w.get(), language, name + QStringLiteral("_tab") + QString::number(tab));
            }
        } else {
            found += look(w.get(), language, name);
        }
        found += inputsWithoutEffect(w->ui->swShow, name);
        // The clock as text lines, every line shown: each line's controls are enabled.
        if (item.second == QLatin1String("region2")) {
            w->ui->rbClockText->click();
            for (QCheckBox *line : {w->ui->cbLunar, w->ui->cbClockDate, w->ui->cbClockWeek, w->ui->cbClockTime}) {
                if (!line->isChecked())
                    line->click();
            }
            found += look(w.get(), language, name + QStringLiteral("_lines"));
            found += inputsWithoutEffect(w->ui->swShow, name + QStringLiteral("_lines"));
        }
        // The text's page with its entry and exit effects instead of the continuous move.
        if (item.second == QLatin1String("region1") && w->ui->cbContinuousMove->isChecked()) {
            w->ui->cbContinuousMove->click();
            found += look(w.get(), language, name + QStringLiteral("_effects"));
            w->ui->cbContinuousMove->click();
        }
    }
    // The sign in the device tree.
    QTreeWidgetItem *all = w->ui->twDevices->topLevelItem(0);
    QVERIFY(all && all->childCount() == 1);
    const QRect row = w->ui->twDevices->visualItemRect(all->child(0));
    QTest::mouseClick(w->ui->twDevices->viewport(), Qt::LeftButton, Qt::NoModifier, row.center() + QPoint(20, 0));
    QCoreApplication::processEvents();
    QCOMPARE(w->ui->swShow->currentWidget(), w->ui->pageDevices);
    found += look(w.get(), language, QStringLiteral("window_%1_device").arg(sizeName));
    found += inputsWithoutEffect(w->ui->swShow, QStringLiteral("window_%1_device").arg(sizeName));
    if (!found.isEmpty())
        qDebug().noquote() << found.join(QLatin1Char('\n'));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void tst_OperatorTour::emptyWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

// The window as it is once its last project is closed and before any search: the program tree
// says how to begin, the device tree how to find the signs; in server mode the task table says
// that nothing was sent yet.
void tst_OperatorTour::emptyWindow()
{
    QFETCH(QString, language);
    useLanguage(language);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(w->ui->twProgram->topLevelItemCount(), 0);
    QStringList found = look(w.get(), language, QStringLiteral("window_empty"));
    w.reset();
    // In server mode the device page holds the task table, empty until something is sent.
    struct ServerMode
    {
        ServerMode() { gDMCenter->bLinkSvr = true; }
        ~ServerMode() { gDMCenter->bLinkSvr = false; }
    } server;
    w.reset(makeWindow());
    w->loadLanguage();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->ui->swShow->setCurrentWidget(w->ui->pageDevices);
    QCOMPARE(w->ui->swInfo->currentWidget(), w->ui->pgShowInfo);
    found += look(w.get(), language, QStringLiteral("window_server_tasks"));
    w.reset();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void tst_OperatorTour::dialogs_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("english") << "english";
    QTest::newRow("chinese") << "chinese";
}

// Every dialog as it first shows itself, in this language.
void tst_OperatorTour::dialogs()
{
    QFETCH(QString, language);
    useLanguage(language);
    CLED_device *device = addListedDevice("C01805060001", "North", "127.0.0.1", true);
    device->baVersion = "KV-310 V2.0";
    gDMCenter->setCurDevice(device);
    std::unique_ptr<MainWindow> w(makeWindow());
    w->loadLanguage();
    w->openProject(QString());
    w->addProgram();
    w->refreshDeviceList(QString());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStringList found;
    QStringList opened;

    const auto showAndLook = [&](QDialog *dialog, const QString &name) {
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog)) {
            found << name + QStringLiteral(": not shown");
            return;
        }
        // A frameless box has no title bar; the progress box is named by the window system
        // after the program.
        const bool titled = !(dialog->windowFlags() & Qt::FramelessWindowHint) && !qobject_cast<CDlgProgress *>(dialog);
        if (titled && dialog->windowTitle().isEmpty())
            found << name + QStringLiteral(": no title");
        else if (language == QLatin1String("english") && hasCjk(dialog->windowTitle()))
            found << name + QStringLiteral(": title in Chinese: ") + dialog->windowTitle();
        found += look(dialog, language, QStringLiteral("dialog_") + name);
        found += tabJumps(dialog, name);
    };
    // The menus' dialogs, opened as the operator opens them.
    gPromptDialog = [&](QDialog *dialog) {
        const QString name = QString::fromLatin1(dialog->metaObject()->className()).toLower();
        opened << name;
        showAndLook(dialog, QStringLiteral("menu_") + name);
        dialog->hide();
        return int(QDialog::Rejected);
    };
    for (QAction *a : {w->ui->actionSetting, w->ui->actionUpgrade, w->ui->actionExportToUSB})
        a->trigger();
    QCOMPARE(opened, (QStringList{QStringLiteral("dsetting"), QStringLiteral("cdlgupgrade"), QStringLiteral("dsendtousb")}));
    w->ui->actionAbout->trigger();
    QVERIFY(gDlgAbout && gDlgAbout->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(gDlgAbout));
    found += look(gDlgAbout, language, QStringLiteral("dialog_about"));
    gDlgAbout->hide();

    // The device settings, page by page, and the dialogs its buttons open.
    {
        dSetting dlg(w.get());
        dlg.loadLanguage();
        dlg.showNetType(true);
        const QStringList pages = {"device", "power", "brightness", "wizard", "advanced", "project"};
        for (int page = 0; page < pages.size(); ++page) {
            dlg.showPage(page);
            if (page != 3) {
                showAndLook(&dlg, QStringLiteral("dsetting_") + pages[page]);
                continue;
            }
            // The wizard step by step.
            for (int step = 0; step < dlg.ui->swSetIntelligent->count(); ++step) {
                dlg.ui->swSetIntelligent->setCurrentIndex(step);
                showAndLook(&dlg, QStringLiteral("dsetting_wizard%1").arg(step));
            }
        }
        dlg.hide();
    }
    const auto lookAt = [&](QDialog *dialog, const QString &name) {
        std::unique_ptr<QDialog> owned(dialog);
        if (dialog->metaObject()->indexOfMethod("loadLanguage()") >= 0)
            QMetaObject::invokeMethod(dialog, "loadLanguage");
        showAndLook(dialog, name);
        dialog->hide();
    };
    lookAt(new CDlgSetNet(w.get()), QStringLiteral("setnet"));
    {
        auto *wifi = new CDlgSetNet_device(w.get());
        wifi->loadLanguage();
        lookAt(wifi, QStringLiteral("wifi"));
    }
    lookAt(new CDlgAPNSet(w.get()), QStringLiteral("apn"));
    lookAt(new CDlgCheck(w.get()), QStringLiteral("check"));
    lookAt(new CDlgSetMap(w.get()), QStringLiteral("setmap"));
    lookAt(new CDlgInput(w.get()), QStringLiteral("setmap_name"));
    {
        // A workbook's sheet dialog: a sheet as long and as wide as a worksheet can be (its rows
        // are all offered, its columns up to the table's 32) and a name of the greatest length.
        CLedSheetInfo full{QStringLiteral("Sheet1"), 1048576, 16384};
        CLedSheetInfo named{QStringLiteral("Quarterly sales by region, 2026"), 12, 5};
        auto *sheets = new CDlgTableInfo(w.get());
        sheets->setSheets({&full, &named});
        lookAt(sheets, QStringLiteral("sheets"));
    }
    {
        // The management dialog's record form for each kind of record, adding and editing.
        const QList<QPair<int, const char *>> forms = {{0x01, "unit"},        {0x02, "user_add"}, {0x12, "user_edit"},
                                                        {0x03, "group"},       {0x05, "device_add"},
                                                        {0x15, "device_edit"}, {0x06, "device_move"}};
        for (const auto &form : forms) {
            std::unique_ptr<CDlgEdit> edit(new CDlgEdit(w.get()));
            edit->loadLanguage();
            edit->initForm(form.first);
            showAndLook(edit.get(), QStringLiteral("record_") + QLatin1String(form.second));
            edit->hide();
        }
    }
    lookAt(new CDlgLogin(w.get()), QStringLiteral("login"));
    lookAt(new CDlgLog(w.get()), QStringLiteral("history"));
    lookAt(new CDlgManage(w.get()), QStringLiteral("manage"));
    QStringList ids{QStringLiteral("C01805060001")};
    lookAt(new CDlgProgress(w.get(), &ids, 400, 20), QStringLiteral("progress"));
    {
        // A send to two hundred signs as the operator follows it: every kind of state at once, the
        // list scrolling under the count line.
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QStringLiteral("C0180506%1").arg(i, 4, 10, QLatin1Char('0'));
        auto *box = new CDlgProgress(w.get(), &many, 400, 20);
        box->startContacting();
        for (int i = 0; i < many.size(); ++i) {
            const int kind = i % 10;
            if (kind == 9)
                continue; // still being contacted
            if (kind == 0) {
                box->contactChange(many[i], CDownLoadRun::NoAnswer);
                continue;
            }
            if (kind == 1) {
                box->contactChange(many[i], CDownLoadRun::Refused);
                continue;
            }
            box->contactChange(many[i], CDownLoadRun::Accepted);
            if (kind == 2) {
                box->ftpRefused(many[i]);
                box->pbChange(-1, many[i]);
            } else if (kind == 3) {
                box->pbChange(-2, many[i]);
            } else if (kind <= 6) {
                box->pbChange(20 * kind - 40, many[i]);
            } else {
                box->pbChange(100, many[i]);
            }
        }
        lookAt(box, QStringLiteral("progress_many"));
    }
    {
        // The result of such a send: the summary on top, the failures first, the list scrolling.
        QString text = langText(QStringLiteral("SumSucc"), QStringLiteral("%1 succeeded")).arg(150)
                       + langText(QStringLiteral("SumJoin"), QStringLiteral(", "))
                       + langText(QStringLiteral("SumNoAnswer"), QStringLiteral("%1 no answer")).arg(40)
                       + langText(QStringLiteral("SumJoin"), QStringLiteral(", "))
                       + langText(QStringLiteral("SumFtpRefused"), QStringLiteral("%1 refused by the FTP server")).arg(10)
                       + QLatin1Char('\n');
        const QString noAnswer = langText(QStringLiteral("TimeOutOrOtherRev"), QString()).trimmed();
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("North %1").arg(i + 1) + noAnswer + QLatin1Char('\n');
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("North %1:").arg(i + 41) + CDlgProgress::stateText(CDlgProgress::FtpRefused, 0)
                    + QLatin1Char('\n');
        for (int i = 0; i < 150; ++i)
            text += QStringLiteral("North %1:").arg(i + 51) + langWord("Send") + langWord("Succ") + QLatin1Char('\n');
        bool seen = false;
        QTimer::singleShot(0, w.get(), [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box || !QTest::qWaitForWindowExposed(box)) {
                found << QStringLiteral("send result: not shown");
                if (box)
                    box->reject();
                return;
            }
            seen = true;
            const QSize size = box->size();
            if (size.height() > 700 || size.width() > 800)
                found << QStringLiteral("send result: %1x%2, larger than a screen's share").arg(size.width()).arg(size.height());
            found += look(box, language, QStringLiteral("dialog_send_result"));
            box->accept();
        });
        showInformationBox(w.get(), gSetting.Prompt, text);
        if (!seen)
            found << QStringLiteral("send result: no box");
    }
    lookAt(new CDlgUpdateWait(w.get(), GetList, 400, 20),
           QStringLiteral("wait"));

    // File > Open with the projects of work/ by name, and a project size beyond the model.
    w->ui->actionSave->trigger();
    lookAt(new CDlgOpenProject(QDir::current().absoluteFilePath(QStringLiteral("work")), w.get()), QStringLiteral("openproject"));
    {
        dSetting dlg(w.get());
        dlg.loadLanguage();
        dlg.setProjectSize(1920, 1080);
        dlg.showPage(5);
        showAndLook(&dlg, QStringLiteral("dsetting_project_oversize"));
        dlg.hide();
    }
    {
        // A short box whose title is longer than its text.
        bool seen = false;
        const QString title = langText(QStringLiteral("SaveToUSB"), QStringLiteral("SaveToUSB"));
        QTimer::singleShot(0, w.get(), [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box || !QTest::qWaitForWindowExposed(box)) {
                found << QStringLiteral("short box: not shown");
                if (box)
                    box->reject();
                return;
            }
            seen = true;
            if (box->width() < titleRoomNeeded(box, title))
                found << QStringLiteral("short box: %1 px for its title").arg(box->width());
            found += look(box, language, QStringLiteral("dialog_short_box"));
            box->accept();
        });
        showInformationBox(w.get(), title, langMessage("EmptyProject"));
        if (!seen)
            found << QStringLiteral("short box: no box");
    }
    {
        // A sheet longer and wider than a table takes, as the import offers it: the chooser says
        // what is left out.
        CLedSheetInfo large{QStringLiteral("Sheet1"), 1000, 100, 5001, 150};
        auto *sheets = new CDlgTableInfo(w.get());
        sheets->loadLanguage();
        sheets->setSheets({&large});
        if (!sheets->lbLeftOut->isVisibleTo(sheets) || !sheets->lbLeftOut->text().contains(QLatin1String("5001")))
            found << QStringLiteral("sheets_large: the rows left out are not said: ") + sheets->lbLeftOut->text();
        lookAt(sheets, QStringLiteral("sheets_large"));
    }
    // The boxes the window asks and tells with, as the operator meets them: each is looked at and
    // closed without an answer (which keeps a project open).
    const auto boxOf = [&](const QString &name, const std::function<void()> &act) {
        bool seen = false;
        QTimer::singleShot(0, w.get(), [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !QTest::qWaitForWindowExposed(box)) {
                found << name + QStringLiteral(": not shown");
                if (box)
                    box->reject();
                return;
            }
            seen = true;
            found += look(box, language, QStringLiteral("dialog_") + name);
            box->reject();
        });
        act();
        if (!seen)
            found << name + QStringLiteral(": no box");
    };
    gPromptQuestion = showQuestionBox;
    gPromptInformation = showInformationBox;
    {
        // Deleting the item of a project with changes not saved: Save, Don't save or Cancel.
        w->addProgram();
        QTreeWidgetItem *project = w->ui->twProgram->topLevelItem(0);
        w->ui->twProgram->setCurrentItem(project);
        boxOf(QStringLiteral("close_project"), [&] { w->ui->actionDelete->trigger(); });
        if (w->ui->twProgram->topLevelItemCount() != 1)
            found << QStringLiteral("close_project: Cancel closed the project");
    }
    {
        // A video added to a program playing its background music.
        QTreeWidgetItem *program = w->ui->twProgram->topLevelItem(0)->child(0);
        w->ui->twProgram->setCurrentItem(program);
        CLedProgram *shown = curProgram();
        shown->Name = QStringLiteral("Morning show");
        shown->bg_musicName = QDir::current().absoluteFilePath(QStringLiteral("tone.mp3"));
        shown->bg_musicPlay = true;
        boxOf(QStringLiteral("music_off"), [&] { w->AddNewItem(LED_Type_Media); });
    }

    if (!found.isEmpty())
        qDebug().noquote() << found.join(QLatin1Char('\n'));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void tst_OperatorTour::oneWordPerTerm_data()
{
    QTest::addColumn<int>("term");
    for (int i = 0; i < glossary().size(); ++i)
        QTest::newRow(glossary().at(i).name) << i;
}

// The two language files name each term of the glossary alike, key by key: a project is 项目 in
// every Chinese text that speaks of one (the File menu, the Open dialog, the messages), a timer
// counts down as 倒计时, never "anticlockwise".
void tst_OperatorTour::oneWordPerTerm()
{
    QFETCH(int, term);
    const Term &t = glossary().at(term);
    const QRegularExpression english(QLatin1String(t.english), QRegularExpression::CaseInsensitiveOption);
    const QString chinese = QString::fromUtf8(t.chinese);
    const QMap<QString, QString> en = languageTexts(QStringLiteral("english"));
    const QMap<QString, QString> zh = languageTexts(QStringLiteral("chinese"));
    QVERIFY(!en.isEmpty() && !zh.isEmpty());
    QStringList found;
    int named = 0;
    for (auto it = en.cbegin(); it != en.cend(); ++it) {
        if (!zh.contains(it.key()))
            continue;
        const bool inEnglish = english.match(it.value()).hasMatch();
        const bool inChinese = zh.value(it.key()).contains(chinese);
        named += inEnglish ? 1 : 0;
        if (inEnglish && !inChinese)
            found << QStringLiteral("%1: \"%2\" is \"%3\" without %4").arg(it.key(), it.value(), zh.value(it.key()), chinese);
        else if (!inEnglish && inChinese && t.chineseOnlyForIt)
            found << QStringLiteral("%1: \"%2\" says %3 for \"%4\"").arg(it.key(), zh.value(it.key()), chinese, it.value());
    }
    for (auto it = zh.cbegin(); it != zh.cend(); ++it)
        found += Audit::otherWords(it.key(), it.value(), QStringLiteral("chinese"), &t);
    // The term is spoken of at all: a pattern that matched nothing would check nothing.
    QVERIFY2(named > 0, t.name);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// The screen of an operator's desktop: 96 dots per inch (the test platform's own is 100). A run
// with QT_FONT_DPI set looks at larger or smaller texts.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    tst_OperatorTour tour;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tour, argc, argv);
}
#include "tst_operatortour.moc"
