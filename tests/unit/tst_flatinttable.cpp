// FlatIntTable against std::map: insertions, replacements, removals (the run shifted back over
// the hole, also across the end of the array), growth, keys that share a run or a home slot,
// negative keys and the extremes of the key type.

#include "foundation/flatinttable.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

namespace {

using Keys = std::vector<qint64>;

// Value stored for a key: never 0, which marks an empty slot.
quintptr valueOf(qint64 key, int round = 0)
{
    return quintptr(key) * 2 + 1 + quintptr(round) * 4;
}

template <class Key>
void compare(const FlatIntTable<Key, quintptr> &table, const std::map<Key, quintptr> &model,
             const Keys &probes)
{
    QCOMPARE(table.size(), qsizetype(model.size()));
    QVERIFY(table.capacity() == 0 || (table.capacity() & (table.capacity() - 1)) == 0);
    QVERIFY(table.size() * 2 <= table.capacity() || table.capacity() == 0);
    for (const auto &[key, value] : model)
        QCOMPARE(table.value(key), value);
    for (const qint64 probe : probes) {
        const auto it = model.find(Key(probe));
        QCOMPARE(table.value(Key(probe)), it == model.end() ? quintptr(0) : it->second);
        QCOMPARE(table.contains(Key(probe)), it != model.end());
    }
    std::map<Key, quintptr> seen;
    table.forEach([&seen](Key key, quintptr value) { QVERIFY(seen.emplace(key, value).second); });
    QVERIFY(seen == model);
}

template <class Key> void replay(const Keys &inserts, const Keys &removes, const Keys &probes)
{
    FlatIntTable<Key, quintptr> table;
    std::map<Key, quintptr> model;
    for (const qint64 key : inserts) {
        table.insert(Key(key), valueOf(key));
        model[Key(key)] = valueOf(key);
    }
    compare(table, model, probes);
    for (const qint64 key : removes) {
        QCOMPARE(table.remove(Key(key)), model.erase(Key(key)) == 1);
        compare(table, model, probes);
    }
    // What was removed can come back, under a new value.
    for (const qint64 key : removes) {
        table.insert(Key(key), valueOf(key, 1));
        model[Key(key)] = valueOf(key, 1);
    }
    compare(table, model, probes);
}

Keys range(qint64 from, qint64 to, qint64 step = 1)
{
    Keys keys;
    for (qint64 key = from; key <= to; key += step)
        keys.push_back(key);
    return keys;
}

} // namespace

class TestFlatIntTable final : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void replaceKeepsSize();
    void clearGivesMemoryBack();
    void randomChurn_data();
    void randomChurn();
};

void TestFlatIntTable::operations_data()
{
    QTest::addColumn<Keys>("inserts");
    QTest::addColumn<Keys>("removes");
    QTest::addColumn<Keys>("probes");

    const Keys extremes = {-1, 0, 1, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1};
    QTest::newRow("empty") << Keys{} << Keys{-1, 0} << extremes;
    QTest::newRow("minus one and the extremes") << extremes << Keys{-1, INT_MIN, 5} << extremes;
    QTest::newRow("one run of tickets") << range(1, 16) << range(1, 16, 3) << range(0, 17);
    // Eight runs of one key each, equal in their low bits, in a table of 16 slots: homes
    // collide, runs wrap around the end, and a removal shifts members of other runs.
    const qint64 run = qint64(1) << FlatIntTable<int, quintptr>::RunBits;
    QTest::newRow("half-full small table")
        << range(0, 7 * run, run) << Keys{3 * run, 0, 7 * run, run}
        << range(-run, 8 * run, run / 2);
    QTest::newRow("growth through many sizes")
        << range(1, 5000) << range(1, 5000, 7) << range(4990, 5010);
    QTest::newRow("negative tickets") << range(-600, -1) << range(-600, -1, 5) << range(-3, 3);
    // Equal low bits: each key its own run, the run starts spread by the hash only.
    QTest::newRow("same low bits")
        << range(0, 4096 * 300, 4096) << range(0, 4096 * 300, 8192) << Keys{4096 * 301, 1, -4096};
    QTest::newRow("two ranges a table size apart") << [] {
        Keys keys = range(1, 2000);
        const Keys far = range(1 + 4096, 2000 + 4096);
        keys.insert(keys.end(), far.begin(), far.end());
        return keys;
    }() << range(1, 2000, 2) << range(4090, 4100);
}

void TestFlatIntTable::operations()
{
    QFETCH(Keys, inserts);
    QFETCH(Keys, removes);
    QFETCH(Keys, probes);
    replay<int>(inserts, removes, probes);
    if (QTest::currentTestFailed())
        return;
    // As ticket keys of a source: the source in the high half.
    const auto onSource = [](Keys keys) {
        for (qint64 &key : keys)
            key = (qint64(7) << 32) | std::uint32_t(key);
        return keys;
    };
    replay<qint64>(onSource(inserts), onSource(removes), onSource(probes));
}

void TestFlatIntTable::replaceKeepsSize()
{
    FlatIntTable<int, quintptr> table;
    table.insert(-1, 3);
    table.insert(-1, 5);
    QCOMPARE(table.size(), 1);
    QCOMPARE(table.value(-1), quintptr(5));
    *table.find(-1) = 7;
    QCOMPARE(table.value(-1), quintptr(7));
    QVERIFY(!table.remove(0));
    QVERIFY(table.remove(-1));
    QVERIFY(!table.remove(-1));
    QVERIFY(table.isEmpty());
    QVERIFY(!table.find(-1));
}

void TestFlatIntTable::clearGivesMemoryBack()
{
    FlatIntTable<int, quintptr> table;
    for (const qint64 key : range(1, 100))
        table.insert(int(key), valueOf(key));
    QVERIFY(table.capacity() >= 200);
    table.clear();
    QCOMPARE(table.size(), 0);
    QCOMPARE(table.capacity(), 0);
    QCOMPARE(table.value(1), quintptr(0));
    table.insert(1, 9);
    QCOMPARE(table.value(1), quintptr(9));
}

void TestFlatIntTable::randomChurn_data()
{
    QTest::addColumn<int>("keySpan");
    QTest::addColumn<quint32>("seed");
    // A narrow span keeps the table small and crowded: long runs, wrap-around, many shifts.
    QTest::newRow("crowded around zero") << 40 << 1u;
    QTest::newRow("tickets") << 3000 << 2u;
    QTest::newRow("wide") << 1'000'000 << 3u;
}

void TestFlatIntTable::randomChurn()
{
    QFETCH(int, keySpan);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    FlatIntTable<int, quintptr> table;
    std::map<int, quintptr> model;
    for (int step = 0; step < 20'000; ++step) {
        const int key = random.bounded(keySpan) - keySpan / 2;
        if (random.bounded(3) == 0) {
            QCOMPARE(table.remove(key), model.erase(key) == 1);
        } else {
            table.insert(key, valueOf(key, step));
            model[key] = valueOf(key, step);
        }
        QCOMPARE(table.value(key), model.count(key) ? model[key] : quintptr(0));
        if (step % 1000 == 0)
            compare(table, model, {key - 1, key + 1, -1});
        if (QTest::currentTestFailed())
            return;
    }
    compare(table, model, {});
}

QTEST_GUILESS_MAIN(TestFlatIntTable)
#include "tst_flatinttable.moc"
