#pragma once
// The loudness figures of the sounds measured before, kept between starts in a small file of the
// user's cache folder: a start knows them at once and measures only the files that are new or
// have changed since.
//
// The file is only a cache: whatever it holds can be measured again. So a file that is damaged,
// cut short, written by something else or edited by hand is never half-believed: its header,
// every field of every record and a checksum over the whole must hold, or none of it is used and
// it is written anew from what this run measures.
//
// Threads: a MeasureCache is used from any thread. It reads its file on a thread of its own once
// made, and writes it on a thread of its own after new figures, so that neither the GUI thread
// nor a worker that reads a sound for a press ever waits on its disk.
//
// The file is never read or written through a link, nor when it is not a regular file (a FIFO,
// a device): it is then left as it is, and said so on standard error. Two copies of the program
// (each with a settings file of its own) may share it: each write is made under a lock on a file
// beside it ("loudness-figures.lock"), from what the file holds then merged with what is new.

#include "component/loudness.h"
#include "component/output/audio_source.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace selvio {

// One version of one file, played at one format: what one measurement is of. The change time is
// part of it because the modification time can be set back by any tool (a copy that keeps times,
// a sync), the change time cannot: a file rewritten with its old size and time still differs.
// The inode is not: some network file systems number their files anew at each mount.
struct MeasureKey {
    QString path;  // absolute
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    DeviceFormat format;
    bool operator==(const MeasureKey&) const = default;
};

struct MeasureRecord {
    MeasureKey key;
    Loudness figures;
    bool operator==(const MeasureRecord&) const = default;
};

// The file's text, one record a line (tab-separated: size, modification and change time in ns,
// rate, channels, integrated loudness, loudness range, true peak, samples that were no number,
// then the path, percent-encoded UTF-8), between a header line and an end line that gives the
// count of records and the SHA-256 of everything before it:
//
//   selvioplayer loudness figures 1
//   1234\t1700000000123456789\t1700000000123456789\t48000\t2\t-14.2\t5.1\t-0.9\t0\t/sounds/a.wav
//   end\t1\t<64 hex digits>
namespace measure_file {

inline constexpr char kHeader[] = "selvioplayer loudness figures 1";
// Bounds a file of this program never exceeds: a larger one is not read at all.
inline constexpr std::size_t kMaxRecords = 1000;
inline constexpr qsizetype kMaxLineBytes = 16 * 1024;
inline constexpr qsizetype kMaxFileBytes = 2 * 1024 * 1024;

// True when the record can be written and read back: an absolute path of a line within the
// bound, a size of zero or more, a rate and channel count a device can have, figures that are
// finite and of a sound's range (an integrated loudness and a true peak may be -inf: silence),
// a loudness range of zero or more, and figures that can be of one sound (a gated loudness at
// or above the gate, with a finite true peak that it lies no further above than a sound can).
bool writable(const MeasureRecord& record);

// The text of the records in their order, each writable one; the oldest are left out first
// where all of them would exceed the bounds.
QByteArray toText(const std::vector<MeasureRecord>& records);

// The records of a text that holds, in their order; nothing when any part of it does not (a
// record that is not writable, two of the same path and format, a count or checksum that does
// not match, anything after the end line).
std::optional<std::vector<MeasureRecord>> parse(QByteArrayView text);

// Where the program keeps the file: "selvioplayer/loudness-figures" in the user's cache folder
// ($XDG_CACHE_HOME, ~/.cache when unset). Touches no disk.
QString defaultPath();

}  // namespace measure_file

class MeasureCache {
public:
    // Starts reading file on a thread of its own; an absent file is an empty cache.
    explicit MeasureCache(QString file);
    // Waits for no thread: a write under way ends on its own.
    ~MeasureCache();
    MeasureCache(const MeasureCache&) = delete;
    MeasureCache& operator=(const MeasureCache&) = delete;

    const QString& file() const { return file_; }

    // Any thread: the figures kept for key. While the file is still being read, waits for it up to
    // wait; once a wait has run out (the cache folder on a stalled share) no call waits again.
    std::optional<Loudness> find(const MeasureKey& key,
                                 std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Any thread: keeps the figures in place of any earlier ones of the same path and format, and
    // has the file written soon. A record that cannot be written is not kept.
    void add(const MeasureRecord& record);

    // Any thread: forgets the figures kept for key, found false (the sound played louder than
    // they say it can): they are taken neither from memory nor from the file again, and the file
    // is written soon without them.
    void drop(const MeasureKey& key);

    // True once the file was read (or found unusable) and nothing is left to write: for tests.
    bool settled() const;

private:
    struct Shared;
    QString file_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace selvio
