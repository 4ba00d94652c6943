/*
 * Serves a FUSE file system from a thread of the test: it reads kernel requests from /dev/fuse and
 * writes one reply to each, from a file list held in memory. The constructor opens /dev/fuse,
 * mounts it on the temporary folder and starts Server::serve on its own thread. serve reads one
 * request at a time and hands it to answer, which decodes the opcode and writes the reply. stall()
 * and resume() flip a flag under the shared mutex: while it is set, serve queues requests in held
 * instead of answering them, and after resume it answers the queue in arrival order before polling
 * again. The WakeUp lets resume and the destructor pull serve out of its endless poll.
 */
#include "support/stalled_share.h"

#include "base/wake_up.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace selvio::test {

namespace {

// File nodes are numbered from 2 up, just after this root id.
constexpr std::uint64_t kRootNode = FUSE_ROOT_ID;
// The kernel refuses a read buffer smaller than this plus the largest write it was offered.
constexpr std::size_t kBufferBytes = 1u << 20;
// Offered to the kernel in the INIT reply; a write of this size plus its headers fits well inside
// kBufferBytes.
constexpr std::uint32_t kMaxWrite = 64u * 1024u;

}  // namespace

// State shared by the test thread and the serving thread. mutex guards stalled, quit and held.
// files is filled before the thread starts and after that is changed only by answer, on the
// serving thread.
struct StalledShare::Server {
    int fuseFd = -1;
    WakeUp wakeUp;  // the serving thread stops waiting for the kernel
    QString mountPoint;
    std::vector<std::pair<QByteArray, QByteArray>> files;  // node = index + 2
    mutable std::mutex mutex;
    // Set by stall and cleared by resume; serve checks it both when it takes a request and before
    // it answers the queue.
    bool stalled = false;
    bool quit = false;
    // Whole requests, header included, kept in the order they were read.
    std::deque<QByteArray> held;
    std::thread thread;

    // The order matters: quit is set under the lock, the thread is woken and joined, and only then
    // is the share unmounted and fuseFd closed. No serve call is using the descriptor when it
    // closes. Requests still in held are never answered here; closing fails them.
    ~Server() {
        if (thread.joinable()) {
            {
                const std::lock_guard lock(mutex);
                quit = true;
            }
            // serve may be blocked in poll with no timeout, so setting quit alone would not reach
            // it.
            wake();
            thread.join();
        }
        // MNT_DETACH unmounts lazily, so this returns even while files on the share are open or
        // requests are still waiting.
        if (!mountPoint.isEmpty()) ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        // Ends the connection: every request still waiting fails at once.
        if (fuseFd >= 0) ::close(fuseFd);
    }

    void wake() const { wakeUp.signal(); }

    // Builds one reply message: a fuse_out_header followed by size bytes of data. The header's len
    // counts both parts, error carries the negated errno (0 on success), and unique is copied so
    // the kernel can match the reply to its request. For example, reply(in, ENOENT) writes a bare
    // 16-byte header whose error is -ENOENT. The result of the write is ignored.
    void reply(const fuse_in_header& in, int error, const void* data = nullptr,
               std::size_t size = 0) const {
        fuse_out_header out{};
        out.len = static_cast<std::uint32_t>(sizeof out + size);
        out.error = -error;
        out.unique = in.unique;
        std::vector<char> message(sizeof out + size);
        std::memcpy(message.data(), &out, sizeof out);
        if (size > 0) std::memcpy(message.data() + sizeof out, data, size);
        [[maybe_unused]] const ssize_t written = ::write(fuseFd, message.data(), message.size());
    }
    // Sends one struct as the whole body of a successful reply.
    template <typename T>
    void reply(const fuse_in_header& in, const T& value) const {
        reply(in, 0, &value, sizeof value);
    }

    // Precondition: known(node). The root is a directory with two links. A file is a regular file
    // whose size comes from its content, with blocks in 512-byte units rounded up: 1000 bytes
    // gives (1000+511)/512 = 2.
    fuse_attr attrOf(std::uint64_t node) const {
        fuse_attr attr{};
        attr.ino = node;
        attr.nlink = 1;
        attr.blksize = 4096;
        if (node == kRootNode) {
            attr.mode = S_IFDIR | 0755;
            attr.nlink = 2;
        } else {
            attr.mode = S_IFREG | 0644;
            attr.size = static_cast<std::uint64_t>(files[node - 2].second.size());
            attr.blocks = (attr.size + 511) / 512;
        }
        return attr;
    }
    // node - 2 is unsigned, so node 0 wraps to a huge value and fails. Only the root and nodes 2
    // through files.size()+1 pass.
    bool known(std::uint64_t node) const { return node == kRootNode || node - 2 < files.size(); }

    // request is the fuse_in_header followed by the opcode's body. Each opcode gets exactly one
    // reply, except forget and interrupt, which get none.
    void answer(const QByteArray& request) {
        fuse_in_header in{};
        std::memcpy(&in, request.constData(), sizeof in);
        const char* body = request.constData() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            // Copies no more than actually arrived, so a shorter body leaves the remaining fields
            // zero.
            std::memcpy(
                &init, body,
                std::min(sizeof init, static_cast<std::size_t>(request.size()) - sizeof in));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            // The protocol version is the lower of the kernel's minor and this header's minor.
            out.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            // Lookups in the one folder run side by side, as on a real share.
            out.flags = init.flags & FUSE_PARALLEL_DIROPS;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = kMaxWrite;
            out.time_gran = 1;
            reply(in, out);
            return;
        }
        // The body is a NUL-terminated name. Only the root has entries, and the node id is the
        // file's index plus 2, so the third name in the map's order is node 4. The entry's
        // validity times stay zero, so the kernel does not keep the answer and asks again on the
        // next stat.
        case FUSE_LOOKUP: {
            const QByteArray name(body);
            const auto found = std::find_if(files.begin(), files.end(), [&name](const auto& file) {
                return file.first == name;
            });
            if (in.nodeid != kRootNode || found == files.end()) return reply(in, ENOENT);
            fuse_entry_out entry{};
            entry.nodeid = static_cast<std::uint64_t>(found - files.begin()) + 2;
            entry.attr = attrOf(entry.nodeid);
            reply(in, entry);
            return;
        }
        case FUSE_GETATTR: {
            if (!known(in.nodeid)) return reply(in, ENOENT);
            fuse_attr_out out{};
            out.attr = attrOf(in.nodeid);
            reply(in, out);
            return;
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            fuse_open_out out{};
            // Every read comes here, none is answered from the page cache.
            if (in.opcode == FUSE_OPEN) out.open_flags = FOPEN_DIRECT_IO;
            reply(in, out);
            return;
        }
        case FUSE_READ: {
            fuse_read_in read{};
            std::memcpy(&read, body, sizeof read);
            // Neither the root nor an unknown node can be read.
            if (in.nodeid == kRootNode || !known(in.nodeid)) return reply(in, EISDIR);
            const QByteArray& content = files[in.nodeid - 2].second;
            const auto size = static_cast<std::uint64_t>(content.size());
            // Clamps the range to the content. Offset 10 with size 100 on a 50-byte file returns
            // bytes 10..50, which is 40 bytes. An offset past the end returns 0 bytes, which the
            // kernel reads as end of file.
            const std::uint64_t from = std::min<std::uint64_t>(read.offset, size);
            const std::uint64_t to = std::min<std::uint64_t>(from + read.size, size);
            reply(in, 0, content.constData() + from, static_cast<std::size_t>(to - from));
            return;
        }
        case FUSE_WRITE: {
            // Into a file the share was made with: a log appending to its day's file.
            fuse_write_in write{};
            // The data follows fuse_write_in in the body.
            std::memcpy(&write, body, sizeof write);
            if (in.nodeid == kRootNode || !known(in.nodeid)) return reply(in, EISDIR);
            QByteArray& content = files[in.nodeid - 2].second;
            // The offset is clamped to the end, so a write past the end appends instead of leaving
            // a hole. replace overwrites up to write.size bytes from at and appends the rest:
            // writing 6 bytes at offset 8 of a 10-byte file replaces 2 bytes and grows the file to
            // 14.
            const auto at = static_cast<qsizetype>(
                std::min<std::uint64_t>(write.offset, static_cast<std::uint64_t>(content.size())));
            content.replace(at, std::min<qsizetype>(write.size, content.size() - at),
                            QByteArray(body + sizeof write, write.size));
            fuse_write_out out{};
            // Always reports the whole write as done.
            out.size = write.size;
            reply(in, out);
            return;
        }
        // An empty reply ends the listing at once, so the folder lists as empty even though
        // lookups find its files.
        case FUSE_READDIR: return reply(in, 0);
        case FUSE_STATFS: return reply(in, fuse_statfs_out{});
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_FLUSH:
        case FUSE_ACCESS:
        // These succeed with an empty body.
        case FUSE_DESTROY: return reply(in, 0);
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        // The kernel expects no reply to a forget. An interrupt is dropped, and the request it
        // names is answered as usual.
        case FUSE_INTERRUPT: return;  // never answered
        default: return reply(in, ENOSYS);
        }
    }

    // Each turn first checks quit and, if not stalled, moves the whole queue out under the lock.
    // It answers that queue outside the lock, so stall, resume and waiting never wait on a write
    // to the kernel. Then it polls the connection and the wake-up descriptor with no timeout.
    void serve() {
        std::vector<char> buffer(kBufferBytes);
        for (;;) {
            std::deque<QByteArray> due;
            {
                const std::lock_guard lock(mutex);
                if (quit) return;
                // swap empties held in one step; while stalled, due stays empty and held keeps
                // growing.
                if (!stalled) due.swap(held);
            }
            for (const QByteArray& request : due) answer(request);
            pollfd fds[2] = {{fuseFd, POLLIN, 0}, {wakeUp.fd(), POLLIN, 0}};
            // EINTR just goes round again; any other poll failure ends serving.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            // Draining lets the next poll block again instead of returning at once.
            if (fds[1].revents & POLLIN) wakeUp.drain();
            // A wake-up alone loops back so that quit and stalled are checked again. An error or
            // hang-up on the connection with no input means it has ended.
            if (!(fds[0].revents & POLLIN)) {
                if (fds[0].revents & (POLLERR | POLLHUP)) return;
                continue;
            }
            // Each read takes exactly one whole request, which the buffer size allows for.
            const ssize_t got = ::read(fuseFd, buffer.data(), buffer.size());
            if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) {
                // These three errors are retried. Any other failure, or a read shorter than a
                // header, ends the loop.
                if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
                return;  // unmounted
            }
            QByteArray request(buffer.data(), static_cast<qsizetype>(got));
            fuse_in_header in{};
            std::memcpy(&in, request.constData(), sizeof in);
            {
                const std::lock_guard lock(mutex);
                // INIT passes even while stalled, so the mount's handshake completes. Forgets and
                // interrupts pass because they get no reply anyway.
                if (stalled && in.opcode != FUSE_INIT && in.opcode != FUSE_FORGET &&
                    in.opcode != FUSE_BATCH_FORGET && in.opcode != FUSE_INTERRUPT) {
                    held.push_back(std::move(request));
                    continue;
                }
            }
            answer(request);
        }
    }
};

// The map's key order becomes the files' index order, and so their node numbers. Each failed step
// returns early with mountPoint empty and no thread started: mounted() then reports false, and the
// destructor only closes whatever descriptor was opened. In the options, fd names this connection
// and allow_other lets processes of other users reach the share.
StalledShare::StalledShare(std::map<QString, QByteArray> files)
    : server_(std::make_unique<Server>()) {
    Server& s = *server_;
    for (auto& [name, content] : files) s.files.emplace_back(QFile::encodeName(name), content);
    s.fuseFd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (!s.wakeUp.valid() || s.fuseFd < 0 || !dir_.isValid()) return;
    const QByteArray options = "fd=" + QByteArray::number(s.fuseFd) +
                               ",rootmode=40000,user_id=" + QByteArray::number(::getuid()) +
                               ",group_id=" + QByteArray::number(::getgid()) + ",allow_other";
    const QByteArray target = QFile::encodeName(dir_.path());
    if (::mount("stalledshare", target.constData(), "fuse.stalledshare", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        return;
    // Set only after the mount succeeded, so the destructor unmounts only what was mounted.
    s.mountPoint = dir_.path();
    // The lambda holds s by reference. Server lives in server_ until ~StalledShare, and its own
    // destructor joins the thread before any member goes.
    s.thread = std::thread([&s] { s.serve(); });
}

// server_ is declared after dir_, so it is destroyed first: the share is unmounted and the thread
// stopped before the temporary folder is removed.
StalledShare::~StalledShare() = default;

bool StalledShare::mounted() const { return !server_->mountPoint.isEmpty(); }

QString StalledShare::path(const QString& name) const { return dir_.path() + u'/' + name; }

// Only sets the flag. A request that serve has already taken is still answered.
void StalledShare::stall() {
    const std::lock_guard lock(server_->mutex);
    server_->stalled = true;
}

// Clears the flag, then wakes serve out of poll so that it answers the queue without waiting for a
// new request.
void StalledShare::resume() {
    {
        const std::lock_guard lock(server_->mutex);
        server_->stalled = false;
    }
    server_->wake();
}

// Falls to zero as soon as serve swaps the queue out, which can be before those requests have been
// answered.
int StalledShare::waiting() const {
    const std::lock_guard lock(server_->mutex);
    return static_cast<int>(server_->held.size());
}

}  // namespace selvio::test
