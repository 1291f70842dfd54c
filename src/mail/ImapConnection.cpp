// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ImapConnection.h"

#include <QRegularExpression>
#include <algorithm>

namespace kvorn {

namespace {

bool isAtomEnd(char c)
{
    return c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n';
}

class Parser
{
public:
    explicit Parser(QByteArrayView data) : m_d(data) {}

    std::optional<std::vector<ImapValue>> all()
    {
        std::vector<ImapValue> values;
        while (true) {
            skipBlanks();
            if (m_p >= m_d.size())
                return values;
            auto v = value(0);
            if (!v)
                return std::nullopt;
            values.push_back(std::move(*v));
        }
    }

private:
    void skipBlanks()
    {
        while (m_p < m_d.size() && m_d[m_p] == ' ')
            ++m_p;
    }

    std::optional<ImapValue> value(int depth)
    {
        // Deep nesting is no IMAP we ask for; it would only cost stack.
        if (depth > 32 || m_p >= m_d.size())
            return std::nullopt;
        ImapValue v;
        const char c = m_d[m_p];
        if (c == '(') {
            ++m_p;
            v.kind = ImapValue::Kind::List;
            while (true) {
                skipBlanks();
                if (m_p >= m_d.size())
                    return std::nullopt;
                if (m_d[m_p] == ')') {
                    ++m_p;
                    return v;
                }
                auto item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                v.items.push_back(std::move(*item));
            }
        }
        if (c == '"') {
            ++m_p;
            v.kind = ImapValue::Kind::String;
            while (m_p < m_d.size() && m_d[m_p] != '"') {
                if (m_d[m_p] == '\\' && m_p + 1 < m_d.size())
                    ++m_p;
                v.text.append(m_d[m_p++]);
            }
            if (m_p >= m_d.size())
                return std::nullopt;
            ++m_p;
            return v;
        }
        if (c == '{') {
            const qsizetype close = m_d.indexOf('}', m_p);
            if (close < 0)
                return std::nullopt;
            QByteArrayView digits = m_d.sliced(m_p + 1, close - m_p - 1);
            if (digits.endsWith('+'))
                digits.chop(1);
            bool ok = false;
            const qint64 n = digits.toLongLong(&ok);
            if (!ok || n < 0 || digits.isEmpty() ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char d) { return d >= '0' && d <= '9'; }))
                return std::nullopt;
            m_p = close + 1;
            if (m_d.sliced(m_p).startsWith("\r\n"))
                m_p += 2;
            else
                return std::nullopt;
            if (n > m_d.size() - m_p)
                return std::nullopt;
            v.kind = ImapValue::Kind::String;
            v.text = m_d.sliced(m_p, n).toByteArray();
            m_p += n;
            return v;
        }
        if (c == ')')
            return std::nullopt;
        // An atom; a section such as BODY[HEADER.FIELDS (FROM)] belongs to it whole.
        const qsizetype start = m_p;
        int brackets = 0;
        while (m_p < m_d.size()) {
            const char a = m_d[m_p];
            if (a == '[')
                ++brackets;
            else if (a == ']' && brackets > 0)
                --brackets;
            else if (brackets == 0 && isAtomEnd(a))
                break;
            ++m_p;
        }
        if (m_p == start)
            return std::nullopt;
        v.text = m_d.sliced(start, m_p - start).toByteArray();
        v.kind = v.text.compare("NIL", Qt::CaseInsensitive) == 0 ? ImapValue::Kind::Nil
                                                                 : ImapValue::Kind::Atom;
        return v;
    }

    QByteArrayView m_d;
    qsizetype m_p = 0;
};

/// The number of a literal announced at the end of a line ("{12}" or "{12+}"), -1 when
/// the line announces none, -2 when the announcement is malformed or beyond reason.
qint64 announcedLiteral(QByteArrayView line)
{
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    QByteArrayView digits = line.sliced(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 18)
        return -2;
    for (char d : digits)
        if (d < '0' || d > '9')
            return -1;
    return digits.toLongLong();
}

} // namespace

std::optional<quint32> ImapValue::number() const
{
    if (kind != Kind::Atom || text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (char d : text)
        if (d < '0' || d > '9')
            return std::nullopt;
    const qulonglong n = text.toULongLong();
    if (n > 0xffffffffULL)
        return std::nullopt;
    return quint32(n);
}

std::optional<std::vector<ImapValue>> parseImapResponse(QByteArrayView response)
{
    return Parser(response).all();
}

QByteArray imapQuoted(const QString &text)
{
    QByteArray out("\"");
    for (char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('"');
    return out;
}

QByteArray imapUidSet(std::vector<quint32> uids)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    QByteArray out;
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1)
            ++j;
        if (!out.isEmpty())
            out.append(',');
        out.append(QByteArray::number(uids[i]));
        if (j > i) {
            out.append(':');
            out.append(QByteArray::number(uids[j]));
        }
        i = j + 1;
    }
    return out;
}

std::optional<std::vector<quint32>> parseImapUidSet(QByteArrayView set, std::size_t most)
{
    std::vector<quint32> uids;
    for (QByteArrayView part : QByteArray(set.toByteArray()).split(',')) {
        const qsizetype colon = part.indexOf(':');
        ImapValue a{
            ImapValue::Kind::Atom, part.first(colon < 0 ? part.size() : colon).toByteArray(), {}};
        ImapValue b{
            ImapValue::Kind::Atom, colon < 0 ? a.text : part.sliced(colon + 1).toByteArray(), {}};
        const auto from = a.number();
        const auto to = b.number();
        if (!from || !to || *from == 0 || *to == 0)
            return std::nullopt;
        const quint32 lo = std::min(*from, *to);
        const quint32 hi = std::max(*from, *to);
        if (std::size_t(hi - lo) + 1 > most - std::min(most, uids.size()))
            return std::nullopt;
        for (quint64 u = lo; u <= hi; ++u)
            uids.push_back(quint32(u));
    }
    return uids;
}

ImapConnection::ImapConnection(QObject *parent) : QObject(parent)
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setInterval(20000);
    connect(&m_timeLimit, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("The IMAP server did not answer in time.")); });
    connect(&m_socket, &TcpClientSocket::DataArrival, this, &ImapConnection::onData);
    connect(&m_socket, &TcpClientSocket::Error, this, &ImapConnection::onError);
    connect(&m_socket, &TcpClientSocket::Encrypted, this, &ImapConnection::onEncrypted);
}

ImapConnection::~ImapConnection() = default;

void ImapConnection::setLimits(qint64 lineBytes, qint64 literalBytes, qint64 responseBytes)
{
    m_lineLimit = lineBytes;
    m_literalLimit = literalBytes;
    m_responseLimit = responseBytes;
}

void ImapConnection::open(const MailAccount &account, std::function<void()> ready, Failed failed)
{
    close();
    m_ready = std::move(ready);
    m_failed = std::move(failed);
    m_state = State::Greeting;
    m_capabilities.clear();
    const HostPort hp = accountHostPort(account);
    m_host = hp.host;
    m_timeLimit.start();
    if (account.AcctTLS == MailTls::Implicit)
        m_socket.ConnectEncrypted(hp.host, hp.port);
    else
        m_socket.Connect(hp.host, hp.port);
    if (account.AcctTLS == MailTls::Stls)
        m_state = State::Greeting; // STARTTLS follows the greeting
    m_startTls = account.AcctTLS == MailTls::Stls;
}

void ImapConnection::close()
{
    m_socket.Close();
    m_buffer.clear();
    m_response.clear();
    m_literalLeft = 0;
    m_discardLeft = 0;
    m_oversized = false;
    ++m_serial;
    m_state = State::Idle;
    m_done = nullptr;
    m_timeLimit.stop();
}

bool ImapConnection::hasCapability(const char *name) const
{
    return m_capabilities.contains(QByteArray(name));
}

bool ImapConnection::command(const QByteArray &text, Done done)
{
    if (!isOpen() || text.contains('\r') || text.contains('\n') || m_done)
        return false;
    m_tag = "k" + QByteArray::number(++m_tagNumber);
    m_done = std::move(done);
    m_timeLimit.start();
    if (!m_socket.SendData(m_tag + ' ' + text + "\r\n")) {
        m_done = nullptr;
        return false;
    }
    return true;
}

bool ImapConnection::login(const QString &user, const QString &password, Done done)
{
    if (TcpClientSocket::hasLineBreak(user) || TcpClientSocket::hasLineBreak(password))
        return false;
    return command("LOGIN " + imapQuoted(user) + ' ' + imapQuoted(password), std::move(done));
}

void ImapConnection::ensureCapabilities(Done done)
{
    if (!m_capabilities.isEmpty()) {
        done(Completion{"OK", {}});
        return;
    }
    command("CAPABILITY", std::move(done));
}

void ImapConnection::onData()
{
    const QByteArray data = m_socket.GetData();
    if (data.isEmpty() || m_state == State::Idle || m_state == State::Handshake)
        return;
    m_timeLimit.start();
    m_buffer.append(data);
    assemble();
}

void ImapConnection::onError(int number, const QString &description)
{
    if (m_state == State::Idle)
        return;
    fail(QStringLiteral("%1 : %2").arg(number).arg(description));
}

void ImapConnection::onEncrypted()
{
    if (m_state != State::Handshake)
        return;
    // What the server announced in plain text may have been forged: ask again.
    m_capabilities.clear();
    m_state = State::Open;
    m_timeLimit.start();
    if (auto ready = std::move(m_ready))
        ready();
}

void ImapConnection::assemble()
{
    const quint64 serial = m_serial;
    while (serial == m_serial && m_state != State::Idle) {
        if (m_discardLeft > 0) {
            const qint64 skip = std::min<qint64>(m_discardLeft, m_buffer.size());
            m_buffer.remove(0, skip);
            m_discardLeft -= skip;
            if (m_discardLeft > 0)
                return;
        }
        if (m_literalLeft > 0) {
            const qint64 take = std::min<qint64>(m_literalLeft, m_buffer.size());
            m_response.append(m_buffer.constData(), take);
            m_buffer.remove(0, take);
            m_literalLeft -= take;
            if (m_literalLeft > 0)
                return;
        }
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf < 0) {
            if (m_buffer.size() > m_lineLimit)
                fail(QStringLiteral("The server sent a line longer than %1 bytes.")
                         .arg(m_lineLimit));
            return;
        }
        if (lf > m_lineLimit) {
            fail(QStringLiteral("The server sent a line longer than %1 bytes.").arg(m_lineLimit));
            return;
        }
        QByteArrayView line(m_buffer.constData(), lf);
        if (line.endsWith('\r'))
            line.chop(1);
        m_response.append(line.data(), line.size());
        const qint64 literal = announcedLiteral(line);
        m_buffer.remove(0, lf + 1);
        if (literal == -2) {
            fail(QStringLiteral("The server announced a literal beyond reason."));
            return;
        }
        if (literal > m_literalLimit) {
            // Read past it: the rest of the response still tells which message it was.
            const qsizetype open = m_response.lastIndexOf('{');
            m_response.truncate(open);
            m_response.append("{0}\r\n");
            m_discardLeft = literal;
            m_oversized = true;
            continue;
        }
        if (m_response.size() + std::max<qint64>(literal, 0) > m_responseLimit) {
            fail(QStringLiteral("The server sent a reply larger than allowed."));
            return;
        }
        if (literal >= 0) {
            m_response.append("\r\n");
            m_literalLeft = literal;
            continue;
        }
        const QByteArray response = std::exchange(m_response, QByteArray());
        dispatch(response, std::exchange(m_oversized, false));
    }
}

void ImapConnection::takeCapabilities(QByteArrayView text)
{
    m_capabilities.clear();
    for (const QByteArray &word : text.toByteArray().split(' '))
        if (!word.isEmpty())
            m_capabilities.append(word.toUpper());
}

void ImapConnection::dispatch(const QByteArray &response, bool oversized)
{
    static const QRegularExpression capabilityCode(
        QStringLiteral("^(?:\\* |[^ ]+ )(?:OK|PREAUTH) \\[CAPABILITY ([^\\]]*)\\]"),
        QRegularExpression::CaseInsensitiveOption);
    if (m_state == State::Greeting) {
        if (!response.startsWith("* OK") && !response.startsWith("* PREAUTH")) {
            fail(QStringLiteral("The server refused the connection: %1")
                     .arg(QString::fromUtf8(response.left(200))));
            return;
        }
        if (const auto m = capabilityCode.match(QString::fromLatin1(response)); m.hasMatch())
            takeCapabilities(m.captured(1).toLatin1());
        if (m_startTls) {
            m_state = State::StartTls;
            m_capabilities.clear();
            if (!m_socket.SendData("k0 STARTTLS\r\n"))
                fail(QStringLiteral("STARTTLS could not be sent."));
            return;
        }
        m_state = State::Open;
        if (auto ready = std::move(m_ready))
            ready();
        return;
    }
    if (m_state == State::StartTls) {
        if (response.startsWith("k0 ")) {
            if (!response.startsWith("k0 OK")) {
                fail(QStringLiteral("The server refused STARTTLS: %1")
                         .arg(QString::fromUtf8(response.left(200))));
                return;
            }
            m_state = State::Handshake;
            m_buffer.clear();
            m_socket.StartTls();
        }
        return;
    }
    if (response.startsWith("* ")) {
        if (response.startsWith("* CAPABILITY "))
            takeCapabilities(QByteArrayView(response).sliced(13));
        else if (response.startsWith("* BYE")) {
            // The tagged answer may still follow (LOGOUT); otherwise the closing socket ends it.
        }
        // A copy: the handler may put another in its place while it runs.
        if (const Untagged handler = m_untagged)
            handler(response.sliced(2), oversized);
        return;
    }
    if (response.startsWith("+")) {
        // No command of ours waits for a continuation: this is a confused server.
        fail(QStringLiteral("The server asked for data no command sends."));
        return;
    }
    if (!m_done || !response.startsWith(m_tag + ' '))
        return; // not an answer to the command that waits: ignored
    QByteArrayView rest = QByteArrayView(response).sliced(m_tag.size() + 1);
    const qsizetype blank = rest.indexOf(' ');
    Completion c;
    c.status = rest.first(blank < 0 ? rest.size() : blank).toByteArray().toUpper();
    c.text = blank < 0 ? QByteArray() : rest.sliced(blank + 1).toByteArray();
    if (const auto m = capabilityCode.match(QString::fromLatin1(response)); m.hasMatch())
        takeCapabilities(m.captured(1).toLatin1());
    if (auto done = std::exchange(m_done, nullptr))
        done(c);
}

void ImapConnection::fail(const QString &why)
{
    if (m_state == State::Idle)
        return;
    close();
    m_done = nullptr;
    if (auto failed = m_failed)
        failed(why);
}

} // namespace kvorn
