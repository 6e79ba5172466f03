// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sheet/reader.h"

#include "store/files.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

namespace tess::sheet {

namespace {

// A part larger than this is not a code list: refused rather than unpacked.
constexpr zip_uint64_t kMaxPart = 256u * 1024u * 1024u;
constexpr int kMaxColumns = 16384;

QString numeral(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

void dropTrailingEmpty(QStringList& row) {
    while (!row.isEmpty() && row.back().isEmpty()) row.removeLast();
}

QString damaged(const QString& path, const QString& why) {
    return QStringLiteral("%1 不是可以读取的工作表文件（%2）").arg(QFileInfo(path).fileName(), why);
}

// --- .xlsx

class Zip {
public:
    explicit Zip(const QString& path) {
        int code = 0;
        z_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!z_) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            error_ = QString::fromLocal8Bit(zip_error_strerror(&e));
            zip_error_fini(&e);
        }
    }
    ~Zip() {
        if (z_) zip_discard(z_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool ok() const { return z_ != nullptr; }
    const QString& error() const { return error_; }

    bool has(const std::string& name) const { return zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

    // The part's bytes; nullopt when it is missing or cannot be read.
    std::optional<std::string> read(const std::string& name) {
        const zip_int64_t index = zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) {
            error_ = QStringLiteral("缺少 %1").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPart) {
            error_ = QStringLiteral("%1 无法读取").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        zip_file_t* f = zip_fopen_index(z_, zip_uint64_t(index), 0);
        if (!f) {
            error_ = QString::fromLocal8Bit(zip_strerror(z_));
            return std::nullopt;
        }
        std::string out(std::size_t(st.size), '\0');
        zip_uint64_t got = 0;
        while (got < st.size) {
            const zip_int64_t n = zip_fread(f, out.data() + got, st.size - got);
            if (n <= 0) break;
            got += zip_uint64_t(n);
        }
        const bool complete = got == st.size;
        zip_fclose(f);
        if (!complete) {
            error_ = QStringLiteral("%1 已损坏").arg(QString::fromStdString(name));
            return std::nullopt;
        }
        return out;
    }

private:
    zip_t* z_ = nullptr;
    QString error_;
};

// Element names without their namespace prefix: writers differ ("row" or "x:row").
const char* localName(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node& n, const char* local) { return std::strcmp(localName(n), local) == 0; }

pugi::xml_node child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_element && is(c, local)) return c;
    }
    return {};
}

// The text of a string item: every <t> inside it, but not the phonetic runs.
void collectText(const pugi::xml_node& n, std::string& out) {
    for (pugi::xml_node c : n.children()) {
        if (c.type() != pugi::node_element) continue;
        if (is(c, "rPh")) continue;
        if (is(c, "t")) {
            out += c.text().get();
        } else {
            collectText(c, out);
        }
    }
}

bool parse(pugi::xml_document& doc, const std::string& bytes) {
    return doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
}

// The path inside the archive of the workbook's first sheet.
std::string firstSheetPart(Zip& zip) {
    const std::string fallback = "xl/worksheets/sheet1.xml";
    const auto wb = zip.read("xl/workbook.xml");
    const auto rels = zip.read("xl/_rels/workbook.xml.rels");
    if (!wb || !rels) return fallback;
    pugi::xml_document w, r;
    if (!parse(w, *wb) || !parse(r, *rels)) return fallback;
    const pugi::xml_node sheets = child(child(w, "workbook"), "sheets");
    const pugi::xml_node first = child(sheets, "sheet");
    std::string rid;
    for (pugi::xml_attribute a : first.attributes()) {
        const char* n = a.name();
        const char* colon = std::strrchr(n, ':');
        if (colon && std::strcmp(colon + 1, "id") == 0) rid = a.value();
    }
    if (rid.empty()) return fallback;
    for (pugi::xml_node rel : child(r, "Relationships").children()) {
        if (!is(rel, "Relationship") || rid != rel.attribute("Id").value()) continue;
        std::string target = rel.attribute("Target").value();
        if (target.empty()) return fallback;
        if (target[0] == '/') return target.substr(1);
        return "xl/" + target;
    }
    return fallback;
}

// "AB12" → 27 (columns from 0); -1 without letters.
int columnOf(const char* ref) {
    int col = 0;
    bool any = false;
    for (const char* p = ref; *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
        any = true;
        if (col > kMaxColumns) return kMaxColumns;
    }
    return any ? col - 1 : -1;
}

} // namespace

std::optional<Rows> readXlsx(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<Rows> {
        if (error) *error = damaged(path, why);
        return std::nullopt;
    };
    Zip zip(path);
    if (!zip.ok()) return fail(zip.error());
    if (!zip.has("xl/workbook.xml")) return fail(QStringLiteral("其中没有工作簿"));

    std::vector<QString> shared;
    if (zip.has("xl/sharedStrings.xml")) {
        const auto bytes = zip.read("xl/sharedStrings.xml");
        if (!bytes) return fail(zip.error());
        pugi::xml_document doc;
        if (!parse(doc, *bytes)) return fail(QStringLiteral("共享字符串表已损坏"));
        for (pugi::xml_node si : child(doc, "sst").children()) {
            if (si.type() != pugi::node_element || !is(si, "si")) continue;
            std::string s;
            collectText(si, s);
            shared.push_back(QString::fromUtf8(s));
        }
    }

    const std::string part = firstSheetPart(zip);
    const auto bytes = zip.read(part);
    if (!bytes) return fail(zip.error());
    pugi::xml_document doc;
    if (!parse(doc, *bytes)) return fail(QStringLiteral("工作表已损坏"));
    const pugi::xml_node data = child(child(doc, "worksheet"), "sheetData");
    if (!data) return fail(QStringLiteral("工作表已损坏"));

    Rows rows;
    for (pugi::xml_node row : data.children()) {
        if (row.type() != pugi::node_element || !is(row, "row")) continue;
        QStringList cells;
        for (pugi::xml_node c : row.children()) {
            if (c.type() != pugi::node_element || !is(c, "c")) continue;
            int col = columnOf(c.attribute("r").value());
            if (col < 0) col = int(cells.size());
            if (col >= kMaxColumns) continue;
            const std::string type = c.attribute("t").value();
            const char* v = child(c, "v").text().get();
            QString value;
            if (type == "s") {
                char* end = nullptr;
                const long i = std::strtol(v, &end, 10);
                if (end == v || i < 0 || std::size_t(i) >= shared.size())
                    return fail(QStringLiteral("共享字符串编号无效"));
                value = shared[std::size_t(i)];
            } else if (type == "inlineStr") {
                std::string s;
                collectText(child(c, "is"), s);
                value = QString::fromUtf8(s);
            } else if (type == "str" || type == "e") {
                value = QString::fromUtf8(v);
            } else if (type == "b") {
                value = std::strcmp(v, "1") == 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (*v) {
                bool ok = false;
                const double d = QString::fromUtf8(v).toDouble(&ok);
                value = ok ? numeral(d) : QString::fromUtf8(v);
            }
            while (cells.size() < col) cells << QString();
            if (cells.size() == col)
                cells << value;
            else
                cells[col] = value;
        }
        dropTrailingEmpty(cells);
        rows.push_back(std::move(cells));
    }
    return rows;
}

// In this process: only for a file already known to be sound, or inside the child below.
static std::optional<Rows> readXlsHere(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<Rows> {
        if (error) *error = damaged(path, why);
        return std::nullopt;
    };
    const void* h = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    if (rc != FREEXL_OK) {
        if (h) freexl_close(h);
        return fail(QStringLiteral("错误代码 %1").arg(rc));
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{h};
    unsigned int protectedFlag = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &protectedFlag) == FREEXL_OK &&
        protectedFlag == FREEXL_BIFF_OBFUSCATED)
        return fail(QStringLiteral("文件有密码保护"));
    if ((rc = freexl_select_active_worksheet(h, 0)) != FREEXL_OK) return fail(QStringLiteral("其中没有工作表"));
    unsigned int nRows = 0;
    unsigned short nCols = 0;
    if ((rc = freexl_worksheet_dimensions(h, &nRows, &nCols)) != FREEXL_OK)
        return fail(QStringLiteral("错误代码 %1").arg(rc));
    Rows rows;
    rows.reserve(nRows);
    for (unsigned int r = 0; r < nRows; ++r) {
        QStringList cells;
        for (unsigned short c = 0; c < nCols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(h, r, c, &v);
            if (rc != FREEXL_OK) return fail(QStringLiteral("第 %1 行第 %2 列无法读取").arg(r + 1).arg(c + 1));
            switch (v.type) {
            case FREEXL_CELL_INT:
                cells << QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cells << numeral(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cells << QString::fromUtf8(v.value.text_value);
                break;
            default:
                cells << QString();
                break;
            }
        }
        dropTrailingEmpty(cells);
        rows.push_back(std::move(cells));
    }
    return rows;
}

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

std::optional<Rows> readIsolated(const std::function<std::optional<Rows>(QString* error)>& read, const QString& path,
                                 QString* error) {
    int fds[2];
    if (::pipe(fds) != 0) return read(error);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return read(error);
    }
    if (child == 0) {
        ::close(fds[0]);
        QString e;
        const auto rows = read(&e);
        QByteArray out;
        QDataStream ds(&out, QIODevice::WriteOnly);
        ds << bool(rows) << e << quint32(rows ? rows->size() : 0);
        if (rows)
            for (const QStringList& r : *rows) ds << r;
        ::_exit(writeAll(fds[1], out) ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray in;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        in.append(buf, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = damaged(path, QStringLiteral("文件已损坏，读取时出错"));
        return std::nullopt;
    }
    QDataStream ds(in);
    bool ok = false;
    QString e;
    quint32 n = 0;
    ds >> ok >> e >> n;
    if (ds.status() != QDataStream::Ok) {
        if (error) *error = damaged(path, QStringLiteral("文件已损坏，读取时出错"));
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = e;
        return std::nullopt;
    }
    Rows rows;
    rows.reserve(n);
    for (quint32 i = 0; i < n && ds.status() == QDataStream::Ok; ++i) {
        QStringList r;
        ds >> r;
        rows.push_back(std::move(r));
    }
    if (ds.status() != QDataStream::Ok) {
        if (error) *error = damaged(path, QStringLiteral("文件已损坏，读取时出错"));
        return std::nullopt;
    }
    return rows;
}

std::optional<Rows> readXls(const QString& path, QString* error) {
    // The .xls library can run past its buffers on a damaged file: it reads in a child
    // process, so such a file is refused instead of taking the program down.
    return readIsolated([&](QString* e) { return readXlsHere(path, e); }, path, error);
}

std::optional<Rows> readFirstSheet(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1 无法打开：%2").arg(QFileInfo(path).fileName(), systemErrorText(errno));
        return std::nullopt;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK\x03\x04")) return readXlsx(path, error);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return readXls(path, error);
    if (error) *error = damaged(path, QStringLiteral("既不是 .xlsx 也不是 .xls 工作簿"));
    return std::nullopt;
}

} // namespace tess::sheet
