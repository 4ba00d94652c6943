/*
 * Keeps decoded sounds by path within a byte budget, reusing one only while its file stamp and
 * format still match. load stats the file and tries lookup, which marks a hit with the next value
 * of a rising use clock; on a miss it decodes and passes the result to insert. insert drops any
 * older copy of the path, then evictFor makes room.
 */
#include "component/sound_cache.h"

namespace selvio {

std::shared_ptr<const Sound> SoundCache::lookup(const QString& path, const FileStamp& stamp) {
    const auto found = entries_.find(path);
    if (found == entries_.end()) return nullptr;
    const Sound& sound = *found->second.sound;
    // A stale or wrong-format entry stays in the map until insert gets a new sound for that path.
    if (sound.stamp != stamp || sound.format != format_) return nullptr;
    found->second.lastUse = ++useClock_;
    return found->second.sound;
}

std::shared_ptr<const Sound> SoundCache::peek(const QString& path) const {
    const auto found = entries_.find(path);
    return found != entries_.end() ? found->second.sound : nullptr;
}

std::shared_ptr<const Sound> SoundCache::load(const QString& path, const DecodeLimits& limits) {
    const auto stamp = stampOf(path);
    if (!stamp) return nullptr;
    if (auto hit = lookup(path, *stamp)) return hit;
    auto decoded = decodeSound(path, format_, limits);
    if (!decoded) return nullptr;
    auto sound = std::make_shared<const Sound>(std::move(*decoded));
    insert(sound);
    return sound;
}

bool SoundCache::fresh(const QString& path) const {
    const auto found = entries_.find(path);
    if (found == entries_.end()) return false;
    const auto stamp = stampOf(path);
    return stamp && found->second.sound->stamp == *stamp && found->second.sound->format == format_;
}

void SoundCache::insert(const std::shared_ptr<const Sound>& sound) {
    if (!sound || sound->format != format_) return;
    if (const auto old = entries_.find(sound->path); old != entries_.end()) {
        bytes_ -= old->second.sound->bytes();
        entries_.erase(old);
    }
    // The older copy is already gone, so an oversized sound leaves its path uncached.
    if (sound->bytes() > budget_) return;
    evictFor(sound->bytes());
    entries_.emplace(sound->path, Entry{sound, ++useClock_});
    bytes_ += sound->bytes();
}

// Drops the least recently used sounds until bytes more fit, those no button names first.
void SoundCache::evictFor(std::size_t bytes) {
    while (!entries_.empty() && bytes_ + bytes > budget_) {
        auto victim = entries_.end();
        // Unnamed paths are searched first; named ones only when no unnamed entry is left.
        for (const bool named : {false, true}) {
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (named_.contains(it->first) != named) continue;
                if (victim == entries_.end() || it->second.lastUse < victim->second.lastUse)
                    victim = it;
            }
            if (victim != entries_.end()) break;
        }
        // victim is never end() here: the map is not empty, and the two passes together cover
        // every entry.
        bytes_ -= victim->second.sound->bytes();
        entries_.erase(victim);
    }
}

}  // namespace selvio
