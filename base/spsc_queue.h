#pragma once
// Wait-free single-producer single-consumer queues, the only channels between the GUI thread,
// the decoder threads and the output's audio thread. Neither side ever blocks, locks or allocates
// after construction, so the audio thread may use them.
//
// Memory ordering: the producer writes an element, then publishes it with a release store of
// its index; the consumer reads the producer's index with acquire before it reads the element,
// and hands the slot back with a release store of its own index, which the producer reads with
// acquire before it writes the slot again.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

namespace selvio {

// A queue of small trivially copyable messages with a fixed capacity (a power of two).
template <class T, std::size_t Capacity>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                  "capacity must be a power of two");

public:
    // Producer thread only. False when the queue is full; the message is then not queued.
    bool push(const T& item) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
        items_[head & (Capacity - 1)] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only.
    std::optional<T> pop() {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return std::nullopt;
        T item = items_[tail & (Capacity - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return item;
    }

private:
    // Each index on its own cache line, so the two threads do not share one.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) T items_[Capacity]{};
};

// A ring of float samples for streaming decoded audio to the audio thread. The capacity is given at
// construction (the only allocation). Writes move whole frames only, so a reader that asks for
// whole frames always gets whole frames.
class SpscSampleRing {
public:
    SpscSampleRing(std::size_t capacity, std::size_t frameSize)
        : capacity_(capacity - capacity % frameSize),
          frameSize_(frameSize),
          samples_(std::make_unique<float[]>(capacity)) {}

    // Producer thread only: how many samples fit now.
    std::size_t freeSpace() const {
        return capacity_ -
               (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
    }

    // Producer thread only: writes as many samples as fit; returns how many.
    std::size_t write(std::span<const float> source) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t space = capacity_ - (head - tail_.load(std::memory_order_acquire));
        std::size_t count = source.size() < space ? source.size() : space;
        count -= count % frameSize_;
        for (std::size_t i = 0; i < count; ++i) samples_[(head + i) % capacity_] = source[i];
        head_.store(head + count, std::memory_order_release);
        return count;
    }

    // Consumer thread only: copies up to target.size() samples from offset samples past the
    // next one to be read, leaving them to be read; returns how many.
    std::size_t peek(std::span<float> target, std::size_t offset) const {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t available = head_.load(std::memory_order_acquire) - tail;
        if (offset >= available) return 0;
        const std::size_t left = available - offset;
        const std::size_t count = target.size() < left ? target.size() : left;
        for (std::size_t i = 0; i < count; ++i)
            target[i] = samples_[(tail + offset + i) % capacity_];
        return count;
    }

    // Consumer thread only: reads up to target.size() samples; returns how many.
    std::size_t read(std::span<float> target) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t available = head_.load(std::memory_order_acquire) - tail;
        const std::size_t count = target.size() < available ? target.size() : available;
        for (std::size_t i = 0; i < count; ++i) target[i] = samples_[(tail + i) % capacity_];
        tail_.store(tail + count, std::memory_order_release);
        return count;
    }

private:
    const std::size_t capacity_;
    const std::size_t frameSize_;
    std::unique_ptr<float[]> samples_;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace selvio
