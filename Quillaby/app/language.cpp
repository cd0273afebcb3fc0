#include "language.h"
#include "workfolder.h"

#include "appglobals.h"
#include "cfreenode.h"
#include "settinginfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

#include <memory>

namespace {

using NodePtr = std::unique_ptr<CFreeNode>;

QList<CFreeNode *> elementChildren(CFreeNode *element)
{
    QList<CFreeNode *> out;
    const int n = element->childCount();
    for (int i = 0; i < n; ++i) {
        if (CFreeNode *c = element->childAt(i))
            out << c;
    }
    return out;
}

QStringList childTexts(CFreeNode *element)
{
    QStringList texts;
    const QList<CFreeNode *> kids = elementChildren(element);
    for (CFreeNode *c : kids) {
        texts << c->text();
        delete c;
    }
    return texts;
}

// The first direct child whose tag is exactly the name (an empty name matches nothing).
CFreeNode *childNamed(CFreeNode *element, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return nullptr;
    return element->findPath(name);
}

void setFromChild(CFreeNode *element, const QString &childName, QString &target)
{
    NodePtr node(childNamed(element, childName));
    if (node)
        target = node->text();
}

// The catalogue of Qt's own texts in force, or null while they are Qt's English.
QTranslator *gQtTranslator = nullptr;

} // namespace

void loadQtTranslations(const QString &locale)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (gQtTranslator) {
        if (app)
            app->removeTranslator(gQtTranslator);
        delete gQtTranslator;
        gQtTranslator = nullptr;
    }
    if (!app || locale.isEmpty() || locale.startsWith(QLatin1String("en")))
        return;
    auto *translator = new QTranslator;
    if (!translator->load(QStringLiteral("qt_") + locale, QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        qDebug() << Q_FUNC_INFO << "no Qt texts for" << locale << "in" << QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        delete translator;
        return;
    }
    app->installTranslator(translator);
    gQtTranslator = translator;
}

QString languageFilePath(const QString &name)
{
    return shippedOrOwnFile(QStringLiteral("language/") + name + QStringLiteral(".xml"));
}

void loadGlobalText()
{
    if (!gTextMap)
        gTextMap = new QMap<QString, QString>();
    gTextMap->clear();
    if (!gLanguageDoc)
        return;
    NodePtr global(gLanguageDoc->findPath(QStringLiteral("Global")));
    if (global) {
        const QList<CFreeNode *> kids = elementChildren(global.get());
        for (CFreeNode *c : kids) {
            gTextMap->insert(c->tagName(), c->text());
            delete c;
        }
        setFromChild(global.get(), QStringLiteral("Prompt"), gSetting.Prompt);
        setFromChild(global.get(), QStringLiteral("OK"), gSetting.OK);
        setFromChild(global.get(), QStringLiteral("Cancel"), gSetting.Cancel);
    }
    loadMessageTexts(gLanguageDoc, startupMessageTexts());
    loadQtTranslations(gTextMap->value(QStringLiteral("Locale")));
    applyUiLocale(gTextMap->value(QStringLiteral("Locale")));
}

void applyUiLocale(const QString &locale)
{
    QLocale::setDefault(locale.isEmpty() ? QLocale::system() : QLocale(locale));
}

namespace {

// A format without its unquoted time-zone letters: a local time needs no zone name.
QString withoutZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

} // namespace

QString uiDateTimeFormat()
{
    const QLocale locale;
    QString date = locale.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QLatin1String("yyyy")))
        date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QString time = withoutZone(locale.timeFormat(QLocale::LongFormat));
    if (!time.contains(QLatin1Char('s')))
        time = QStringLiteral("HH:mm:ss");
    return date + QLatin1Char(' ') + time;
}

QString uiDateTimeText(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime, uiDateTimeFormat());
}

QString langText(const QString &key, const QString &fallback)
{
    if (gTextMap) {
        const auto it = gTextMap->constFind(key);
        if (it != gTextMap->constEnd())
            return it.value();
    }
    return fallback;
}

QString promptText(const char *key, const QString &current)
{
    if (!gLanguageDoc)
        return current;
    std::unique_ptr<CFreeNode> node(gLanguageDoc->findPath(QStringLiteral("Prompt/") + QLatin1String(key)));
    return node ? node->text() : current;
}

QString langWord(const char *key)
{
    const QString k = QLatin1String(key);
    return langText(k, k);
}

QString langMessage(const char *key)
{
    const QString k = QLatin1String(key);
    return langText(k, k + QLatin1Char('!'));
}

void loadMessageTexts(CFreeNode *languageDoc, const QList<MessageText> &texts)
{
    if (!languageDoc)
        return;
    NodePtr prompt(languageDoc->findPath(QStringLiteral("Prompt")));
    if (!prompt)
        return;
    for (const MessageText &m : texts)
        setFromChild(prompt.get(), QString::fromLatin1(m.key), *m.text);
}

void applyLanguage(QObject *root, CFreeNode *windowElement)
{
    if (!root || !windowElement)
        return;
    const QObjectList kids = root->children();
    for (QObject *child : kids) {
        const QString name = child->objectName();
        const bool hasText = child->property("text").isValid();
        const bool hasTitle = !hasText && child->property("title").isValid();
        if (!name.isEmpty() && (hasText || hasTitle)) {
            NodePtr node(childNamed(windowElement, name));
            if (node) {
                if (node->hasAttribute(QStringLiteral("text")))
                    child->setProperty("text", node->attribute(QStringLiteral("text")));
                else if (node->hasAttribute(QStringLiteral("title")))
                    child->setProperty("title", node->attribute(QStringLiteral("title")));
            }
        }
        applyLanguage(child, windowElement);
    }
}

void exportLanguage(QObject *root, CFreeNode *windowElement)
{
    if (!root || !windowElement)
        return;
    const QObjectList kids = root->children();
    for (QObject *child : kids) {
        const QVariant text = child->property("text");
        const QString name = child->objectName();
        if (text.isValid() && !name.isEmpty()
            && qstrcmp(child->metaObject()->className(), "QSpinBox") != 0
            && !name.endsWith(QLatin1String("Edit"))) {
            NodePtr node(windowElement->addChild(name));
            node->setAttribute(QStringLiteral("text"), text.toString());
        }
        exportLanguage(child, windowElement);
    }
}

QStringList languageListTexts(CFreeNode *listElement)
{
    return listElement ? childTexts(listElement) : QStringList();
}

QList<QPair<QString, int>> languageListEntries(CFreeNode *listElement)
{
    QList<QPair<QString, int>> out;
    if (!listElement)
        return out;
    const QList<CFreeNode *> entries = elementChildren(listElement);
    for (CFreeNode *entry : entries) {
        bool ok = false;
        const int value = entry->attribute(QStringLiteral("Value")).toInt(&ok);
        out << qMakePair(entry->text(), ok ? value : 0);
    }
    qDeleteAll(entries);
    return out;
}
