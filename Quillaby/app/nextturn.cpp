#include "nextturn.h"

#include <QTimer>

void startNextTurn(QObject *context, std::function<void()> turn)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, turn = std::move(turn)] {
        timer->deleteLater();
        turn();
    });
    timer->start(0);
}
