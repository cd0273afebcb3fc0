#ifndef HOSTILEBOX_H
#define HOSTILEBOX_H

// Boxes answered as a real one is, which the plain hooks that return at once never are: a real
// box runs its own event loop until the operator answers, and meanwhile replies come in, timers
// fire, workers' results are taken, and whatever they do may delete or change what the code that
// showed the box goes on with once it returns. While a HostileBoxes is in scope, each information
// box, critical box and question:
// - opens an application-modal stand-in window, so code that waits for the end of a box
//   (QApplication::activeModalWidget()) sees one;
// - runs the hostile action (at the first box only, unless everyBox is set): delete the dialog
//   that owns the box, close the project, deliver the next reply, close the window...;
// - runs the event loop for at least turnMs, and on until the test's settled() holds (at most
//   maxMs), as the operator reads the box;
// - then answers (answer for a question; the information boxes have nothing to answer).
// What was shown, and whether the box's parent outlived it, is kept in shown. The hooks in force
// before come back when it goes.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "promptbox.h"

class HostileBoxes
{
public:
    struct Shown
    {
        QString kind; // "information", "critical" or "question"
        QString title;
        QString text;
        bool hadParent = false;
        bool parentOutlived = false;
        int depth = 0; // 1 for a box shown outside any other box
    };

    explicit HostileBoxes(std::function<void()> action = {}, int answerGiven = 0)
        : answer(answerGiven), m_action(std::move(action))
    {
        m_information = gPromptInformation;
        m_critical = gPromptCritical;
        m_question = gPromptQuestion;
        gPromptInformation = [this](QWidget *parent, const QString &title, const QString &text) {
            show(QStringLiteral("information"), parent, title, text);
        };
        gPromptCritical = [this](QWidget *parent, const QString &title, const QString &text) {
            show(QStringLiteral("critical"), parent, title, text);
        };
        gPromptQuestion = [this](QWidget *parent, const QString &title, const QString &text, const QStringList &) {
            show(QStringLiteral("question"), parent, title, text);
            return this->answer;
        };
    }

    ~HostileBoxes()
    {
        gPromptInformation = m_information;
        gPromptCritical = m_critical;
        gPromptQuestion = m_question;
    }

    HostileBoxes(const HostileBoxes &) = delete;
    HostileBoxes &operator=(const HostileBoxes &) = delete;

    void setAction(std::function<void()> action)
    {
        m_action = std::move(action);
        m_acted = false;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }

    // How many boxes are open now (one shown from inside another counts twice).
    int open() const { return m_depth; }

    int answer = 0;
    int turnMs = 100;
    int maxMs = 10000;
    bool everyBox = false;
    // What the box waits for before it is answered, besides turnMs: the reply to be delivered, the
    // timer to have fired.
    std::function<bool()> settled;
    QList<Shown> shown;

private:
    void show(const QString &kind, QWidget *parent, const QString &title, const QString &text)
    {
        Shown entry;
        entry.kind = kind;
        entry.title = title;
        entry.text = text;
        entry.hadParent = parent != nullptr;
        entry.depth = ++m_depth;
        const QPointer<QWidget> owner(parent);
        const int index = shown.size();
        shown << entry;

        // A real box is application-modal: code that checks for an open box finds this one.
        QWidget standIn;
        standIn.setWindowModality(Qt::ApplicationModal);
        standIn.resize(120, 60);
        standIn.show();

        if (m_action && (everyBox || !m_acted)) {
            m_acted = true;
            // A copy: the action may install another, or end the test's object that holds it.
            const std::function<void()> action = m_action;
            action();
        }
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const bool done = clock.elapsed() >= turnMs && (!settled || settled());
            if (done || clock.elapsed() >= maxMs)
                loop.quit();
        });
        poll.start();
        loop.exec();
        standIn.hide();
        shown[index].parentOutlived = !entry.hadParent || owner;
        --m_depth;
    }

    std::function<void()> m_action;
    bool m_acted = false;
    int m_depth = 0;
    std::function<void(QWidget *, const QString &, const QString &)> m_information;
    std::function<void(QWidget *, const QString &, const QString &)> m_critical;
    std::function<int(QWidget *, const QString &, const QString &, const QStringList &)> m_question;
};

#endif // HOSTILEBOX_H
