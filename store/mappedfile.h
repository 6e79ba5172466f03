// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A large table file read in place instead of copied into the program's memory: its pages stay
// the page cache's, shared with the file system, and are dropped and read again under memory
// pressure instead of being held as the program's own.
//
// A mapped page touched after another program has truncated the file stops the program
// (SIGBUS), so a file is mapped only while a read lease is held on it: the kernel then holds
// whoever opens it for writing, or truncates it, until the lease is given up, and tells us. A
// watcher thread, told, copies the pages into the program's own memory at the same address in
// one step, so readers on other threads see the same bytes throughout, and then gives up the
// lease. Files no lease can be had on (someone has it open for writing, a file not ours), or
// whose pages could vanish under us all the same (network shares, removable disks, overlays),
// are not mapped; the caller copies them as before.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tess {

class MappedFile {
public:
    // Maps the whole regular file open read-only on `fd` when it is large enough, on a fixed
    // local disk, and a read lease holds it. On success the MappedFile owns `fd` (closing it
    // gives the lease up); otherwise nullptr and `fd` is the caller's as before.
    static std::unique_ptr<MappedFile> map(int fd);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* data() const { return base_; }
    char* data() { return base_; }
    // The file's size when it was mapped (under the lease, so no one changed it since).
    std::uint64_t size() const { return size_; }
    // Whether the bytes are still the file's pages; false once copied into the program's memory.
    bool shared() const { return shared_.load(std::memory_order_acquire); }
    // Copies the pages into the program's own memory at the same address, so they may be
    // written, and gives the lease up. Safe from any thread, at any time, while others read.
    // Throws std::bad_alloc when the memory cannot be had.
    void makePrivate();
    // Copies `n` bytes from `offset` to `to` and lets the mapping go, piece by piece, so the
    // program never holds both whole. Only while nobody else reads the bytes.
    void moveOut(std::size_t offset, char* to, std::size_t n);

    // Lets the pages read so far leave this program's memory: they stay the page cache's and are
    // read again when next touched. Nothing once the bytes are the program's own.
    void dropResident();

    // Files smaller than this are copied: mapping them saves too little to be worth a lease.
    static std::uint64_t leastSize();
    static void setLeastSize(std::uint64_t bytes); // for tests

private:
    MappedFile() = default;
    friend struct LeaseWatcher;
    enum class State { Leasing, Broken, Mapped, Private };
    bool copyInPlace(); // the registry's lock held
    void forget();      // the registry's lock held: no longer the file's; the lease given up

    int fd_ = -1;
    char* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::size_t mapLen_ = 0;
    State state_ = State::Leasing; // the registry's lock guards it
    bool partlyCopied_ = false;    // the same
    std::atomic<bool> shared_{true};
};

} // namespace tess
