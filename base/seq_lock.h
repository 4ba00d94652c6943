#pragma once
// A small value one thread writes and any number of threads read, without a lock: a sequence
// lock. The writer never waits; a reader takes the value only when the tag it was written with
// is the same before and after its read, and so never takes a value torn by a write.
//
// Everything is an atomic, and there are no fences, which ThreadSanitizer cannot follow: the
// writer first marks the tag busy (relaxed), then stores the value's words with release, so a
// reader that sees any new word also sees the busy tag before it; the tag is stored last with
// release. The reader loads the tag and the words with acquire, so that its second look at the
// tag cannot move before them. A write that overlapped a read changes the tag the reader sees
// the second time, unless it wrote that very tag again: a value of one word is then still
// whole, but one of more words could be torn, so such a value takes a new tag at every write
// (a counter).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace selvio {

template <typename Tag, typename Value>
class SeqLock {
    static_assert(std::is_unsigned_v<Tag>);
    static_assert(std::is_trivially_copyable_v<Value>);

public:
    // Tags no write leaves: never written, and being written.
    static constexpr Tag kEmpty = std::numeric_limits<Tag>::max();
    static constexpr Tag kBusy = kEmpty - 1;

    struct Tagged {
        Tag tag;
        Value value;
    };

    // Writer: value, under tag (neither kEmpty nor kBusy).
    void write(Tag tag, const Value& value) {
        Words words{};
        std::memcpy(words.data(), static_cast<const void*>(&value), sizeof(Value));
        tag_.store(kBusy, std::memory_order_relaxed);
        // Release: a reader that sees a new word also sees the busy tag before it.
        for (std::size_t index = 0; index < kWords; ++index)
            words_[index].store(words[index], std::memory_order_release);
        tag_.store(tag, std::memory_order_release);
    }

    // Any thread: the value written under tag, when it is the one held and no write overlapped
    // the read; else none, at once.
    std::optional<Value> read(Tag tag) const {
        const auto held = readOnce();
        if (!held || held->tag != tag) return std::nullopt;
        return held->value;
    }

    // Any thread: the value last written with its tag, retrying a read a write overlapped; none
    // before the first write.
    std::optional<Tagged> latest() const {
        for (;;) {
            const auto held = readOnce();
            if (!held) continue;  // a write overlapped
            if (held->tag == kEmpty) return std::nullopt;
            return held;
        }
    }

private:
    static constexpr std::size_t kWords = (sizeof(Value) + 7) / 8;
    using Words = std::array<std::uint64_t, kWords>;
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    static_assert(std::atomic<Tag>::is_always_lock_free);

    // The tag and value held, or none when a write overlapped (or was under way).
    std::optional<Tagged> readOnce() const {
        const Tag before = tag_.load(std::memory_order_acquire);
        Words words{};
        // Acquire: the second look at the tag cannot move before these loads.
        for (std::size_t index = 0; index < kWords; ++index)
            words[index] = words_[index].load(std::memory_order_acquire);
        const Tag after = tag_.load(std::memory_order_relaxed);
        if (before != after || before == kBusy) return std::nullopt;
        Tagged held{before, Value{}};
        std::memcpy(static_cast<void*>(&held.value), words.data(), sizeof(Value));
        return held;
    }

    std::atomic<Tag> tag_{kEmpty};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

}  // namespace selvio
