#ifndef CWFILTER_H
#define CWFILTER_H

#include <QGroupBox>

class QComboBox;
class QLineEdit;
class QPushButton;

// The filter row of the management dialog: a key (which member of which kind of record), the text
// to look for and a button that hides the row. It overlays the top-left corner of the tree shown.
class CWFilter : public QGroupBox
{
    Q_OBJECT
public:
    explicit CWFilter(QWidget *parent = nullptr);

    QComboBox *p_cbbKey = nullptr;
    QLineEdit *p_ledtText = nullptr;
    QPushButton *p_btnHide = nullptr;

signals:
    void filterChanged(int Aikey, QString AstrFilter);

public slots:
    void currentIndexChanged(int index);
    void textChanged(QString AstrFilter);
    void hideClicked();
};

#endif // CWFILTER_H
