#include "cdlgupdatewait.h"

#include "waittimes.h"

#include "busyguard.h"
#include "language.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QScreen>
#include <QTimer>

CDlgUpdateWait::CDlgUpdateWait(QWidget *parent, const QString &text, int width, int height)
    : QDialog(parent)
{
    // Drawn inside the parent window when there is one, else a frameless window of its own.
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    const int boxHeight = text.isEmpty() ? height : 2 * height;
    resize(width, boxHeight);
    QSize outer;
    if (parent) {
        outer = parent->size();
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        outer = screen->geometry().size();
    }
    move((outer.width() - width) / 2, (outer.height() - boxHeight) / 2 - 20);
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setGeometry(0, 0, width, height);
    picture->setScaledContents(true);
    m_movie = new QMovie(QStringLiteral("images/progress.gif"), QByteArray("gif"), this);
    m_movie->setCacheMode(QMovie::CacheNone);
    picture->setMovie(m_movie);
    m_movie->start();

    if (!text.isEmpty()) {
        m_text = new QLabel(this);
        m_text->setGeometry(0, height, width, height);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setText(text);
    }
}

CDlgUpdateWait::~CDlgUpdateWait()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_movie)
        m_movie->stop();
}

void CDlgUpdateWait::startCountDown(int seconds)
{
    m_countDown = seconds;
    if (!m_timer) {
        m_timer = new QTimer;
        connect(m_timer, &QTimer::timeout, this, &CDlgUpdateWait::timeOut);
    }
    m_timer->start(gWaitTimes.tickMs);
}

bool CDlgUpdateWait::isCounting() const
{
    return m_timer && m_timer->isActive();
}

QString CDlgUpdateWait::text() const
{
    return m_text ? m_text->text() : QString();
}

void CDlgUpdateWait::updateShow(QString AstrText)
{
    if (m_text)
        m_text->setText(AstrText);
}

void CDlgUpdateWait::finish()
{
    if (m_timer && m_timer->isActive())
        m_timer->stop();
    close();
}

void CDlgUpdateWait::finishFailed()
{
    if (m_timer && m_timer->isActive())
        m_timer->stop();
    tellThenClose(DevSvrDisconnected);
}

void CDlgUpdateWait::timeOut()
{
    --m_countDown;
    if (m_countDown > 0)
        return;
    if (m_timer)
        m_timer->stop();
    emit signalTimeOut();
    // The box runs the event loop until it is read: not from inside the count-down timer's own
    // signal. A wait begun anew before then is not told the end of this one.
    QTimer::singleShot(0, this, [this] {
        if (!isCounting())
            tellThenClose(langText(QStringLiteral("TimeOut"), QStringLiteral("TimeOut!")));
    });
}

void CDlgUpdateWait::tellThenClose(const QString &text)
{
    // The box runs the event loop until the operator has read it: meanwhile the window may go (and
    // this wait with it), or a new wait start on this box (the list asked for again); the wait
    // that ended is then no longer there to be closed, nor the window's to enable.
    const QPointer<CDlgUpdateWait> self(this);
    promptInformation(this, gSetting.Prompt, text);
    if (!self || isCounting())
        return;
    close();
    if (parentWidget())
        parentWidget()->setEnabled(true);
}

void CDlgUpdateWait::showEvent(QShowEvent *event)
{
    if (!m_busy)
        m_busy.reset(new CBusyGuard);
    QDialog::showEvent(event);
}

void CDlgUpdateWait::hideEvent(QHideEvent *event)
{
    m_busy.reset();
    QDialog::hideEvent(event);
}
