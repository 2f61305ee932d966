// 20,000 contacts through the gateway client, against the simulator in its fault modes:
// every n-th send refused, answers late, answers that are not UTF-8, connections closed
// without an answer, and a mix. Each contact's send ends in the verdict that the
// simulator's answer calls for; the client never crashes and its memory stays flat.

#include "mailing/gatewayclient.h"
#include "tests/support/gatewaysimulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>

using namespace std::chrono_literals;

namespace {

enum class Outcome { Sent, Refused, NoAnswer, Failure };

const char* name(Outcome o)
{
    switch (o) {
    case Outcome::Sent: return "sent";
    case Outcome::Refused: return "refused";
    case Outcome::NoAnswer: return "no answer";
    case Outcome::Failure: return "failure";
    }
    return "?";
}

// What the simulator does with the n-th request it gets: it counts every request for
// --close-every and every send it takes for --refuse-every.
struct SimulatorModel {
    long refuseEvery = 0;
    long closeEvery = 0;
    bool garbage = false;
    long requests = 0;
    long sends = 0;

    Outcome send()
    {
        if (closeEvery > 0 && ++requests % closeEvery == 0)
            return Outcome::Failure;
        if (refuseEvery > 0 && ++sends % refuseEvery == 0)
            return garbage ? Outcome::NoAnswer : Outcome::Refused;
        return garbage ? Outcome::NoAnswer : Outcome::Sent;
    }
    bool balance() { return !(closeEvery > 0 && ++requests % closeEvery == 0); }
};

Outcome toOutcome(ContactOutcome v)
{
    switch (v) {
    case ContactOutcome::Sent: return Outcome::Sent;
    case ContactOutcome::Refused: return Outcome::Refused;
    case ContactOutcome::NoAnswer: return Outcome::NoAnswer;
    default: break;
    }
    return Outcome::Failure;
}

// Kilobytes of a "VmHWM:" (peak) or "VmRSS:" (now) line of /proc/self/status.
qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // ASan keeps freed memory in quarantine: RSS grows
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Mode {
    const char* title;
    QStringList options;
    int contacts;
    SimulatorModel model;
    std::chrono::milliseconds readTimeout;
};

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twentyThousandContacts();
};

void SoakTest::twentyThousandContacts()
{
    const std::array<Mode, 6> modes{{
        {"every 3rd send refused", {"--refuse-every", "3"}, 5000, {3, 0, false}, 10s},
        {"answers 1 ms late", {"--delay-ms", "1"}, 3990, {0, 0, false}, 10s},
        // Held far beyond the read time-out: no stall of this machine lets an answer in first.
        {"answers later than the read time-out", {"--delay-ms", "3600000"}, 10, {0, 0, false}, 50ms},
        {"answers not in UTF-8", {"--garbage", "--refuse-every", "4"}, 4000, {4, 0, true}, 10s},
        {"every 5th connection closed without an answer", {"--close-every", "5"}, 4000, {0, 5, false}, 10s},
        {"mixed: every 3rd refused, every 7th closed",
         {"--refuse-every", "3", "--close-every", "7"},
         3000,
         {3, 7, false},
         10s},
    }};

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QElapsedTimer clock;
    clock.start();
    qint64 peakAtStart = -1;
    int done = 0;
    int mismatches = 0;
    for (const Mode& mode : modes) {
        // Its record of messages goes to a file: the client blocks, and nobody reads a pipe.
        GatewaySimulator simulator(QStringList{"--key", "soak"} + mode.options,
                                   scratch.filePath(QString::number(done) + QStringLiteral(".log")));
        const unsigned short port = simulator.port();
        QVERIFY2(port != 0, mode.title);
        GatewayClient client(GatewayAddress{"127.0.0.1", port});
        client.setTimeouts(5s, mode.readTimeout);
        SimulatorModel model = mode.model;
        std::array<int, 4> counts{};
        for (int i = 0; i < mode.contacts; ++i, ++done) {
            if (done == 1000)
                peakAtStart = statusKb("VmHWM:");
            const QString phone = QStringLiteral("+7900%1").arg(done, 7, 10, QLatin1Char('0'));
            Outcome got = Outcome::Failure;
            try {
                got = toOutcome(JudgeSendAnswer(
                    client.SendMessage(QStringLiteral("soak"), QStringLiteral("Soak"), phone, "Hello%20world", 1)
                        .text));
            } catch (const GatewayError&) {
                got = Outcome::Failure;
            }
            // A late answer is one the client gave up on: nothing for the model to count.
            const Outcome expected = mode.readTimeout < 100ms ? Outcome::Failure : model.send();
            ++counts[std::size_t(got)];
            if (got != expected && ++mismatches <= 10)
                qWarning("%s: contact %d ended as %s, the answer called for %s", mode.title, i, name(got),
                         name(expected));
            // The balance request follows a send that got an answer, as in the mailing run.
            if (got != Outcome::Failure) {
                bool answered = true;
                try {
                    client.RequestBalance(QStringLiteral("soak"));
                } catch (const GatewayError&) {
                    answered = false;
                }
                if (answered != model.balance() && ++mismatches <= 10)
                    qWarning("%s: the balance request after contact %d %s", mode.title, i,
                             answered ? "got an answer it should not have" : "failed");
            }
        }
        simulator.stop();
        qInfo("%-48s %5d contacts: %5d sent, %5d refused, %5d no answer, %5d failed", mode.title, mode.contacts,
              counts[0], counts[1], counts[2], counts[3]);
    }
    const qint64 peakAtEnd = statusKb("VmHWM:");
    qInfo("%d contacts in %.1f s; peak RSS after the first 1000: %lld kB, at the end: %lld kB", done,
          double(clock.elapsed()) / 1000.0, peakAtStart, peakAtEnd);
    QCOMPARE(done, 20000);
    QCOMPARE(mismatches, 0);
    if (!kSanitized)
        QVERIFY2(peakAtEnd - peakAtStart < 16 * 1024, "the client's memory grows with the contacts");
}

QTEST_MAIN(SoakTest)
#include "soak_test.moc"
