// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BackgroundKeyring.h"

#include <QEventLoop>
#include <QPointer>

namespace kvorn {

BackgroundKeyring::BackgroundKeyring(std::unique_ptr<KeyringAsker> asker, int patienceMs,
                                     QObject *parent)
    : QObject(parent), m_asker(std::move(asker))
{
    qRegisterMetaType<kvorn::SecretStore::Result>();
    m_patience.setSingleShot(true);
    m_patience.setInterval(patienceMs);
    connect(&m_patience, &QTimer::timeout, this, [this] {
        m_gaveUp = true;
        take(m_serial, Result::Unavailable, QString());
    });
}

BackgroundKeyring::~BackgroundKeyring() = default;

SecretStore::Result BackgroundKeyring::read(const QString &key, QString *secret)
{
    const auto it = m_known.constFind(key);
    if (it != m_known.constEnd()) {
        if (!it->has_value())
            return Result::NotFound;
        if (secret)
            *secret = **it;
        return Result::Ok;
    }
    const auto asked = [&](const Question &q) { return q.op == Op::Read && q.key == key; };
    if (!(m_current && asked(*m_current)) &&
        std::none_of(m_queue.begin(), m_queue.end(), asked))
        ask({Op::Read, key, QString()});
    return Result::Pending;
}

SecretStore::Result BackgroundKeyring::write(const QString &key, const QString &secret)
{
    const auto queued = m_writing.constFind(key);
    if (queued != m_writing.constEnd()) {
        // A second save of the same text asks nothing more.
        if (*queued == secret)
            return Result::Pending;
    } else {
        const auto it = m_known.constFind(key);
        if (it != m_known.constEnd() && it->has_value() && **it == secret)
            return Result::Ok;
    }
    m_writing.insert(key, secret);
    ask({Op::Write, key, secret});
    return Result::Pending;
}

SecretStore::Result BackgroundKeyring::remove(const QString &key)
{
    m_writing.remove(key);
    m_known.remove(key);
    ask({Op::Remove, key, QString()});
    return Result::Pending;
}

bool BackgroundKeyring::waitForAnswers(int timeoutMs)
{
    if (!waiting())
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    connect(this, &BackgroundKeyring::waitingChanged, &loop, [&loop](bool waiting) {
        if (!waiting)
            loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !waiting();
}

void BackgroundKeyring::ask(Question question)
{
    const bool first = !waiting();
    m_queue.push_back(std::move(question));
    if (first)
        Q_EMIT waitingChanged(true);
    if (!m_current)
        askNext();
}

void BackgroundKeyring::askNext()
{
    if (m_current || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    const quint64 serial = ++m_serial;
    if (m_gaveUp) {
        // Answered from the event loop, as the keyring would, not inside the caller's call.
        QTimer::singleShot(0, this, [this, serial] { take(serial, Result::Unavailable, {}); });
        return;
    }
    m_patience.start();
    QPointer<BackgroundKeyring> self(this);
    const KeyringAsker::Done done = [self, serial](Result result, const QString &secret) {
        if (self)
            self->take(serial, result, secret);
    };
    switch (m_current->op) {
    case Op::Read:
        m_asker->read(m_current->key, done);
        break;
    case Op::Write:
        m_asker->write(m_current->key, m_current->secret, done);
        break;
    case Op::Remove:
        m_asker->remove(m_current->key, done);
        break;
    }
}

void BackgroundKeyring::take(quint64 serial, Result result, const QString &secret)
{
    if (!m_current || serial != m_serial)
        return; // the answer to a question given up on
    m_patience.stop();
    const Question q = std::move(*m_current);
    m_current.reset();
    switch (q.op) {
    case Op::Read:
        // A write asked after this read holds the newer text: it decides.
        if (!m_writing.contains(q.key)) {
            if (result == Result::Ok)
                m_known.insert(q.key, secret);
            else if (result == Result::NotFound)
                m_known.insert(q.key, std::nullopt);
        }
        break;
    case Op::Write: {
        const auto newest = m_writing.constFind(q.key);
        const bool isNewest = newest != m_writing.constEnd() && *newest == q.secret;
        if (isNewest)
            m_writing.remove(q.key);
        if (result == Result::Ok && isNewest)
            m_known.insert(q.key, q.secret);
        else if (result != Result::Ok)
            m_known.remove(q.key);
        break;
    }
    case Op::Remove:
        if ((result == Result::Ok || result == Result::NotFound) && !m_writing.contains(q.key))
            m_known.insert(q.key, std::nullopt);
        break;
    }
    Q_EMIT answered(q.key, result, q.op == Op::Write, q.op == Op::Read ? secret : QString());
    askNext();
    if (!waiting())
        Q_EMIT waitingChanged(false);
}

} // namespace kvorn
