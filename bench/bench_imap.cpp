// SPDX-License-Identifier: GPL-3.0-or-later
// An IMAP check of 1,000 waiting messages on a loopback Dovecot with the mail list shown,
// against Python's imaplib doing the same one-command header fetch in the same run; then
// the same check over a link of 20 ms round-trip time.
#include "EventLoopTiming.h"
#include "core/Options.h"
#include "core/Prompt.h"
#include "mail/DovecotServer.h"
#include "mail/MailCheck.h"
#include "mail/MailSettings.h"
#include "mail/MessageListModel.h"
#include "shell/MailScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kvorn;

namespace {

constexpr int kMessages = 1000;
std::unique_ptr<test::DovecotServer> g_dovecot;

class SilentPrompt final : public Prompt
{
public:
    Answer message(const QString &, Buttons, Icon, const QString &) override { return Answer::Ok; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
};

QByteArray sampleMessage(int n)
{
    QByteArray body;
    for (int i = 1; i <= 40; ++i)
        body += "Body line " + QByteArray::number(i) + " of message " + QByteArray::number(n) +
                ", long enough to look like real text.\n";
    return "Received: from relay.example.test by mx.example.test; Wed, 9 Dec 2026 10:00:00\n"
           "From: Sender " +
           QByteArray::number(n) + " <s" + QByteArray::number(n) +
           "@example.test>\n"
           "To: bench@example.test\n"
           "Subject: Benchmark message " +
           QByteArray::number(n) +
           "\n"
           "Date: Wed, 9 Dec 2026 10:00:00 +0000\n"
           "Message-ID: <" +
           QByteArray::number(n) + "@example.test>\n\n" + body;
}

const char *kPythonClient = R"PY(
import imaplib, sys, time
host, port = sys.argv[1], int(sys.argv[2])
t = time.perf_counter()
m = imaplib.IMAP4(host, port)
m.login('bench', 'benchpass')
typ, data = m.select('INBOX')
typ, items = m.uid('FETCH', '1:*', '(UID RFC822.SIZE BODY.PEEK[HEADER])')
count = sum(1 for i in items if isinstance(i, tuple))
m.logout()
print(time.perf_counter() - t, count)
)PY";

double median(const std::vector<double> &v)
{
    return bench::percentile(v, 0.5);
}

/// Runs one whole check; its time in milliseconds, or a negative number when it did not
/// list every message.
double timedCheck(MailCheck &check, const MessageListModel &list)
{
    QEventLoop loop;
    QObject::connect(&check, &MailCheck::checkFinished, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    check.GetNewMail();
    loop.exec();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return list.rowCount() == kMessages ? ms : -1.0;
}

void setBenchAccount(MailSettings &settings, MailAccounts &accounts, quint16 port)
{
    settings.Accounts = QStringLiteral("Acct-Bench");
    settings.ServerTO = 60000;
    accounts[0].AcctUser = QStringLiteral("bench");
    accounts[0].AcctPass = QStringLiteral("benchpass");
    accounts[0].AcctPOP3 = QStringLiteral("127.0.0.1:%1").arg(port);
    accounts[0].MailName = QStringLiteral("bench@example.test");
    accounts[0].AcctProtocol = MailProtocol::Imap;
}

// Both clients in turns, so that the load of a shared machine falls on both alike. The
// check runs as the user meets it: the mail list shown, its columns fitted to the texts.
void BM_ImapCheckVsImaplib(benchmark::State &state)
{
    MailSettings settings;
    MailAccounts accounts;
    setBenchAccount(settings, accounts, g_dovecot->imapPort());
    MessageListModel list;
    SilentPrompt prompt;
    Options options;
    options.AutoColumn = true;
    MailCheck check({settings, accounts, list, prompt, nullptr, &options});
    MailScreenView screen(check, list);
    screen.resize(1000, 600);
    screen.show();
    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(kPythonClient),
                      QStringLiteral("127.0.0.1"), QString::number(g_dovecot->imapPort())});
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            state.SkipWithError("imaplib client failed");
            break;
        }
        const QList<QByteArray> out = python.readAllStandardOutput().trimmed().split(' ');
        if (out.value(1).toInt() != kMessages) {
            state.SkipWithError("imaplib client saw another count");
            break;
        }
        theirs.push_back(out.value(0).toDouble() * 1000.0);
        ours.push_back(timedCheck(check, list));
        if (ours.back() < 0) {
            state.SkipWithError("the check did not list every message");
            break;
        }
        state.SetIterationTime(ours.back() / 1000.0);
    }
    state.counters["check_ms"] = median(ours);
    state.counters["imaplib_ms"] = median(theirs);
    state.counters["ratio"] = median(theirs) > 0 ? median(ours) / median(theirs) : 0.0;
}

// Passes connections on to the server, each direction's data a fixed time late, as over a
// long link; with "1" the server's offer of pipelining is hidden from the client.
const char *kDelayProxy = R"PY(
import asyncio, sys
target, delay, hide = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3] == '1'

async def pump(reader, writer, hiding):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()
    async def send():
        while True:
            when, data = await queue.get()
            if when > loop.time():
                await asyncio.sleep(when - loop.time())
            if not data:
                writer.close()
                return
            writer.write(data)
    sender = asyncio.ensure_future(send())
    while True:
        data = await reader.read(65536)
        if data and hiding:
            data = data.replace(b'\r\nPIPELINING\r\n', b'\r\nX-NOTHING!\r\n')
        queue.put_nowait((loop.time() + delay, data))
        if not data:
            break
    await sender

async def handle(client_reader, client_writer):
    reader, writer = await asyncio.open_connection('127.0.0.1', target)
    await asyncio.gather(pump(client_reader, writer, False), pump(reader, client_writer, hide))

async def main():
    server = await asyncio.start_server(handle, '127.0.0.1', 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()

asyncio.run(main())
)PY";

void BM_ImapCheck20ms(benchmark::State &state)
{
    QProcess proxy;
    proxy.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kDelayProxy),
                 QString::number(g_dovecot->imapPort()), QStringLiteral("0.010"),
                 QStringLiteral("0")});
    if (!proxy.waitForReadyRead(10000)) {
        state.SkipWithError("the delaying proxy did not start");
        return;
    }
    const quint16 port = quint16(proxy.readLine().trimmed().toUInt());
    MailSettings settings;
    MailAccounts accounts;
    setBenchAccount(settings, accounts, port);
    MessageListModel list;
    SilentPrompt prompt;
    Options options;
    options.AutoColumn = true;
    MailCheck check({settings, accounts, list, prompt, nullptr, &options});
    MailScreenView screen(check, list);
    screen.resize(1000, 600);
    screen.show();
    std::vector<double> ours;
    for (auto _ : state) {
        ours.push_back(timedCheck(check, list));
        if (ours.back() < 0) {
            state.SkipWithError("the check did not list every message");
            break;
        }
        state.SetIterationTime(ours.back() / 1000.0);
    }
    proxy.kill();
    proxy.waitForFinished();
    state.counters["check_ms"] = median(ours);
    state.counters["under_100ms"] = median(ours) < 100.0 ? 1 : 0;
}

} // namespace

BENCHMARK(BM_ImapCheckVsImaplib)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_ImapCheck20ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!test::DovecotServer::imapAvailable()) {
        std::fprintf(stderr, "bench_imap: dovecot-imapd is not installed\n");
        return 0;
    }
    g_dovecot = std::make_unique<test::DovecotServer>();
    g_dovecot->addUser(QStringLiteral("bench"), QStringLiteral("benchpass"));
    for (int n = 1; n <= kMessages; ++n)
        g_dovecot->addMessage(QStringLiteral("bench"), sampleMessage(n));
    g_dovecot->enableImap();
    QString error;
    if (!g_dovecot->start(&error)) {
        std::fprintf(stderr, "bench_imap: %s\n", qPrintable(error));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dovecot.reset();
    return 0;
}
