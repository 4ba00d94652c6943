#include "component/mixer.h"

#include "base/steady_clock.h"

#include <algorithm>
#include <cmath>

namespace selvio {

namespace {

constexpr double kFadeSeconds =
    0.005;  // long enough to avoid a click, short enough to feel instant
constexpr float kSilence = 1.0e-6f;
constexpr float kPi = 3.14159265358979f;

}  // namespace

Mixer::Mixer(DeviceFormat format, int maxFrames, const WakeUp& wake, bool limitSum)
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
    if (limitSum) {
        limiter_ = std::make_unique<SumLimiter>(format.rate, format.channels, maxFrames_);
        limiterStates_ = std::make_unique<SumLimiter::State[]>(historyFrames_);
        peekBuffer_ = std::make_unique<float[]>(limiter_->aheadFrames() * channels_);
        pastBuffer_ = std::make_unique<float[]>(limiter_->pastFrames() * channels_);
    }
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
    if (onlyStarted && (started || cut) && limiter_) limitQueuedAgain(out, firstFrame);
    clearFresh();
    for (SlotVoices& slot : slots_) slot.cut = false;
    finishCall(firstSoundStamp);
    return started || cut;
}

bool Mixer::cutOver(std::span<float> queued, std::uint64_t firstFrame) {
    bool any = false;
    const std::size_t frames = queued.size() / channels_;
    for (int index = 0; index < kMaxSlots; ++index) {
        SlotVoices& slot = slots_[static_cast<std::size_t>(index)];
        if (!slot.cut) continue;
        any = true;
        // The same fade as a voice's own, from queued's first frame on.
        const int length = slot.cutFade.length;
        const Voice shape{.fadeLength = length, .fadeCurved = slot.cutFade.curved};
        for (std::size_t f = 0; f < frames; ++f) {
            const auto left = static_cast<int>(std::min<std::size_t>(f, length));
            const float gain = fadeGain(shape, length - left);
            float* own = kept(index, firstFrame + f);
            for (std::size_t c = 0; c < channels_; ++c) {
                float& sample = queued[f * channels_ + c];
                sample = std::clamp(sample - own[c] * (1.0f - gain), -1.0f, 1.0f);
                own[c] *= gain;
            }
        }
        // Their fade is written as far as queued reaches; what is left of it is rendered next.
        const auto fadeLeft = static_cast<int>(frames < static_cast<std::size_t>(length)
                                                   ? static_cast<std::size_t>(length) - frames
                                                   : 0);
        stampLevels(index, firstFrame, firstFrame + frames);
        for (Voice& voice : slot.fading) {
            if (!voice.active()) continue;
            voice.fadeLeft = std::min(voice.fadeLeft, fadeLeft);
            if (voice.fadeLeft > 0) continue;
            post(endOf(index, voice, firstFrame + static_cast<std::uint64_t>(length)));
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
            const bool cut = slot.live.active() || tailKept(command->slot);
            if (cut) slot.cutFade = fadeOf(*command);
            slot.cut = slot.cut || cut;
            fadeOut(command->slot, slot, fadeOf(*command));
        } else {
            startVoice(*command);
        }
    }
}

void Mixer::startVoice(const MixCommand& command) {
    SlotVoices& slot = slots_[static_cast<std::size_t>(command.slot)];
    // A restart replaces what the slot sounds now: its voice, or the tail of one that has ended
    // but is still queued in the output.
    const Fade cutShort{fadeFrames_, false, false};
    if (slot.live.active() || tailKept(command.slot)) {
        slot.cut = true;
        slot.cutFade = cutShort;
    }
    fadeOut(command.slot, slot, cutShort);
    Voice& voice = slot.live;
    voice.token = command.token;
    voice.generation = command.generation;
    voice.samples = command.samples;
    voice.frames = command.frames;
    voice.position = 0;
    voice.stream = command.stream;
    voice.gain = command.gain;
    voice.fadeLeft = -1;
    // Frame 0 is never a frame to wait for: the output's time line starts a history later.
    voice.startFrame = std::max<std::uint64_t>(command.startFrame, 1);
    voice.awaitingFirstSound = true;
    voice.fresh = true;
    anyFresh_ = true;
}

Mixer::Fade Mixer::fadeOf(const MixCommand& command) const {
    if (command.frames == 0) return Fade{fadeFrames_, false, command.endsRun};
    const auto length = static_cast<int>(std::min<std::size_t>(command.frames, 1U << 30));
    return Fade{std::max(length, fadeFrames_), true, command.endsRun};
}

// An operator's fade is a raised cosine: it leaves full level and reaches silence with no
// slope, so neither its start nor its end makes a corner that is heard as a click, and in
// between its level falls ever faster, as a hand on a fader does. The short fade of a stop or a
// restart is a straight line: over 5 ms no shape is heard.
float Mixer::fadeGain(const Voice& voice, int left) {
    const float x = static_cast<float>(left) / static_cast<float>(voice.fadeLength);
    const float shape = voice.fadeCurved ? 0.5f * (1.0f - std::cos(kPi * x)) : x;
    return voice.fadeFrom * shape;
}

// Adds count frames of source to target at the voice's gain, fading from fadeLeft frames before
// its fade's end (or not fading, when fadeLeft is negative). Playing and looking ahead share it,
// so that the limiter sees the sum the voices will in fact give.
void Mixer::addFrames(const Voice& voice, int fadeLeft, const float* source, float* target,
                      std::size_t count) const {
    if (fadeLeft < 0) {
        // With no loudness target the gain is exactly 1: the samples pass bit for bit.
        for (std::size_t i = 0; i < count * channels_; ++i) target[i] += source[i] * voice.gain;
        return;
    }
    for (std::size_t f = 0; f < count; ++f) {
        const float gain = fadeGain(voice, fadeLeft - static_cast<int>(f)) * voice.gain;
        for (std::size_t c = 0; c < channels_; ++c)
            target[f * channels_ + c] += source[f * channels_ + c] * gain;
    }
}

MixEvent Mixer::endOf(int index, const Voice& voice, std::uint64_t frame) {
    return {voice.endsRun ? MixEvent::Kind::Ended : MixEvent::Kind::Released, index,
            voice.generation, voice.token, frame};
}

// Moves the live voice to the fading ones; the oldest fading voice is cut when none is free. The
// sooner end wins: a voice already fading that would outlast this fade falls from where it is now
// to silence within it, in this fade's shape (a raised cosine leaves its level with no step, so a
// shorter fade shortens a longer one without a click); a longer fade leaves it as it is. So a
// press on a button that fades out restarts it at full level, with nothing of the old run left
// after the restart's short fade.
void Mixer::fadeOut(int index, SlotVoices& slot, const Fade& fade) {
    for (Voice& voice : slot.fading) {
        if (!voice.active() || voice.fadeLeft <= fade.length) continue;
        voice.fadeFrom = fadeGain(voice, voice.fadeLeft);
        voice.fadeLength = voice.fadeLeft = fade.length;
        voice.fadeCurved = fade.curved;
    }
    if (!slot.live.active()) return;
    auto free = std::find_if(slot.fading.begin(), slot.fading.end(),
                             [](const Voice& v) { return !v.active(); });
    if (free == slot.fading.end()) {
        post({MixEvent::Kind::Released, index, slot.fading[0].generation, slot.fading[0].token});
        std::move(slot.fading.begin() + 1, slot.fading.end(), slot.fading.begin());
        free = slot.fading.end() - 1;
    }
    *free = slot.live;
    free->fadeLeft = free->fadeLength = fade.length;
    free->fadeFrom = 1.0f;
    free->fadeCurved = fade.curved;
    free->endsRun = fade.endsRun;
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
    if (limiter_) limitPiece(out, firstFrame);
    for (float& sample : out) sample = std::clamp(sample, -1.0f, 1.0f);
}

void Mixer::limitPiece(std::span<float> out, std::uint64_t firstFrame) {
    const std::uint64_t next = firstFrame + out.size() / channels_;
    sumAhead(limiter_->ahead(), next, next);
    limiter_->apply(out);
    keepLimiterStates(firstFrame);
}

void Mixer::keepLimiterStates(std::uint64_t firstFrame) {
    const std::span<const SumLimiter::State> states = limiter_->states();
    const auto at = static_cast<std::size_t>(firstFrame % historyFrames_);
    const std::size_t before = std::min(states.size(), historyFrames_ - at);
    std::copy_n(states.begin(), before, limiterStates_.get() + at);
    std::copy(states.begin() + static_cast<std::ptrdiff_t>(before), states.end(),
              limiterStates_.get());
}

void Mixer::limitQueuedAgain(std::span<float> queued, std::uint64_t firstFrame) {
    // The limiter goes back to the frame before queued, as it was then.
    const std::size_t pastFrames = limiter_->pastFrames();
    const std::uint64_t oldest = mixedFrames_ - historyFrames_;
    const std::uint64_t pastFrom = std::max(oldest, firstFrame - std::min(firstFrame, pastFrames));
    const std::span<float> past(pastBuffer_.get(), (firstFrame - pastFrom) * channels_);
    sumKept(past, pastFrom);
    const SumLimiter::State before = firstFrame > oldest
                                         ? limiterStates_[(firstFrame - 1) % historyFrames_]
                                         : SumLimiter::State{};
    limiter_->restart(before, past);
    const std::size_t total = queued.size() / channels_;
    for (std::size_t done = 0; done < total;) {
        const std::size_t piece = std::min(maxFrames_, total - done);
        const std::span<float> part = queued.subspan(done * channels_, piece * channels_);
        sumKept(part, firstFrame + done);
        sumAhead(limiter_->ahead(), firstFrame + done + piece, mixedFrames_);
        limiter_->apply(part);
        keepLimiterStates(firstFrame + done);
        for (float& sample : part) sample = std::clamp(sample, -1.0f, 1.0f);
        done += piece;
    }
}

void Mixer::sumKept(std::span<float> dst, std::uint64_t from) {
    std::fill(dst.begin(), dst.end(), 0.0f);
    const std::size_t frames = dst.size() / channels_;
    for (int index = 0; index < kMaxSlots; ++index) {
        // A slot silent for the whole history has nothing kept.
        if (!tailKept(index)) continue;
        for (std::size_t f = 0; f < frames; ++f) {
            const float* own = kept(index, from + f);
            for (std::size_t c = 0; c < channels_; ++c) dst[f * channels_ + c] += own[c];
        }
    }
}

void Mixer::sumAhead(std::span<float> ahead, std::uint64_t from, std::uint64_t voicesFrame) {
    const std::size_t frames = ahead.size() / channels_;
    const std::size_t kept =
        voicesFrame > from
            ? static_cast<std::size_t>(std::min<std::uint64_t>(voicesFrame - from, frames))
            : 0;
    sumKept(ahead.first(kept * channels_), from);
    const std::span<float> coming = ahead.subspan(kept * channels_);
    std::fill(coming.begin(), coming.end(), 0.0f);
    const std::uint64_t comingFrom = from + kept;
    const std::size_t comingFrames = frames - kept;
    for (SlotVoices& slot : slots_) {
        const Voice& live = slot.live;
        if (live.active()) {
            // A voice placed ahead sounds from its own frame on.
            std::size_t skip = 0;
            if (live.startFrame > comingFrom)
                skip = static_cast<std::size_t>(
                    std::min<std::uint64_t>(live.startFrame - comingFrom, comingFrames));
            peekVoice(live, coming.subspan(skip * channels_));
        }
        for (const Voice& voice : slot.fading)
            if (voice.active()) peekVoice(voice, coming);
    }
}

void Mixer::peekVoice(const Voice& voice, std::span<float> dst) {
    const std::size_t wanted = dst.size() / channels_;
    std::size_t position = voice.position;
    int fadeLeft = voice.fadeLeft;
    std::size_t streamed = 0;  // samples of the stream already looked at
    for (std::size_t done = 0; done < wanted && fadeLeft != 0;) {
        const float* source = nullptr;
        std::size_t count = wanted - done;
        if (position < voice.frames) {
            count = std::min(count, voice.frames - position);
            source = voice.samples + position * channels_;
        } else if (voice.stream != nullptr) {
            // What the decoder has not written yet is not known: taken as silence, as the
            // voice itself will play it if it is still missing then.
            const std::size_t got =
                voice.stream->peek(std::span(peekBuffer_.get(), count * channels_), streamed);
            streamed += got;
            count = got / channels_;
            if (count == 0) return;
            source = peekBuffer_.get();
        } else {
            return;
        }
        if (fadeLeft > 0) count = std::min(count, static_cast<std::size_t>(fadeLeft));
        addFrames(voice, fadeLeft, source, dst.data() + done * channels_, count);
        if (fadeLeft > 0) fadeLeft -= static_cast<int>(count);
        position += count;
        done += count;
    }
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
        const std::size_t position = voice.position;
        if (!mixVoice(voice, buffer) || voice.fadeLeft == 0) {
            post(endOf(index, voice, firstFrame + (voice.position - position)));
            voice = Voice{};
        }
    }
    return true;
}

void Mixer::mixLive(int index, SlotVoices& slot, std::uint64_t firstFrame, std::size_t frames) {
    Voice& voice = slot.live;
    // A voice scheduled later stays silent until its frame comes, then begins on that very frame.
    std::size_t skip = 0;
    if (voice.startFrame != 0) {
        if (voice.startFrame >= firstFrame + frames) return;
        skip = voice.startFrame > firstFrame ? voice.startFrame - firstFrame : 0;
        voice.startFrame = 0;
        announceStart(index, voice.token, firstFrame + skip);
    }
    const std::span<float> buffer(slotBuffer_.get() + skip * channels_,
                                  (frames - skip) * channels_);
    const std::size_t position = voice.position;
    const bool more = mixVoice(voice, buffer);
    if (voice.awaitingFirstSound && std::any_of(buffer.begin(), buffer.end(),
                                                [](float s) { return std::fabs(s) > kSilence; })) {
        voice.awaitingFirstSound = false;
        firstSoundPending_[static_cast<std::size_t>(index)] = true;
    }
    if (!more) {
        // A voice that ends gave every frame it had from its first in the piece, without a gap.
        const std::uint64_t end = firstFrame + skip + (voice.position - position);
        post({MixEvent::Kind::Ended, index, voice.generation, voice.token, end});
        voice = Voice{};
    }
}

void Mixer::announceStart(int index, std::uint64_t token, std::uint64_t frame) {
    const auto slot = static_cast<std::size_t>(index);
    started_[slot].write(token, frame);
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
        addFrames(voice, voice.fadeLeft, source, dst.data() + done * channels_, count);
        if (voice.fadeLeft > 0) voice.fadeLeft -= static_cast<int>(count);
        voice.position += count;
        done += count;
    }
    return true;
}

}  // namespace selvio
