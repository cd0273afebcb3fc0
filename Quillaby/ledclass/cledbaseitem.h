#ifndef CLEDBASEITEM_H
#define CLEDBASEITEM_H

#include <QLabel>

class QTimer;

// Base of the preview widgets of regions (all but the media widget): a label placed on the
// region's rectangle, with the preview's opacity and a tick source. It takes no input: the
// canvas overlay above the programs handles the mouse.
class CLedBaseItem : public QLabel
{
    Q_OBJECT
public:
    // Placed at rect's top-left, sized (right - left + 1) x (bottom - top + 1). The rectangle is
    // not kept: later geometry changes go through the widget.
    CLedBaseItem(QWidget *parent, const QRect &rect);
    ~CLedBaseItem() override;

    // The widget's tick source, a child of the widget; each subclass sets its interval, connects
    // it and starts and stops it.
    QTimer *p_timer = nullptr;
    // Opacity 0.0..1.0 of the preview; every subclass sets its painter's opacity to it.
    float m_Opacity = 1.0f;
};

#endif // CLEDBASEITEM_H
