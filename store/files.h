// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File-level services of the data folders: lookup without regard to case, atomic writes,
// byte copies, and copy / delete by name pattern. A pattern is built from parts, so a
// year or month placed in it is always plain text, never a wildcard; every match is a
// plain file directly inside the one folder that was named.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <QStringList>

#include <string_view>
#include <vector>

namespace tess {

// The path of `name` inside `dir`, matching the name without regard to letter case.
// An exact match wins; empty when there is none.
QString findFile(const QString& dir, const QString& name);
// findFile(), or dir/name as given when there is no such file yet.
QString resolveFile(const QString& dir, const QString& name);
bool fileExists(const QString& dir, const QString& name);

// A file's new content written beside it and flushed, put in its place only by commit():
// the writing may start well before the moment the old file is to be replaced. A temporary
// file never committed is removed.
class TempFile {
public:
    TempFile() = default;
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Writes the pieces (in a few MiB per write, so a large file never needs one huge
    // transfer) to a new temporary file beside `path`, with the permissions of the file it
    // will replace, and flushes it to the disk. `digest`, when given, gets fileDigest() of the
    // pieces.
    bool write(const QString& path, const std::vector<std::string_view>& pieces, QString* error,
               QByteArray* digest = nullptr);
    // The bytes of the file `from`, copied to a new temporary file beside `path` as write() does
    // (in the kernel, or through a fixed buffer: memory does not grow with the file).
    bool copy(const QString& from, const QString& path, QString* error, QByteArray* digest = nullptr);
    // Content that comes piece by piece, never whole: begin() makes the temporary file beside
    // `path`, append() adds bytes at its end, writeAt() writes over bytes already there (a count
    // in a header), end() flushes it with the permissions of the file it will replace.
    bool begin(const QString& path, QString* error);
    bool append(std::string_view bytes, QString* error);
    bool writeAt(std::uint64_t at, std::string_view bytes, QString* error);
    bool end(QString* error);
    // Renames the written file over its target, and makes the rename reach the disk.
    bool commit(QString* error);

private:
    int open(const QString& path, QString* error); // the temporary file's descriptor, or -1
    bool finish(int fd, bool ok, QString* error);  // permissions, flushed, closed
    void drop();
    bool failed(QString* error); // a write of begin() … end() failed: the file goes
    QString path_;
    QByteArray target_, dir_, temp_;
    int fd_ = -1; // between begin() and end()
};

// The cause of a failed file operation in Chinese, from errno; the system's own text for
// a cause not listed.
QString systemErrorText(int errnoValue);

// The mkstemp() template of a temporary file beside `target`: ".NAME.EXT.tess-XXXXXX".
QByteArray temporaryTemplate(const QString& target);
// Whether a file name is one of our temporary files, as temporaryTemplate() makes them: a run
// killed while writing leaves such a file behind.
bool isTemporaryName(const QString& fileName);
// Removes our temporary files directly inside `dir` (plain files only); the names removed go to
// `removed`. Only for a run that holds the folder's lock: another run's files may be in use.
void removeTemporaryFiles(const QString& dir, QStringList* removed = nullptr);

// The permissions a file written at `target` gets: those of the file it replaces, else the
// usual ones (umask). The operator table (zcb.dbf: password hashes) is always kept from other
// users: 0600, or 0660 in a folder its group shares (group-writable).
unsigned modeForFile(const QString& target);
// The process's umask.
unsigned processUmask();
// Whether a file name is the operator table's, or one of its temporary files.
bool isPrivateFileName(const QString& fileName);

// A folder of the application folder's own (snapshots/, worklog/): made when missing; false
// with a message when a link or a file stands where it should be, so nothing is written
// through it to somewhere else.
bool ownFolder(const QString& path, QString* error);

// Writes `bytes` to `path` atomically: a temporary file beside it, flushed, renamed over.
bool writeFileAtomic(const QString& path, std::string_view bytes, QString* error);
// Same, with the content given in pieces (header, records, end mark).
bool writeFileAtomic(const QString& path, const std::vector<std::string_view>& pieces, QString* error);
// All of `n` bytes written to `fd` through interruptions, a few MiB per write(); false with
// errno set.
bool writeAll(int fd, const char* p, std::size_t n);
// All of `n` bytes read from `fd` at `at` through interruptions; false at an error (errno set)
// or when the file ends first.
bool readAllAt(int fd, void* buf, std::size_t n, std::uint64_t at);
// The bytes of a plain file (never a FIFO or device); false with a message in Chinese.
bool readWholeFile(const QString& path, QByteArray* bytes, QString* error);
// A checksum of a file's content (hex), to tell one content from another of the same size; empty
// when the file cannot be read.
QByteArray fileDigest(const QString& path);
QByteArray digestOf(const std::vector<std::string_view>& pieces);
// Byte copy; the target is replaced atomically. `digest`, when given, gets fileDigest() of it.
// The bytes go file to file in the kernel (copy_file_range), else through a fixed buffer, so
// memory stays the same whatever the file's size.
bool copyFile(const QString& from, const QString& to, QString* error, QByteArray* digest = nullptr);
// The same copy written over `to` itself (made when missing, never through a link), for a caller
// that stages files under names of its own: not flushed yet, but the disk starts on it at once,
// and flushFile() waits for it, so several copies reach the disk together. A copy that fails
// removes `to`.
bool copyStaged(const QString& from, const QString& to, QString* error, QByteArray* digest = nullptr);
// Waits until the file's content is on the disk; false with a message.
bool flushFile(const QString& path, QString* error);
// The same for several files at once; the message is the first failed file's.
bool flushFiles(const QStringList& paths, QString* error);

// The pieces of those copies.
// A plain file opened for reading (never a FIFO or a device), with its size; -1 with a message.
int openSource(const QString& path, std::uint64_t* size, QString* error);
enum class CopyFault { None, Reading, Writing }; // errno tells why
// All of `in` from its offset appended to `out` (open for reading too); `size` is what `in`
// holds. `digest`, when given, gets fileDigest() of what `out` then holds, read back from it.
CopyFault copyContent(int in, int out, std::uint64_t size, QByteArray* digest);
// Off: every copy goes through the buffer, as across file systems (for tests).
void setKernelCopy(bool on);

class NamePattern {
public:
    // Plain text: matches itself, letter case ignored.
    NamePattern& text(const QString& literal);
    // "?": exactly one character; just before a "." or at the end it may also match nothing.
    NamePattern& one();
    // "*": any run of characters, the empty run included.
    NamePattern& any();
    // A pattern written in code, such as "hzku.*"; never for text a user typed.
    static NamePattern glob(const QString& pattern);

    bool matches(const QString& fileName) const;
    QString toString() const; // for messages

private:
    enum class Kind { Text, One, Any };
    struct Part {
        Kind kind;
        QString text;
    };
    bool matchFrom(std::size_t part, const QString& name, int pos) const;
    std::vector<Part> parts_;
};

// Names of the plain files directly inside `dir` matching the pattern, sorted.
QStringList filesMatching(const QString& dir, const NamePattern& pattern);
// Copies each match of `pattern` in `fromDir` into `toDir` under the same name.
bool copyMatching(const QString& fromDir, const NamePattern& pattern, const QString& toDir, QStringList* copied,
                  QString* error);
// Copies every file `baseName`.<ext> of `fromDir` to `toDir`/`newBaseName`.<ext>, for every
// extension (a table and its companion files) but `except` (e.g. ".dbf" when the table itself
// was written there already).
bool copyCompanions(const QString& fromDir, const QString& baseName, const QString& toDir, const QString& newBaseName,
                    QStringList* copied, QString* error, const QString& except = {});
// Deletes each match of `pattern` in `dir`.
bool deleteMatching(const QString& dir, const NamePattern& pattern, QStringList* deleted, QString* error);

} // namespace tess
