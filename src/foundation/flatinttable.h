#pragma once

#include <QtGlobal>

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

// A map from an integer key to a small value by open addressing: key and value side by side in
// one array (16 bytes a slot for an int key and a pointer), linear probing, a power-of-two
// capacity of which at most half is used, deletion by shifting the run back (no tombstones).
//
// Keys equal but for their last RunBits bits (tickets issued one after the other) sit in
// neighbouring slots, so lookups of neighbouring tickets read neighbouring memory and a stream of
// messages about recent orders mostly hits cache lines already loaded; the higher bits are hashed,
// so separate ranges of keys spread over the table instead of piling onto one stretch.
//
// A value that tests false (a null pointer, 0, a struct whose operator bool says so) marks an
// empty slot and cannot be stored; a value-initialised Value must test false.
template <std::integral Key, class Value> class FlatIntTable final
{
public:
    // 64 neighbouring keys: sixteen 64-byte lines of 16-byte slots.
    static constexpr int RunBits = 6;

    FlatIntTable() = default;
    FlatIntTable(FlatIntTable &&) noexcept = default;
    FlatIntTable &operator=(FlatIntTable &&) noexcept = default;

    qsizetype size() const { return qsizetype(m_size); }
    bool isEmpty() const { return m_size == 0; }
    qsizetype capacity() const { return m_slots ? qsizetype(m_mask + 1) : 0; }

    // The value of the key, an empty Value when absent.
    Value value(Key key) const
    {
        const Value *found = find(key);
        return found ? *found : Value{};
    }
    bool contains(Key key) const { return find(key) != nullptr; }

    // The stored value of the key, none when absent; valid until the table changes.
    const Value *find(Key key) const
    {
        if (m_size == 0)
            return nullptr;
        for (std::size_t at = home(key);; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (!slot.value)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }
    Value *find(Key key) { return const_cast<Value *>(std::as_const(*this).find(key)); }

    // Stores the value under the key, replacing what was there.
    void insert(Key key, Value value)
    {
        Q_ASSERT(bool(value));
        if (Value *stored = find(key)) {
            *stored = value;
            return;
        }
        if (qsizetype(m_size + 1) * 2 > capacity())
            rehash(capacity() == 0 ? MinCapacity : capacity() * 2);
        place(key, value);
        ++m_size;
    }

    // False when the key was absent.
    bool remove(Key key)
    {
        if (m_size == 0)
            return false;
        std::size_t hole = home(key);
        for (;; hole = (hole + 1) & m_mask) {
            if (!m_slots[hole].value)
                return false;
            if (m_slots[hole].key == key)
                break;
        }
        // A later member of the run moves into the hole unless its home lies after the hole:
        // then it would stand before its home, where a lookup never looks.
        for (std::size_t at = (hole + 1) & m_mask; bool(m_slots[at].value);
             at = (at + 1) & m_mask) {
            const std::size_t fromHome = (at - home(m_slots[at].key)) & m_mask;
            if (fromHome >= ((at - hole) & m_mask)) {
                m_slots[hole] = m_slots[at];
                hole = at;
            }
        }
        m_slots[hole] = Slot{};
        --m_size;
        return true;
    }

    // Empties the table and gives its memory back.
    void clear()
    {
        m_slots.reset();
        m_mask = 0;
        m_shift = 64;
        m_size = 0;
    }

    // Calls f(key, value) for every entry, in slot order (no particular key order).
    template <class F> void forEach(F f) const
    {
        for (std::size_t at = 0; m_slots && at <= m_mask; ++at) {
            if (m_slots[at].value)
                f(m_slots[at].key, m_slots[at].value);
        }
    }

private:
    struct Slot
    {
        Key key{};
        Value value{};
    };
    static constexpr qsizetype MinCapacity = 16;
    static constexpr std::uint64_t RunMask = (std::uint64_t(1) << RunBits) - 1;

    // Runs of neighbouring keys start at a Fibonacci hash of the run number and stay together.
    // Only asked while the table has slots (m_shift < 64).
    std::size_t home(Key key) const
    {
        const auto bits = std::uint64_t(std::make_unsigned_t<Key>(key));
        const std::uint64_t run = (bits >> RunBits) * 0x9E3779B97F4A7C15ull;
        return std::size_t((run >> m_shift) + (bits & RunMask)) & m_mask;
    }

    void place(Key key, Value value)
    {
        std::size_t at = home(key);
        while (m_slots[at].value)
            at = (at + 1) & m_mask;
        m_slots[at] = Slot{key, value};
    }

    void rehash(qsizetype capacity)
    {
        std::unique_ptr<Slot[]> old = std::move(m_slots);
        const std::size_t oldCount = old ? m_mask + 1 : 0;
        m_slots = std::make_unique<Slot[]>(std::size_t(capacity));
        m_mask = std::size_t(capacity) - 1;
        m_shift = 64 - std::countr_zero(std::uint64_t(capacity));
        for (std::size_t at = 0; at < oldCount; ++at) {
            if (old[at].value)
                place(old[at].key, old[at].value);
        }
    }

    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_mask = 0;
    int m_shift = 64;
    std::size_t m_size = 0;
};
