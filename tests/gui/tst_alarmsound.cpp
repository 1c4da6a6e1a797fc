// The feed-delay alarm's player: the symbol's .wav file is decoded once and played on every
// alarm; the desktop's alert stands in for no file, a missing or undecodable file and a machine
// without audio output, so an alarm never passes in silence.
#include "app/alarmsound.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

namespace {

void putLe(QByteArray &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A short 8 kHz mono 16-bit PCM tone.
QByteArray pcmWave()
{
    const int samples = 800;
    QByteArray data;
    for (int i = 0; i < samples; ++i)
        putLe(data, std::uint16_t((i % 16 < 8) ? 8000 : -8000), 2);
    QByteArray out("RIFF");
    putLe(out, 36 + data.size(), 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2);     // PCM
    putLe(out, 1, 2);     // mono
    putLe(out, 8000, 4);  // samples a second
    putLe(out, 16000, 4); // bytes a second
    putLe(out, 2, 2);     // block
    putLe(out, 16, 2);    // bits
    out += "data";
    putLe(out, data.size(), 4);
    return out + data;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

class TestAlarmSound final : public QObject
{
    Q_OBJECT

private slots:
    void signalStandsInForAFileThatCannotPlay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hasOutput");
        QTest::newRow("no file named") << QString() << QByteArray() << true;
        QTest::newRow("missing file") << QStringLiteral("missing.wav") << QByteArray() << true;
        QTest::newRow("no audio output") << QStringLiteral("tone.wav") << pcmWave() << false;
    }

    void signalStandsInForAFileThatCannotPlay()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hasOutput);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path;
        if (!name.isEmpty())
            path = bytes.isEmpty() ? dir.filePath(name) : writeFile(dir, name, bytes);
        int alerts = 0;
        ApplicationFeedAlarmSound sound([&alerts] { ++alerts; }, [hasOutput] { return hasOutput; });
        sound.play(path);
        QCOMPARE(alerts, 1);
        QVERIFY(sound.effectFor(path) == nullptr);
    }

    // A readable wave file is decoded once and played; the desktop's alert is not sounded.
    void waveFilePlaysWithoutTheSignal()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("tone.wav"), pcmWave());
        QVERIFY(!path.isEmpty());
        int alerts = 0;
        ApplicationFeedAlarmSound sound([&alerts] { ++alerts; }, [] { return true; });
        sound.play(path);
        QSoundEffect *effect = sound.effectFor(path);
        QVERIFY(effect != nullptr);
        QCOMPARE(effect->source(), QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(effect->status(), QSoundEffect::Ready, 10000);
        sound.play(path);
        QCOMPARE(sound.effectFor(path), effect); // decoded once, kept for the next alarm
        QCOMPARE(alerts, 0);
    }

    // A file that is no wave: the pending play turns into the signal once decoding fails, and
    // the next alarm tries the file again.
    void undecodableFileSoundsTheSignal()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("broken.wav"), "not a wave at all");
        QVERIFY(!path.isEmpty());
        int alerts = 0;
        ApplicationFeedAlarmSound sound([&alerts] { ++alerts; }, [] { return true; });
        sound.play(path);
        QTRY_COMPARE_WITH_TIMEOUT(alerts, 1, 10000);
        sound.play(path); // the cached failure: signalled and dropped
        QCOMPARE(alerts, 2);
        QVERIFY(sound.effectFor(path) == nullptr);
    }
};

QTEST_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"
