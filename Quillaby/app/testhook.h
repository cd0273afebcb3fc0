#ifndef TESTHOOK_H
#define TESTHOOK_H

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <memory>

// A hook that workers call while a test sets or clears it from its own thread. The call takes
// the hook in force under a lock and runs it outside the lock, so a hook that holds its worker
// (a test's gate) never holds a test that sets another meanwhile; a hook replaced while a worker
// runs it lives until that call returns. Empty in the program: a call then costs a lock.
template <typename... Args>
class CTestHook
{
public:
    using Function = std::function<void(Args...)>;

    CTestHook &operator=(Function hook)
    {
        std::shared_ptr<const Function> next = hook ? std::make_shared<const Function>(std::move(hook)) : nullptr;
        QMutexLocker lock(&m_lock);
        m_hook.swap(next);
        return *this;
    }
    CTestHook &operator=(std::nullptr_t) { return *this = Function(); }

    explicit operator bool() const
    {
        QMutexLocker lock(&m_lock);
        return bool(m_hook);
    }

    void operator()(Args... args) const
    {
        std::shared_ptr<const Function> hook;
        {
            QMutexLocker lock(&m_lock);
            hook = m_hook;
        }
        if (hook)
            (*hook)(args...);
    }

private:
    mutable QMutex m_lock;
    std::shared_ptr<const Function> m_hook;
};

#endif // TESTHOOK_H
