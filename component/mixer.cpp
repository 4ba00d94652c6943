#include "component/mixer.h"

#include "base/steady_clock.h"

#include <algorithm>
#include <cmath>

namespace selvio {

namespace {

constexpr double kFadeSeconds =
    0.005;  // long enough to avoid a click, short enough to feel instant
constexpr float kSilence = 1.0e-6f;

}  // namespace

Mixer::Mixer(DeviceFormat format, int maxFrames, const WakeUp& wake)
    : format_(format),
      channels_(static_cast<std::size_t>(format.channels)),
      fadeFrames_(std::max(1, static_cast<int>(kFadeSeconds * format.rate))),
      wake_(wake),
      maxFrames_(static_cast<std::size_t>(std::max(64, maxFrames))),
      slotBuffer_(std::make_unique<float[]>(maxFrames_ * channels_)),
      streamBuffer_(std::make_unique<float[]>(maxFrames_ * channels_)),
      historyFrames_(static_cast<std::size_t>(kRewritableSeconds * format.rate)),
      history_(std::make_unique<float[]>(kMaxSlots * historyFrames_ * channels_)),
      mixedFrames_(historyFrames_),
      clock_(format.rate) {
    // The slots' own mixes start as silence.
    silenceKept_.fill(historyFrames_);
}

bool Mixer::send(const MixCommand& command) {
    if (!commands_.push(command)) return false;
    if (commandsWake_ != nullptr) commandsWake_->signal();
    return true;
}

// Audio thread.
void Mixer::render(std::span<float> out, std::int64_t heardNs) {
    const std::int64_t start = steadyNowNs();
    if (heardNs != 0) clock_.publish(mixedFrames_, heardNs);
    mixCall(out, false);
    renderNs_.fetch_add(static_cast<std::uint64_t>(steadyNowNs() - start),
                        std::memory_order_relaxed);
    renderedFrames_.fetch_add(out.size() / channels_, std::memory_order_relaxed);
}

// Audio thread.
bool Mixer::renderOver(std::span<float> queued) { return mixCall(queued, true); }

// One call from the output: takes the commands, mixes out piece by piece (every voice, or only
// the voices just started, over what out holds), and ends the call. True when a voice started.
bool Mixer::mixCall(std::span<float> out, bool onlyStarted) {
    const std::size_t total = out.size() / channels_;
    // Queued audio older than the slots' own mixes cannot be written over.
    if (onlyStarted && total > historyFrames_) return false;
    flushBacklog();
    takeCommands();
    const std::uint64_t firstFrame = onlyStarted ? mixedFrames_ - total : mixedFrames_;
    const bool cut = onlyStarted && cutOver(out, firstFrame);
    const bool started = anyFresh_;
    std::int64_t firstSoundStamp = 0;
    for (std::size_t done = 0; done < total && (started || !onlyStarted);) {
        const std::size_t piece = std::min(maxFrames_, total - done);
        const std::span<float> part = out.subspan(done * channels_, piece * channels_);
        if (onlyStarted) {
            renderFreshPiece(part, firstFrame + done, firstSoundStamp);
        } else {
            renderPiece(part, firstFrame + done, firstSoundStamp);
        }
        done += piece;
    }
    if (!onlyStarted) mixedFrames_ += total;
    clearFresh();
    for (SlotVoices& slot : slots_) slot.cut = false;
    finishCall(firstSoundStamp);
    return started || cut;
}

bool Mixer::cutOver(std::span<float> queued, std::uint64_t firstFrame) {
    bool any = false;
    const std::size_t frames = queued.size() / channels_;
    const float step = 1.0f / static_cast<float>(fadeFrames_);
    for (int index = 0; index < kMaxSlots; ++index) {
        SlotVoices& slot = slots_[static_cast<std::size_t>(index)];
        if (!slot.cut) continue;
        any = true;
        // The same fade as a voice's own: gain 1 at the first frame, falling by step a frame.
        for (std::size_t f = 0; f < frames; ++f) {
            const float gain = std::max(0.0f, 1.0f - static_cast<float>(f) * step);
            float* own = kept(index, firstFrame + f);
            for (std::size_t c = 0; c < channels_; ++c) {
                float& sample = queued[f * channels_ + c];
                sample = std::clamp(sample - own[c] * (1.0f - gain), -1.0f, 1.0f);
                own[c] *= gain;
            }
        }
        // Their fade is written as far as queued reaches; what is left of it is rendered next.
        const auto fadeLeft = static_cast<int>(std::min<std::size_t>(
            frames < static_cast<std::size_t>(fadeFrames_) ? fadeFrames_ - frames : 0,
            static_cast<std::size_t>(fadeFrames_)));
        stampLevels(index, firstFrame, firstFrame + frames);
        for (Voice& voice : slot.fading) {
            if (!voice.active()) continue;
            voice.fadeLeft = std::min(voice.fadeLeft, fadeLeft);
            if (voice.fadeLeft > 0) continue;
            post({MixEvent::Kind::Released, index, voice.generation, voice.token});
            voice = Voice{};
        }
    }
    return any;
}

void Mixer::keep(int index, std::uint64_t frame, std::size_t frames, bool add) {
    const float* mixed = slotBuffer_.get();
    for (std::size_t f = 0; f < frames; ++f) {
        float* own = kept(index, frame + f);
        for (std::size_t c = 0; c < channels_; ++c)
            own[c] = (add ? own[c] : 0.0f) + mixed[f * channels_ + c];
    }
}

void Mixer::stampLevels(int index, std::uint64_t from, std::uint64_t to) {
    constexpr std::uint64_t block = HeardLevels<kMaxSlots>::kBlockFrames;
    // The slot's own mix reaches back historyFrames_ from to.
    const std::uint64_t oldest = to - std::min<std::uint64_t>(to, historyFrames_);
    for (std::uint64_t first = from - from % block; first < to; first += block) {
        float peak[2] = {0.0f, 0.0f};
        const std::uint64_t end = std::min(first + block, to);
        for (std::uint64_t frame = std::max(first, oldest); frame < end; ++frame) {
            const float* own = kept(index, frame);
            for (std::size_t c = 0; c < channels_; ++c) {
                float& channelPeak = peak[std::min<std::size_t>(c, 1)];
                channelPeak = std::max(channelPeak, std::fabs(own[c]));
            }
        }
        if (channels_ == 1) peak[1] = peak[0];
        heardLevels_.write(static_cast<std::size_t>(index), first / block, peak[0], peak[1]);
    }
}

void Mixer::finishCall(std::int64_t firstSoundStamp) {
    if (firstSoundStamp != 0) {
        // The frames leave for the device when this call returns: stamp that moment.
        const std::int64_t end = steadyNowNs();
        for (std::size_t slot = 0; slot < kMaxSlots; ++slot) {
            if (!firstSoundPending_[slot]) continue;
            firstSoundPending_[slot] = false;
            firstSound_[slot].store(end, std::memory_order_release);
        }
    }
    if (eventsPosted_) {
        eventsPosted_ = false;
        wake_.signal();
    }
}

void Mixer::clearFresh() {
    if (!anyFresh_) return;
    anyFresh_ = false;
    for (SlotVoices& slot : slots_) slot.live.fresh = false;
}

void Mixer::takeCommands() {
    // A bounded number per call keeps the render call's time bounded; the rest waits a period.
    for (int n = 0; n < 64; ++n) {
        const auto command = commands_.pop();
        if (!command) return;
        if (command->slot < 0 || command->slot >= kMaxSlots) continue;
        SlotVoices& slot = slots_[static_cast<std::size_t>(command->slot)];
        if (command->kind == MixCommand::Kind::Fade) {
            // A voice that has ended may still be queued in the output: its tail is cut too.
            slot.cut = slot.cut || slot.live.active() || tailKept(command->slot);
            fadeOut(command->slot, slot);
        } else {
            startVoice(*command);
        }
    }
}

void Mixer::startVoice(const MixCommand& command) {
    SlotVoices& slot = slots_[static_cast<std::size_t>(command.slot)];
    // A restart replaces what the slot sounds now: its voice, or the tail of one that has ended
    // but is still queued in the output.
    slot.cut = slot.cut || slot.live.active() || tailKept(command.slot);
    fadeOut(command.slot, slot);
    Voice& voice = slot.live;
    voice.token = command.token;
    voice.generation = command.generation;
    voice.samples = command.samples;
    voice.frames = command.frames;
    voice.position = 0;
    voice.stream = command.stream;
    voice.gain = command.gain;
    voice.fadeLeft = -1;
    voice.awaitingFirstSound = true;
    voice.fresh = true;
    anyFresh_ = true;
}

// Moves the live voice to the fading ones; the oldest fading voice is cut when none is free.
void Mixer::fadeOut(int index, SlotVoices& slot) {
    if (!slot.live.active()) return;
    auto free = std::find_if(slot.fading.begin(), slot.fading.end(),
                             [](const Voice& v) { return !v.active(); });
    if (free == slot.fading.end()) {
        post({MixEvent::Kind::Released, index, slot.fading[0].generation, slot.fading[0].token});
        std::move(slot.fading.begin() + 1, slot.fading.end(), slot.fading.begin());
        free = slot.fading.end() - 1;
    }
    *free = slot.live;
    free->fadeLeft = fadeFrames_;
    free->awaitingFirstSound = false;
    free->fresh = false;
    slot.live = Voice{};
}

void Mixer::post(const MixEvent& event) {
    eventsPosted_ = true;
    if (backlogSize_ == 0 && events_.push(event)) return;
    if (backlogSize_ < backlog_.size()) backlog_[backlogSize_++] = event;
}

void Mixer::flushBacklog() {
    std::size_t sent = 0;
    while (sent < backlogSize_ && events_.push(backlog_[sent])) ++sent;
    std::move(backlog_.begin() + static_cast<std::ptrdiff_t>(sent),
              backlog_.begin() + static_cast<std::ptrdiff_t>(backlogSize_), backlog_.begin());
    backlogSize_ -= sent;
    if (sent > 0) eventsPosted_ = true;
}

void Mixer::renderPiece(std::span<float> out, std::uint64_t firstFrame,
                        std::int64_t& firstSoundStamp) {
    std::fill(out.begin(), out.end(), 0.0f);
    const std::size_t frames = out.size() / channels_;
    for (int index = 0; index < kMaxSlots; ++index) {
        SlotVoices& slot = slots_[static_cast<std::size_t>(index)];
        const bool sounding = mixSlot(index, slot, firstFrame, frames);
        std::size_t& silence = silenceKept_[static_cast<std::size_t>(index)];
        if (sounding) {
            addSlot(index, out, firstSoundStamp);
            keep(index, firstFrame, frames, false);
            stampLevels(index, firstFrame, firstFrame + frames);
            silence = 0;
            continue;
        }
        if (silence < historyFrames_) {
            std::fill_n(slotBuffer_.get(), frames * channels_, 0.0f);
            keep(index, firstFrame, frames, false);
            silence += frames;
        }
        // Silent slot: write the level only when it changes, so an idle slot costs a load.
        auto& level = levels_[static_cast<std::size_t>(index)];
        if (level[0].load(std::memory_order_relaxed) != 0.0f)
            level[0].store(0.0f, std::memory_order_relaxed);
        if (level[1].load(std::memory_order_relaxed) != 0.0f)
            level[1].store(0.0f, std::memory_order_relaxed);
    }
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
}

// Only the voices that were started since the last call: the rest is already in out.
void Mixer::renderFreshPiece(std::span<float> out, std::uint64_t firstFrame,
                             std::int64_t& firstSoundStamp) {
    const std::size_t frames = out.size() / channels_;
    for (int index = 0; index < kMaxSlots; ++index) {
        SlotVoices& slot = slots_[static_cast<std::size_t>(index)];
        if (!slot.live.active() || !slot.live.fresh) continue;
        std::fill_n(slotBuffer_.get(), frames * channels_, 0.0f);
        mixLive(index, slot, firstFrame, frames);
        addSlot(index, out, firstSoundStamp);
        keep(index, firstFrame, frames, true);
        stampLevels(index, firstFrame, firstFrame + frames);
        silenceKept_[static_cast<std::size_t>(index)] = 0;
    }
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
}

void Mixer::addSlot(int index, std::span<float> out, std::int64_t& firstSoundStamp) {
    const std::size_t samples = out.size();
    float* mixed = slotBuffer_.get();
    float peak[2] = {0.0f, 0.0f};
    for (std::size_t i = 0; i < samples; ++i) {
        // A sample that is no number is silence here, before the sum: one slot's NaN or infinity
        // would otherwise take every other slot's sound with it. Written back, so that the slot's
        // own mix kept for a cut holds it too. The one such check of the mix: with every slot
        // finite here, a sum can overflow to an infinity but never make a NaN, and the clamp of
        // the output takes an infinity to full scale.
        const float sample = std::isfinite(mixed[i]) ? mixed[i] : 0.0f;
        mixed[i] = sample;
        out[i] += sample;
        const std::size_t channel = std::min<std::size_t>(i % channels_, 1);
        peak[channel] = std::max(peak[channel], std::fabs(sample));
    }
    if (channels_ == 1) peak[1] = peak[0];
    auto& level = levels_[static_cast<std::size_t>(index)];
    level[0].store(peak[0], std::memory_order_relaxed);
    level[1].store(peak[1], std::memory_order_relaxed);
    auto& held = heldPeaks_[static_cast<std::size_t>(index)];
    for (std::size_t channel = 0; channel < 2; ++channel) {
        float seen = held[channel].load(std::memory_order_relaxed);
        while (peak[channel] > seen && !held[channel].compare_exchange_weak(
                                           seen, peak[channel], std::memory_order_relaxed)) {
        }
    }
    if (firstSoundPending_[static_cast<std::size_t>(index)]) firstSoundStamp = 1;
}

// Mixes the slot's voices into slotBuffer_; false when the slot had no voice at all.
bool Mixer::mixSlot(int index, SlotVoices& slot, std::uint64_t firstFrame, std::size_t frames) {
    const bool any = slot.live.active() || std::any_of(slot.fading.begin(), slot.fading.end(),
                                                       [](const Voice& v) { return v.active(); });
    if (!any) return false;
    std::fill_n(slotBuffer_.get(), frames * channels_, 0.0f);
    if (slot.live.active()) mixLive(index, slot, firstFrame, frames);
    const std::span<float> buffer(slotBuffer_.get(), frames * channels_);
    for (Voice& voice : slot.fading) {
        if (!voice.active()) continue;
        if (!mixVoice(voice, buffer) || voice.fadeLeft == 0) {
            post({MixEvent::Kind::Released, index, voice.generation, voice.token});
            voice = Voice{};
        }
    }
    return true;
}

void Mixer::mixLive(int index, SlotVoices& slot, std::uint64_t firstFrame, std::size_t frames) {
    const std::span<float> buffer(slotBuffer_.get(), frames * channels_);
    const std::size_t position = slot.live.position;
    const bool more = mixVoice(slot.live, buffer);
    if (slot.live.awaitingFirstSound && std::any_of(buffer.begin(), buffer.end(), [](float s) {
            return std::fabs(s) > kSilence;
        })) {
        slot.live.awaitingFirstSound = false;
        firstSoundPending_[static_cast<std::size_t>(index)] = true;
    }
    if (!more) {
        // A voice that ends gave every frame it had from the piece's first on, without a gap.
        const std::uint64_t end = firstFrame + (slot.live.position - position);
        post({MixEvent::Kind::Ended, index, slot.live.generation, slot.live.token, end});
        slot.live = Voice{};
    }
}

bool Mixer::mixVoice(Voice& voice, std::span<float> dst) {
    const std::size_t wanted = dst.size() / channels_;
    std::size_t done = 0;
    while (done < wanted) {
        if (voice.fadeLeft == 0) return false;
        const float* source = nullptr;
        std::size_t count = wanted - done;
        if (voice.position < voice.frames) {
            count = std::min(count, voice.frames - voice.position);
            source = voice.samples + voice.position * channels_;
        } else if (voice.stream != nullptr) {
            const std::span<float> into(streamBuffer_.get(), count * channels_);
            std::size_t got = voice.stream->read(into);
            // The decoder may write its last samples just before it reports the end.
            if (got == 0 && voice.stream->finished()) got = voice.stream->read(into);
            count = got / channels_;
            // Behind: the rest of this piece stays silent and the voice goes on; a fading voice
            // ends here, as its fade would be of silence (and a stream never started, or stuck on
            // a stalled file, would keep it for good).
            if (count == 0) return voice.fadeLeft < 0 && !voice.stream->finished();
            source = streamBuffer_.get();
        } else {
            return false;
        }
        if (voice.fadeLeft > 0) count = std::min(count, static_cast<std::size_t>(voice.fadeLeft));
        float* target = dst.data() + done * channels_;
        if (voice.fadeLeft < 0) {
            // With no loudness target the gain is exactly 1: the samples pass bit for bit.
            for (std::size_t i = 0; i < count * channels_; ++i) target[i] += source[i] * voice.gain;
        } else {
            const float step = 1.0f / static_cast<float>(fadeFrames_);
            float fade = static_cast<float>(voice.fadeLeft) * step;
            for (std::size_t f = 0; f < count; ++f, fade -= step) {
                const float gain = fade * voice.gain;
                for (std::size_t c = 0; c < channels_; ++c)
                    target[f * channels_ + c] += source[f * channels_ + c] * gain;
            }
            voice.fadeLeft -= static_cast<int>(count);
        }
        voice.position += count;
        done += count;
    }
    return true;
}

}  // namespace selvio
