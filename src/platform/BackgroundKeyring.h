// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kvorn {

/// The keyring as its library asks it: every call returns at once and `done` follows later,
/// in the caller's thread, whenever the keyring answers (a keyring that asks the user to
/// unlock or create a keyring answers only once the user has).
class KeyringAsker
{
public:
    using Done = std::function<void(SecretStore::Result result, const QString &secret)>;

    virtual ~KeyringAsker() = default;
    virtual void read(const QString &key, Done done) = 0;
    virtual void write(const QString &key, const QString &secret, Done done) = 0;
    virtual void remove(const QString &key, Done done) = 0;
};

/// A keyring the window never waits for: a keyring may take seconds to start, or wait for
/// the user to unlock or create a keyring, and the program must stay usable all that time.
///
/// Every call returns at once. What the keyring is known to hold (read from it, or written
/// to it and confirmed) is answered from memory; anything else is asked in the background,
/// the call returns `Pending`, and `answered` follows. The questions go to the keyring one
/// after another, in the order they were asked.
class BackgroundKeyring : public QObject, public SecretStore
{
    Q_OBJECT

public:
    /// A keyring that has not answered after `patienceMs` counts as none (and is not asked
    /// again in this run); the wait is long because the keyring may be asking the user.
    explicit BackgroundKeyring(std::unique_ptr<KeyringAsker> asker, int patienceMs,
                               QObject *parent = nullptr);
    ~BackgroundKeyring() override;

    Result read(const QString &key, QString *secret) override;
    Result write(const QString &key, const QString &secret) override;
    Result remove(const QString &key) override;

    /// True while a question has no answer yet.
    bool waiting() const { return m_current || !m_queue.empty(); }
    /// Turns the event loop (user input aside) until every question asked so far has its
    /// answer, at most `timeoutMs`: for the end of the program, which must not hang on a
    /// keyring. True when all were answered.
    bool waitForAnswers(int timeoutMs);

Q_SIGNALS:
    /// A question was answered. For a read, `secret` is what the keyring holds.
    void answered(const QString &key, kvorn::SecretStore::Result result, bool wasWrite,
                  const QString &secret);
    /// Questions are waiting for the keyring (true), or every one has its answer (false).
    void waitingChanged(bool waiting);

private:
    enum class Op { Read, Write, Remove };
    struct Question
    {
        Op op;
        QString key;
        QString secret;
    };

    void ask(Question question);
    void askNext();
    void take(quint64 serial, Result result, const QString &secret);

    std::unique_ptr<KeyringAsker> m_asker;
    std::deque<Question> m_queue;
    std::optional<Question> m_current;
    quint64 m_serial = 0; ///< of the current question; a late answer to an older one is dropped
    QTimer m_patience;
    bool m_gaveUp = false;
    /// What the keyring is known to hold: a text, or (nullopt) nothing.
    QHash<QString, std::optional<QString>> m_known;
    /// The newest text asked to be written for each key, until that write is answered.
    QHash<QString, QString> m_writing;
};

} // namespace kvorn
