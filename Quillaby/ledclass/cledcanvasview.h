#ifndef CLEDCANVASVIEW_H
#define CLEDCANVASVIEW_H

#include <QGraphicsView>
#include <QList>

class CLedScreen;
class QGraphicsProxyWidget;

// The editing canvas: shows the project that is current at a zoom of its own, with scroll bars
// when the screen is larger than the view. The screens keep their sizes in LED pixels (what is
// edited and exported never depends on the zoom); the view only scales their picture, and the
// clicks on it reach the screen's overlay in LED pixels.
class CLedCanvasView : public QGraphicsView
{
    Q_OBJECT
public:
    // The zoom steps in percent, from the smallest to the largest.
    static const QList<int> &zoomSteps();
    static constexpr int FitZoom = 0;

    explicit CLedCanvasView(QWidget *parent = nullptr);

    // Takes a screen without a parent into the canvas; the canvas shows it while it is visible.
    void addScreen(CLedScreen *screen);
    // The screen shown, or null.
    CLedScreen *shownScreen() const;

    // The shown screen's zoom in percent as chosen (FitZoom for fitting), and as applied.
    int chosenZoom() const;
    double appliedScale() const;
    // Chooses the shown screen's zoom (FitZoom fits the screen into the view).
    void setZoom(int percent);
    // The next step above or below the zoom applied now.
    void zoomIn();
    void zoomOut();
    static int stepAbove(double scale);
    static int stepBelow(double scale);

    // The LED pixel of the shown screen under a point of the viewport (outside: off the screen).
    QPoint ledPixelAt(const QPoint &viewportPoint) const;

    // The words the canvas shows in its middle while no screen is shown (every project closed).
    void setEmptyText(const QString &text);
    QString emptyText() const;

signals:
    // The zoom applied changed (another screen, another choice, a fitting view that was resized,
    // no screen shown any more).
    void zoomChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Scene rectangle and scale for the screen shown now.
    void refresh();
    QGraphicsProxyWidget *shownProxy() const;
    double m_applied = 1.0;
    // The screen the zoom was applied to last, only compared (null: none shown).
    const void *m_shown = nullptr;
    // Ctrl with the wheel: the turn not yet made into a zoom step.
    int m_wheelDelta = 0;
    QString m_emptyText;
};

#endif // CLEDCANVASVIEW_H
