#ifndef TESTS_MEDIAREGION_H
#define TESTS_MEDIAREGION_H

// A media region as the readiness check sees it: a play list whose items are converted or not.

#include "cledplayback.h"
#include "cledregion.h"

#include <QWidget>

class FakeMediaList : public QWidget, public CLedMediaPlaylist
{
public:
    explicit FakeMediaList(QWidget *parent) : QWidget(parent) {}
    int mediaCount() const override { return states.size(); }
    int currentMedia() const override { return -1; }
    bool setCurMedia(int) override { return false; }
    void playCurMedia() override {}
    bool allFormatted() const override
    {
        for (int s : states) {
            if (s != 1)
                return false;
        }
        return true;
    }
    QStringList failedMedia() const override
    {
        QStringList sources;
        for (int i = 0; i < states.size(); ++i) {
            if (states[i] == 2)
                sources << sourceOf(i);
        }
        return sources;
    }
    // The source file an item stands for: its name, else one made of its place.
    QString sourceOf(int i) const { return i < sources.size() ? sources[i] : QStringLiteral("video%1.mp4").arg(i); }
    QList<int> states; // State of each item: 0 to convert, 1 converted, 2 failed
    QStringList sources;
};

class FakeMediaRegion : public CLedRegion
{
public:
    explicit FakeMediaRegion(QWidget *parent) : CLedRegion(parent, 0, 0, -1, -1)
    {
        type = LED_Type_Media;
        name = QStringLiteral("Media");
        list = new FakeMediaList(parent);
        itemWidget = list;
        itemWidget->setGeometry(rect);
    }
    void saveToXml(CFreeNode *) override {}
    void loadFromXml(CFreeNode *) override {}
    bool exportForDownLoad(CFreeNode *) override { return true; }
    void appendDownFiles(QStringList &) override {}
    bool isEmpty() override { return list->states.isEmpty(); }
    qint64 downFilesSize(bool) override { return 0; }
    FakeMediaList *list;
};

#endif // TESTS_MEDIAREGION_H
