// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/mappedfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <utility>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tess {

namespace {

std::atomic<std::uint64_t> gLeast{std::uint64_t(4) << 20};
constexpr std::size_t kMostMapped = 256;
std::atomic<int> gWakeFd{-1};

// The lease-break notice: passed on to the watcher through a pipe (all a handler may do).
void onLeaseBreak(int, siginfo_t* info, void*) {
    const int saved = errno;
    const int fd = info->si_fd;
    const int wake = gWakeFd.load(std::memory_order_relaxed);
    if (wake >= 0) {
        const ssize_t n = ::write(wake, &fd, sizeof fd);
        (void)n; // a full pipe: the watcher's sweep finds the break
    }
    errno = saved;
}

std::string readSmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether the block device behind a sysfs entry is a fixed disk: a pulled stick or a dropped
// network disk would fail the reading of a page, which stops the program like a truncation.
bool fixedDevice(const std::string& sysPath, int depth) {
    if (depth > 4) return false;
    char real[PATH_MAX];
    if (!::realpath(sysPath.c_str(), real)) return false;
    const std::string p(real);
    for (const char* away : {"/usb", "/mmc", "/firewire", "/ieee1394", "/memstick", "/thunderbolt", "/session"}) {
        if (p.find(away) != std::string::npos) return false;
    }
    const std::string disk = exists(p + "/partition") ? p.substr(0, p.rfind('/')) : p;
    if (readSmall(disk + "/removable").starts_with('1')) return false;
    if (p.find("/devices/virtual/") == std::string::npos) return true;
    // Virtual devices: memory disks are safe, mapped and RAID devices as safe as what they are
    // built on, anything else (loop files, network block devices) not.
    const std::string name = disk.substr(disk.rfind('/') + 1);
    if (name.starts_with("zram") || name.starts_with("ram")) return true;
    if (!name.starts_with("dm-") && !name.starts_with("md")) return false;
    DIR* d = ::opendir((disk + "/slaves").c_str());
    if (!d) return false;
    bool any = false, fixed = true;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        any = true;
        if (!fixedDevice(std::string("/sys/class/block/") + e->d_name, depth + 1)) fixed = false;
    }
    ::closedir(d);
    return any && fixed;
}

// Local file systems whose files stay put while we hold a lease; network shares, FUSE and
// overlays are left out: writers the lease does not see could change their files.
bool safeToMap(int fd, const struct stat& st) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (std::uint32_t(fs.f_type)) {
    case 0x01021994u: // tmpfs: in memory
        return true;
    case 0xEF53u:     // ext2, ext3, ext4
    case 0x58465342u: // xfs
    case 0xF2F52010u: // f2fs
    case 0x3153464Au: // jfs
        break;
    default:
        return false;
    }
    return fixedDevice("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)),
                       0);
}

} // namespace

// The thread that hands mappings over when their leases are broken, and the registry of
// mappings by descriptor (the notice names the descriptor).
struct LeaseWatcher {
    std::mutex lock;
    std::unordered_map<int, MappedFile*> byFd;
    int wakeRead = -1;
    pid_t tid = 0;
    int signal = 0;

    // nullptr when leases cannot be watched in this process.
    static LeaseWatcher* get() {
        static LeaseWatcher* const w = start();
        return w;
    }

    static LeaseWatcher* start() {
        auto* w = new LeaseWatcher; // lives as long as the process
        w->signal = SIGRTMIN + 6;
        if (w->signal > SIGRTMAX) return nullptr;
        // The signal is someone else's: leave it to them.
        struct sigaction old {};
        if (::sigaction(w->signal, nullptr, &old) != 0) return nullptr;
        if ((old.sa_flags & SA_SIGINFO) ? old.sa_sigaction != nullptr : old.sa_handler != SIG_DFL) return nullptr;
        int p[2];
        if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
        w->wakeRead = p[0];
        gWakeFd.store(p[1]);
        struct sigaction sa {};
        sa.sa_sigaction = onLeaseBreak;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        if (::sigaction(w->signal, &sa, nullptr) != 0) return nullptr;
        std::promise<pid_t> started;
        std::future<pid_t> tid = started.get_future();
        try {
            std::thread([w, &started] {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, w->signal);
                pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                started.set_value(::gettid());
                w->run();
            }).detach();
        } catch (...) {
            return nullptr;
        }
        w->tid = tid.get();
        return w;
    }

    [[noreturn]] void run() {
        for (;;) {
            int timeout;
            {
                std::lock_guard g(lock);
                timeout = byFd.empty() ? -1 : 1000;
            }
            pollfd p{wakeRead, POLLIN, 0};
            const int r = ::poll(&p, 1, timeout);
            std::vector<int> told;
            int buf[64];
            for (;;) {
                const ssize_t n = ::read(wakeRead, buf, sizeof buf);
                if (n <= 0) break;
                told.insert(told.end(), buf, buf + std::size_t(n) / sizeof(int));
            }
            std::lock_guard g(lock);
            for (const int fd : told) {
                if (auto it = byFd.find(fd); it != byFd.end()) handOver(it->second);
            }
            // A notice lost on the way is found by asking each lease how it stands.
            if (r == 0) {
                std::vector<MappedFile*> all;
                for (auto& [fd, m] : byFd) all.push_back(m);
                for (MappedFile* m : all) {
                    if (::fcntl(m->fd_, F_GETLEASE) != F_RDLCK) handOver(m);
                }
            }
        }
    }

    // The lock held.
    void handOver(MappedFile* m) {
        switch (m->state_) {
        case MappedFile::State::Leasing:
            // Not mapped yet: the opener finds the lease gone and copies the file instead.
            m->state_ = MappedFile::State::Broken;
            ::fcntl(m->fd_, F_SETLEASE, F_UNLCK);
            break;
        case MappedFile::State::Mapped:
            m->copyInPlace(); // out of memory: the next sweep tries again
            break;
        case MappedFile::State::Broken:
        case MappedFile::State::Private:
            break;
        }
    }
};

std::uint64_t MappedFile::leastSize() { return gLeast.load(); }
void MappedFile::setLeastSize(std::uint64_t bytes) { gLeast.store(bytes); }

std::unique_ptr<MappedFile> MappedFile::map(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) < leastSize() || st.st_size == 0)
        return nullptr;
    if (!safeToMap(fd, st)) return nullptr;
    LeaseWatcher* w = LeaseWatcher::get();
    if (!w) return nullptr;

    std::unique_ptr<MappedFile> m(new MappedFile);
    m->fd_ = fd;
    {
        std::lock_guard g(w->lock);
        // Each mapping holds its descriptor open: past a few hundred, copy and keep them for other work.
        if (w->byFd.size() >= kMostMapped || !w->byFd.emplace(fd, m.get()).second) {
            m->fd_ = -1;
            return nullptr;
        }
    }
    // Gives up: the descriptor stays the caller's.
    auto giveUp = [&] {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        if (m->base_) ::munmap(m->base_, m->mapLen_);
        m->base_ = nullptr;
        std::lock_guard g(w->lock);
        w->byFd.erase(fd);
        m->fd_ = -1;
        return nullptr;
    };
    if (::fcntl(fd, F_SETSIG, w->signal) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return giveUp();
    // The notice goes to the watcher alone, so no other thread's system call is interrupted.
    const f_owner_ex owner{F_OWNER_TID, w->tid};
    if (::fcntl(fd, F_SETOWN_EX, &owner) != 0) return giveUp();
    // Under the lease nobody changes the file: its size now is its size while mapped.
    if (::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) < leastSize() || st.st_size == 0) return giveUp();
    m->size_ = std::uint64_t(st.st_size);
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    m->mapLen_ = (std::size_t(m->size_) + page - 1) / page * page;
    void* p = ::mmap(nullptr, m->mapLen_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return giveUp();
    m->base_ = static_cast<char*>(p);
    {
        std::lock_guard g(w->lock);
        if (m->state_ == State::Leasing) {
            m->state_ = State::Mapped;
            return m;
        }
    }
    // Broken while being mapped: nothing has read the pages; copy the file instead.
    return giveUp();
}

namespace {
// Pages are copied and handed over a piece at a time, so the file's pages leave as the copy's
// come: the two are never held whole side by side.
constexpr std::size_t kPiece = std::size_t(2) << 20;
} // namespace

void MappedFile::forget() {
    shared_.store(false, std::memory_order_release);
    state_ = State::Private;
    LeaseWatcher::get()->byFd.erase(fd_);
    // Given up on the open file itself: a forked child holding the descriptor would otherwise
    // keep the lease, and the writer waiting, after we close ours.
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    ::close(fd_);
    fd_ = -1;
}

bool MappedFile::copyInPlace() {
    for (std::size_t at = 0; at < mapLen_; at += kPiece) {
        const std::size_t n = std::min(kPiece, mapLen_ - at);
        void* copy = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (copy == MAP_FAILED) return false; // the pieces done hold the same bytes: a retry is sound
        if (at < size_) std::memcpy(copy, base_ + at, std::min<std::size_t>(n, std::size_t(size_) - at));
        // The copy takes the piece's place in one step: a reader never sees a gap.
        if (::mremap(copy, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, base_ + at) == MAP_FAILED) {
            ::munmap(copy, n);
            return false;
        }
        partlyCopied_ = true;
    }
    forget();
    return true;
}

void MappedFile::moveOut(std::size_t offset, char* to, std::size_t n) {
    std::lock_guard g(LeaseWatcher::get()->lock);
    const std::size_t end = offset + n;
    for (std::size_t at = 0; at < mapLen_; at += kPiece) {
        const std::size_t pieceEnd = std::min(at + kPiece, mapLen_);
        const std::size_t from = std::max(at, offset), upTo = std::min(pieceEnd, end);
        if (from < upTo) std::memcpy(to + (from - offset), base_ + from, upTo - from);
        ::munmap(base_ + at, pieceEnd - at);
    }
    base_ = nullptr;
    if (state_ == State::Mapped) forget();
    shared_.store(false, std::memory_order_release);
}

void MappedFile::dropResident() {
    if (!shared()) return;
    std::lock_guard g(LeaseWatcher::get()->lock);
    // Only the file's own pages: dropping a copied piece would lose its bytes.
    if (state_ != State::Mapped || partlyCopied_ || !base_) return;
    ::madvise(base_, mapLen_, MADV_DONTNEED);
}

void MappedFile::makePrivate() {
    if (!shared()) return;
    LeaseWatcher* w = LeaseWatcher::get();
    std::lock_guard g(w->lock);
    if (state_ == State::Mapped && !copyInPlace()) throw std::bad_alloc();
}

MappedFile::~MappedFile() {
    int fd = -1;
    {
        // The watcher may be handing this mapping over: wait for it.
        std::lock_guard g(LeaseWatcher::get()->lock);
        std::swap(fd, fd_);
        if (fd >= 0) {
            auto& byFd = LeaseWatcher::get()->byFd;
            if (auto it = byFd.find(fd); it != byFd.end() && it->second == this) byFd.erase(it);
        }
    }
    if (base_) ::munmap(base_, mapLen_);
    if (fd >= 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::close(fd);
    }
}

} // namespace tess
