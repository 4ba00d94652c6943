#pragma once
// The decoded sounds kept in memory, one per path, within a budget of bytes. A cached sound is
// used only while the file on disk still has the stamp it was read with, and only at the format
// the cache is set to (the output device's).
//
// A plain class with no thread of its own: the engine uses it on the GUI thread only. The sounds
// it hands out are immutable and shared, so a sound dropped from the cache lives on while a slot
// or the mixer still holds it.

#include "component/sound.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace selvio {

class SoundCache {
public:
    // Nineteen button sounds held whole (up to the whole-sound limit) fit in this.
    static constexpr std::size_t kDefaultBudgetBytes = 256u * 1024u * 1024u;

    explicit SoundCache(std::size_t budgetBytes = kDefaultBudgetBytes) : budget_(budgetBytes) {}

    // The format sounds are kept for: a sound of another format is neither returned nor kept.
    void setFormat(const DeviceFormat& format) { format_ = format; }
    const DeviceFormat& format() const { return format_; }

    // The paths the buttons name: when the budget runs short, the sounds no button names go first.
    void setNamed(const QStringList& paths) { named_ = paths; }
    const QStringList& named() const { return named_; }

    // The cached sound of path if it was read from the file with this stamp, else null. A hit
    // counts as a use.
    std::shared_ptr<const Sound> lookup(const QString& path, const FileStamp& stamp);
    // The cached sound of path whatever its stamp, else null; not counted as a use.
    std::shared_ptr<const Sound> peek(const QString& path) const;

    // The sound of the file as it is on disk now: the cached one when it is fresh, else decoded
    // and kept. Null when the file cannot be read as a sound. Reads the disk: a stat at least.
    std::shared_ptr<const Sound> load(const QString& path, const DecodeLimits& limits);

    // Keeps the sound in place of any older copy of its path, dropping the least recently used
    // sounds until it fits. A sound of another format is ignored; one larger than the whole
    // budget only removes the older copy.
    void insert(const std::shared_ptr<const Sound>& sound);

    // True when the cache holds the file as it is on disk now. Reads the disk (a stat).
    bool fresh(const QString& path) const;
    bool contains(const QString& path) const { return entries_.count(path) != 0; }

    std::size_t bytes() const { return bytes_; }
    std::size_t count() const { return entries_.size(); }
    std::size_t budget() const { return budget_; }

private:
    struct Entry {
        std::shared_ptr<const Sound> sound;
        std::uint64_t lastUse = 0;
    };

    void evictFor(std::size_t bytes);

    std::size_t budget_;
    DeviceFormat format_;
    QStringList named_;
    std::unordered_map<QString, Entry> entries_;
    std::size_t bytes_ = 0;
    std::uint64_t useClock_ = 0;
};

}  // namespace selvio
