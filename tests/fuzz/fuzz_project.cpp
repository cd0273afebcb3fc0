// Fuzz target of opening a project: the bytes are a project file and the files of its folder, read
// into the real model as the editor's Open reads them, then exported for a send into down/, saved,
// opened again from what was saved, and closed, as an operator would go on. Nothing crashes, hangs
// or runs out of memory; nothing is written outside the project's folder, nor read from a folder
// beside it; the saved project opens again and saves the same; what the export hands the sign lies
// within its screen, with numbers its fields hold.
//
// The input: the project file, then any number of files of its work/ folder, each after a line
//     --8<-- NAME
// (NAME a bare file name; "NAME -> TARGET" makes a link instead). @ELSEWHERE@ in any of them stands
// for the absolute path of a folder beside the project's, holding a text and a picture that must
// never be read: an input can name them by ../elsewhere/ or by that path.
//
// The custom mutator changes the project where libFuzzer's byte changes rarely keep it a project:
// a key's value for one from a list of hostile values (negative, zero and huge numbers, paths out of
// the folder, long strings, odd colours and fonts), a key or a region node doubled or dropped, a
// region's kind. A build without libFuzzer (the suite's replay) uses it for a fixed search.
#include "cfreenode.h"
#include "cledprogram.h"
#include "cledregion.h"
#include "cledscreen.h"
#include "cledplainregion.h"
#include "ledprojectsize.h"
#include "pictureprep.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>
#include <utime.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize) __attribute__((weak));

namespace {

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz_project: %s %s\n", what, qPrintable(detail));
    std::abort();
}

void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        fail(what, detail);
}

const QByteArray Separator = "\n--8<-- ";
const QByteArray ElsewhereMark = "@ELSEWHERE@";
// What the files beside the project's folder hold: found in anything the run left, it was read.
const QByteArray SecretText = "SECRET-BESIDE-THE-PROJECT";

struct Sandbox
{
    QTemporaryDir dir;
    QString run;       // the editor's working folder: work/, down/ and its records
    QString elsewhere; // beside it, never to be touched
    // The files beside the project, with their stamps: a read moves the access time set long ago.
    QStringList secrets;
};

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write", path);
    check(f.write(bytes) == bytes.size(), "cannot write", path);
}

QByteArray tinyPng()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Access and change times far back: reading such a file sets its access time to now (relatime).
void ageFile(const QString &path)
{
    struct utimbuf times = {315532800, 315532800};
    check(utime(QFile::encodeName(path).constData(), &times) == 0, "cannot age", path);
}

Sandbox &sandbox()
{
    // Static, not allocated: its folder goes with the process's end (a failing input leaves it, as
    // the input itself is left).
    static Sandbox box;
    static const bool made = [] {
        Sandbox *b = &box;
        check(b->dir.isValid(), "no temporary folder");
        b->run = b->dir.filePath(QStringLiteral("run"));
        b->elsewhere = b->dir.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(b->elsewhere);
        const QByteArray html = "<html><body><p>" + SecretText + "</p></body></html>";
        for (const QString &name : {QStringLiteral("secret.html"), QStringLiteral("secret.txt"),
                                    QStringLiteral("secret.led")}) {
            writeBytes(b->elsewhere + QLatin1Char('/') + name, name.endsWith(QLatin1String(".led"))
                                                                    ? QByteArray("<Node ID=\"x\"/>")
                                                                    : html);
            b->secrets << b->elsewhere + QLatin1Char('/') + name;
        }
        writeBytes(b->elsewhere + QStringLiteral("/secret.png"), tinyPng());
        for (const QString &path : qAsConst(b->secrets))
            ageFile(path);
        return true;
    }();
    Q_UNUSED(made);
    return box;
}

QByteArray substitute(QByteArray bytes)
{
    return bytes.replace(ElsewhereMark, QFile::encodeName(sandbox().elsewhere));
}

bool bareName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

// The project file, and the folder's files written into work/.
QByteArray layOut(const QByteArray &input, const QString &work)
{
    QList<QByteArray> parts;
    int from = 0;
    for (;;) {
        const int at = input.indexOf(Separator, from);
        parts << input.mid(from, at < 0 ? -1 : at - from);
        if (at < 0)
            break;
        from = at + Separator.size();
    }
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        const int eol = part.indexOf('\n');
        const QByteArray head = part.left(eol < 0 ? part.size() : eol).trimmed();
        const QByteArray body = eol < 0 ? QByteArray() : part.mid(eol + 1);
        const int arrow = head.indexOf(" -> ");
        const QByteArray name = arrow < 0 ? head : head.left(arrow).trimmed();
        if (!bareName(name) || name.size() > 200)
            continue;
        const QString path = work + QLatin1Char('/') + QFile::decodeName(name);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (arrow >= 0)
            QFile::link(QFile::decodeName(substitute(head.mid(arrow + 4).trimmed())), path);
        else
            writeBytes(path, substitute(body));
    }
    return substitute(parts.first());
}

// Lets the event loop run until done holds; a hang past the limit fails.
template <typename Done>
void waitFor(Done done, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        check(timer.elapsed() < 60000, "hangs:", QString::fromLatin1(what));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Every file under folder, with its bytes, by its path relative to folder.
QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            continue;
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.read(1 << 24) : QByteArray());
    }
    return files;
}

// Nothing outside the working folder was made, changed or read.
void checkSandbox(const QByteArray &input)
{
    Sandbox &box = sandbox();
    const QStringList top = QDir(box.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot);
    check(top == QStringList({QStringLiteral("elsewhere"), QStringLiteral("run")}), "written beside the project:",
          top.join(QLatin1Char(' ')));
    const QStringList beside = QDir(box.elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot);
    check(beside == QStringList({QStringLiteral("secret.html"), QStringLiteral("secret.led"),
                                 QStringLiteral("secret.png"), QStringLiteral("secret.txt")}),
          "written beside the project:", beside.join(QLatin1Char(' ')));
    // A picture may lie anywhere (a picture region's, a background's, one in a text): the editor
    // reads what such a key names, also beside the project. Anything else it must not read there.
    static const QRegularExpression picture(
        QStringLiteral("(img|SrcFile|graphicName|musicName|Pixmap|Source)[^<>]{0,400}elsewhere"),
        QRegularExpression::CaseInsensitiveOption);
    const bool picturesBeside = picture.match(QString::fromUtf8(input)).hasMatch();
    for (const QString &path : qAsConst(box.secrets)) {
        struct stat st;
        check(stat(QFile::encodeName(path).constData(), &st) == 0, "gone:", path);
        check(st.st_mtime == 315532800, "changed beside the project:", path);
        if (st.st_atime != 315532800) {
            check(picturesBeside, "read beside the project:", path);
            ageFile(path);
        }
    }
    if (!input.contains(SecretText)) {
        const QMap<QString, QByteArray> files = filesUnder(box.run);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            check(!it.value().contains(SecretText), "holds what lies beside the project:", it.key());
    }
}

// Every number of the node and the nodes under it is one the sign's 32-bit fields hold, and its
// times and speeds are none below 0.
void checkNumbers(CFreeNode *node)
{
    std::unique_ptr<QList<CFreeNode *>> keys(node->children(QStringLiteral("Attribute")));
    for (CFreeNode *a : *keys) {
        const QString name = a->attribute(QStringLiteral("Name"));
        bool number = false;
        const qint64 v = a->text().toLongLong(&number);
        if (number) {
            check(v >= INT_MIN && v <= UINT_MAX, "number past 32 bits sent:", name + QLatin1Char('=') + a->text());
            if (name.startsWith(QLatin1String("Interval")) || name.startsWith(QLatin1String("Speed")))
                check(v >= 0, "negative time sent:", name + QLatin1Char('=') + a->text());
        }
        delete a;
    }
    std::unique_ptr<QList<CFreeNode *>> children(node->children(QStringLiteral("Node")));
    for (CFreeNode *child : *children) {
        checkNumbers(child);
        delete child;
    }
}

// What the export hands the sign: every region of the program document within the screen, with a
// size, and numbers it can hold.
void checkDocument(const QString &down, const QString &list, int width, int height)
{
    CFreeNode files(QStringLiteral("Node"));
    check(files.loadFile(down + list), "file list unreadable:", list);
    const QByteArray listBytes = files.fileBytes();
    CFreeNode doc(QStringLiteral("Node"));
    // The document is the first file the list names.
    const QRegularExpression name(QStringLiteral("[0-9a-fA-F]{32}\\.xml"));
    QRegularExpressionMatchIterator m = name.globalMatch(QString::fromUtf8(listBytes));
    QString document;
    while (m.hasNext()) {
        const QString n = m.next().captured();
        if (n != list) {
            document = n;
            break;
        }
    }
    check(!document.isEmpty(), "file list names no document:", QString::fromUtf8(listBytes.left(400)));
    check(doc.loadFile(down + document), "document unreadable:", document);
    if (qEnvironmentVariableIsSet("KARVELLO_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%s\n", doc.fileBytes().constData());
    checkNumbers(&doc);
    std::unique_ptr<QList<CFreeNode *>> programs(doc.children(QStringLiteral("Node")));
    for (CFreeNode *program : *programs) {
        std::unique_ptr<QList<CFreeNode *>> regions(program->children(QStringLiteral("Node")));
        for (CFreeNode *region : *regions) {
            QMap<QString, qint64> keys;
            std::unique_ptr<QList<CFreeNode *>> attrs(region->children(QStringLiteral("Attribute")));
            for (CFreeNode *a : *attrs) {
                keys.insert(a->attribute(QStringLiteral("Name")), a->text().toLongLong());
                delete a;
            }
            const qint64 x = keys.value(QStringLiteral("X_Coor")), y = keys.value(QStringLiteral("Y_Coor"));
            const qint64 w = keys.value(QStringLiteral("Width")), h = keys.value(QStringLiteral("Height"));
            const QString rect = QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(x).arg(y).arg(w).arg(h).arg(width).arg(height);
            check(w >= 1 && h >= 1, "region without a size sent:", rect);
            check(x >= 0 && y >= 0 && x + w <= width && y + h <= height, "region outside the screen sent:", rect);
            delete region;
        }
        delete program;
    }
}

void openExportSaveClose(const QByteArray &input)
{
    Sandbox &box = sandbox();
    // The editor works in its own folder; libFuzzer reads and writes its folders by the paths it
    // was given, relative to where it started.
    const QString started = QDir::currentPath();
    const auto back = qScopeGuard([&started] { QDir::setCurrent(started); });
    QDir(box.run).removeRecursively();
    check(QDir().mkpath(box.run + QStringLiteral("/work")) && QDir().mkpath(box.run + QStringLiteral("/down")),
          "cannot make the working folder");
    QDir::setCurrent(box.run);
    const QByteArray project = layOut(input, box.run + QStringLiteral("/work"));
    const QString file = box.run + QStringLiteral("/work/opened.led");
    writeBytes(file, project);

    // As MainWindow::openProject reads it, on the default sign's size.
    installPlainRegionKinds();
    std::unique_ptr<CLedScreen> screen(readProjectFile(file, nullptr, 64, 32));
    if (!screen) {
        checkSandbox(input);
        return;
    }
    check(screen->Width >= 1 && screen->Height >= 1, "screen without a size");
    gScreenList->append(screen.get());
    // The history's first record, as the editor makes it on opening.
    screen->historyXml();

    // The Send of every program (the operator ticks them): pictures made ahead, the export,
    // whether every file is ready.
    screen->setSendAll(true);
    CPicturePrep *prep = CPicturePrep::instance();
    prep->prepareScreen(screen.get());
    bool made = false;
    prep->whenDone(screen.get(), [&made] { made = true; });
    waitFor([&made] { return made; }, "pictures made ahead");
    QString list;
    {
        DownExportRun run(screen.get());
        QElapsedTimer timer;
        timer.start();
        while (!run.step(std::numeric_limits<int>::max()))
            check(timer.elapsed() < 60000, "hangs: export");
        list = run.list();
    }
    screen->leftOutText();
    screen->checkFilesReady(false);
    screen->filesNotReadyText(false);
    if (!list.isEmpty())
        checkDocument(box.run + QStringLiteral("/down/"), list, screen->Width, screen->Height);

    // Save, and the saved project opens again.
    QString saved;
    const bool wrote = screen->saveProject(saved);
    gScreenList->removeAll(screen.get());
    screen.reset();
    waitFor([] { return CPicturePrep::instance()->pending() == 0; }, "jobs of the closed project");
    if (wrote) {
        std::unique_ptr<CLedScreen> again(readProjectFile(saved, nullptr, 64, 32));
        check(again != nullptr, "the saved project does not open:", saved);
        // What the editor wrote it reads as written: saved again, the file is the same.
        QString second = box.run + QStringLiteral("/work/again.led");
        check(again->saveProject(second), "the project opened again is not saved");
        QFile first(saved), next(second);
        check(first.open(QIODevice::ReadOnly) && next.open(QIODevice::ReadOnly), "saved files unreadable");
        // The names of the pictures' copies in down/ aside: opening makes each at its region's
        // size, the export at the screen's, and the file names the one made last.
        static const QRegularExpression copy(QStringLiteral("FileMD5=\"[^\"]*\""));
        const QByteArray once = QString::fromUtf8(first.readAll()).remove(copy).toUtf8();
        const QByteArray twice = QString::fromUtf8(next.readAll()).remove(copy).toUtf8();
        if (once != twice && qEnvironmentVariableIsSet("KARVELLO_FUZZ_VERBOSE"))
            std::fprintf(stderr, "saved once:\n%s\nsaved again:\n%s\n", once.constData(), twice.constData());
        check(once == twice, "saved again, the project differs:", saved);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    checkSandbox(input);
}

// --- the mutator -------------------------------------------------------------------------------

const char *const HostileValues[] = {
    "-1", "0", "1", "-2147483648", "2147483647", "2147483648", "4294967295", "65535", "65536", "8096",
    "8097", "-8096", "99999999999999999999", "1e9", "1e309", "-0", "nan", "inf", " 7 ", "0x10", "",
    "255-255-255-255", "256-256-256-256", "-1--1--1--1", "#ff0000", "0-0-0", "abc",
    "23:59:59", "24:00:00", "-01:00:00", "99:99:99", "00:00:00", "2026-02-30", "9999-12-31", "0000-00-00",
    "ff", "ffffffff", "../elsewhere/secret.html", "../../elsewhere/secret.txt",
    "@ELSEWHERE@/secret.html", "@ELSEWHERE@/secret.png", "@ELSEWHERE@", "..", ".", "/", "work/../../x",
    "..\\elsewhere\\secret.html", "C:\\x.html", "link.html", "t.html", "a.png", "down/../../x",
    "{00000000-0000-0000-0000-000000000000}", "../x", "x/../../y", "Sans,9999,-1,5,50,0,0,0,0,0",
    "Sans,-5,0", "Sans,0", "100", "1000", "100000", "-100", "0.0001", "3.4e38", "-3.4e38",
};

QByteArray hostileValue(std::mt19937 &rng)
{
    const size_t n = sizeof(HostileValues) / sizeof(HostileValues[0]);
    const size_t i = rng() % (n + 2);
    if (i == n)
        return QByteArray(int(1000 + rng() % 60000), char('a' + rng() % 26));
    if (i == n + 1)
        return QByteArray::number(qint64(rng() % 20000) - 10000);
    return QByteArray(HostileValues[i]);
}

// The span [from, to) of the element that starts on line at, through its closing line.
int elementEnd(const QList<QByteArray> &lines, int at)
{
    const QByteArray first = lines.at(at).trimmed();
    if (first.endsWith("/>") || first.contains("</"))
        return at + 1;
    int depth = 0;
    for (int i = at; i < lines.size(); ++i) {
        const QByteArray l = lines.at(i).trimmed();
        if (l.startsWith("</"))
            --depth;
        else if (l.startsWith('<') && !l.endsWith("/>") && !l.contains("</") && !l.startsWith("<?"))
            ++depth;
        if (depth == 0)
            return i + 1;
    }
    return at + 1;
}

QByteArray mutateProject(const QByteArray &project, std::mt19937 &rng)
{
    QList<QByteArray> lines = project.split('\n');
    if (lines.isEmpty())
        return project;
    const int at = int(rng() % unsigned(lines.size()));
    QByteArray line = lines.at(at);
    static const QRegularExpression attr(QStringLiteral("^(\\s*<Attribute Name=\")([^\"]*)(\">)(.*)(</Attribute>.*)$"));
    static const QRegularExpression xmlAttr(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    const QString text = QString::fromUtf8(line);
    const QRegularExpressionMatch m = attr.match(text);
    switch (rng() % 6) {
    case 0:
    case 1:
        if (m.hasMatch()) {
            line = (m.captured(1) + m.captured(2) + m.captured(3)).toUtf8() + hostileValue(rng) + m.captured(5).toUtf8();
        } else {
            // An attribute of the element: a region's kind, a level, an ID.
            QRegularExpressionMatchIterator it = xmlAttr.globalMatch(text);
            QList<QRegularExpressionMatch> found;
            while (it.hasNext())
                found << it.next();
            if (found.isEmpty())
                return project;
            const QRegularExpressionMatch &f = found.at(int(rng() % unsigned(found.size())));
            const QByteArray value = (f.captured(1) == QLatin1String("Type") && rng() % 2)
                                         ? QByteArray::number(int(rng() % 12) - 2)
                                         : hostileValue(rng);
            line = (text.left(f.capturedStart(2))).toUtf8() + value + text.mid(f.capturedEnd(2)).toUtf8();
        }
        lines[at] = line;
        break;
    case 2: {
        // An element doubled: a key, a region, a program.
        const int end = elementEnd(lines, at);
        const QList<QByteArray> copy = lines.mid(at, end - at);
        for (int i = copy.size() - 1; i >= 0; --i)
            lines.insert(end, copy.at(i));
        break;
    }
    case 3: {
        // An element dropped.
        if (at == 0)
            return project;
        const int end = elementEnd(lines, at);
        for (int i = at; i < end && at < lines.size(); ++i)
            lines.removeAt(at);
        break;
    }
    case 4:
        // A value made very long.
        if (m.hasMatch())
            lines[at] = (m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4)).toUtf8()
                        + QByteArray(int(rng() % 5000), 'W') + m.captured(5).toUtf8();
        break;
    default:
        // A key of another's name, from the same project.
        if (m.hasMatch()) {
            const QByteArray other = lines.at(int(rng() % unsigned(lines.size())));
            const QRegularExpressionMatch o = attr.match(QString::fromUtf8(other));
            if (o.hasMatch())
                lines[at] = (m.captured(1) + o.captured(2) + m.captured(3) + m.captured(4) + m.captured(5)).toUtf8();
        }
        break;
    }
    return lines.join('\n');
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    std::mt19937 rng(seed);
    if (LLVMFuzzerMutate && rng() % 3 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf(Separator);
    QByteArray project = split < 0 ? input : input.left(split);
    const QByteArray rest = split < 0 ? QByteArray() : input.mid(split);
    for (int n = 1 + int(rng() % 3); n > 0; --n)
        project = mutateProject(project, rng);
    const QByteArray out = project + rest;
    if (size_t(out.size()) > maxSize)
        return size;
    std::memcpy(data, out.constData(), size_t(out.size()));
    return size_t(out.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The model's notes on every odd value would drown the search's own output.
        if (!qEnvironmentVariableIsSet("KARVELLO_FUZZ_VERBOSE"))
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtCriticalMsg || type == QtFatalMsg)
                    std::fprintf(stderr, "%s\n", qPrintable(text));
            });
        static int argc = 1;
        static char name[] = "fuzz_project";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(app);
    openExportSaveClose(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
