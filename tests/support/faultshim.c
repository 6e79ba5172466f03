/* A fault at the k-th file-changing call, for the fault sweep (scripts/fault-sweep).
 *
 *   LD_PRELOAD=libtessfaults.so TESS_FAULT_AT=k TESS_FAULT_MODE=kill|enospc|eio program ...
 *
 * Counted calls: write, pwrite, writev, copy_file_range, fsync, fdatasync, ftruncate, fallocate on
 * plain files; rename, renameat, renameat2, unlink, unlinkat, rmdir, mkdir, link. With TESS_FAULT_UNDER
 * (folders separated by ':') only calls on files below one of them count.
 *   kill    the process is killed (SIGKILL) instead of making the k-th call
 *   enospc  the k-th call and every later write, flush or growth fail with ENOSPC (a full disk)
 *   eio     the k-th call alone fails with EIO
 * Without TESS_FAULT_AT (or 0) nothing fails. TESS_FAULT_COUNT names a file that gets the
 * number of counted calls when the process ends normally (the dry run).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long g_at = -1; /* -1: not read yet */
static int g_mode;     /* 0 kill, 1 enospc, 2 eio */
static long g_count;
static int g_full; /* the disk has filled */
static char g_under[4096];

static void setup(void) {
    if (g_at >= 0) return;
    const char* at = getenv("TESS_FAULT_AT");
    const char* mode = getenv("TESS_FAULT_MODE");
    const char* under = getenv("TESS_FAULT_UNDER");
    g_mode = mode && strcmp(mode, "enospc") == 0 ? 1 : mode && strcmp(mode, "eio") == 0 ? 2 : 0;
    if (under) snprintf(g_under, sizeof g_under, "%s", under);
    __atomic_store_n(&g_at, at ? atol(at) : 0, __ATOMIC_SEQ_CST);
}

static int below(const char* path) {
    if (!g_under[0]) return 1;
    char abs[PATH_MAX];
    if (path[0] == '/') {
        snprintf(abs, sizeof abs, "%s", path);
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return 1;
        snprintf(abs, sizeof abs, "%s/%s", cwd, path);
    }
    const char* p = g_under;
    while (*p) {
        const char* end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n > 0 && strncmp(abs, p, n) == 0 && (abs[n] == '/' || abs[n] == 0)) return 1;
        p += n;
        if (*p == ':') ++p;
    }
    return 0;
}

static int fdCounts(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return 0;
    if (!g_under[0]) return 1;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 1;
    path[n] = 0;
    return below(path);
}

/* 0: go ahead; -1 with errno: fail the call. `grows`: a call a full disk refuses. */
static int fault(int counts, int grows) {
    setup();
    if (!counts) return 0;
    const long k = __atomic_add_fetch(&g_count, 1, __ATOMIC_SEQ_CST);
    if (g_at <= 0) return 0;
    if (g_mode == 1 && (k == g_at || (k > g_at && grows))) {
        g_full = 1;
        errno = ENOSPC;
        return -1;
    }
    if (k != g_at) return 0;
    if (g_mode == 2) {
        errno = EIO;
        return -1;
    }
    kill(getpid(), SIGKILL);
    for (;;) pause();
}

/* The next definition of `name` (libc's). */
#define REAL(name)                     \
    static __typeof__(&name) real = 0; \
    if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n) {
    REAL(write);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    REAL(pwrite);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    REAL(pwrite64);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, buf, n, at);
}
ssize_t writev(int fd, const struct iovec* v, int n) {
    REAL(writev);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, v, n);
}
ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t n, unsigned flags) {
    REAL(copy_file_range);
    if (fault(fdCounts(out), 1)) return -1;
    return real(in, inAt, out, outAt, n, flags);
}
int fsync(int fd) {
    REAL(fsync);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd);
}
int fdatasync(int fd) {
    REAL(fdatasync);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd);
}
int ftruncate(int fd, off_t n) {
    REAL(ftruncate);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, n);
}
int ftruncate64(int fd, off_t n) {
    REAL(ftruncate64);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, n);
}
int fallocate(int fd, int mode, off_t at, off_t n) {
    REAL(fallocate);
    if (fault(fdCounts(fd), 1)) return -1;
    return real(fd, mode, at, n);
}
int rename(const char* from, const char* to) {
    REAL(rename);
    if (fault(below(from) || below(to), 0)) return -1;
    return real(from, to);
}
int renameat(int fd1, const char* from, int fd2, const char* to) {
    REAL(renameat);
    if (fault(1, 0)) return -1;
    return real(fd1, from, fd2, to);
}
int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned flags) {
    REAL(renameat2);
    if (fault(1, 0)) return -1;
    return real(fd1, from, fd2, to, flags);
}
int unlink(const char* path) {
    REAL(unlink);
    if (fault(below(path), 0)) return -1;
    return real(path);
}
int unlinkat(int fd, const char* path, int flags) {
    REAL(unlinkat);
    if (fault(fd == AT_FDCWD ? below(path) : 1, 0)) return -1;
    return real(fd, path, flags);
}
int rmdir(const char* path) {
    REAL(rmdir);
    if (fault(below(path), 0)) return -1;
    return real(path);
}
int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    if (fault(below(path), 1)) return -1;
    return real(path, mode);
}
int link(const char* from, const char* to) {
    REAL(link);
    if (fault(below(to), 1)) return -1;
    return real(from, to);
}

__attribute__((destructor)) static void report(void) {
    const char* out = getenv("TESS_FAULT_COUNT");
    if (!out || g_full) return;
    FILE* f = fopen(out, "w");
    if (!f) return;
    fprintf(f, "%ld\n", __atomic_load_n(&g_count, __ATOMIC_SEQ_CST));
    fclose(f);
}
