// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages are data: logic reports the system's own texts and their box kind through this
// interface; the GUI shows them as message boxes, the command line prints them, tests record them.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace tess {

// A text as a message quotes it: control characters shown by their names ("<NUL>", "<ESC>"), and
// a long text cut to its first `max` characters and "…", so the message stays readable whatever
// was typed or pasted.
inline QString quoted(QStringView text, qsizetype max = 40) {
    static const char* const kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                         "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                         "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    QString out;
    out.reserve(std::min(text.size(), max) + 1);
    for (QChar c : text.first(std::min(text.size(), max))) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            out += QLatin1Char('<') + QLatin1String(kNames[u]) + QLatin1Char('>');
        else if (u == 0x7F)
            out += QLatin1String("<DEL>");
        else
            out += c;
    }
    if (text.size() > max) out += QChar(char16_t(0x2026));
    return out;
}

// Box kinds as sums of the platform codes (buttons + icon + default button).
enum class BoxKind : int {
    Ok = 0,
    Notice = 6,    // 取消 / 重试 / 继续, no icon; the answer is not used
    PlainOk = 256, // a plain OK box
    ConfirmDelete = 1 + 64 + 256,
    YesNoDefaultNo = 4 + 32 + 256,
    YesNo = 4 + 32, // 是 preselected: where Enter must not throw work away
    OkExclamation = 0 + 48,
};

enum class Answer { Ok, Cancel, Yes, No, Retry, Continue };

class Messages {
public:
    virtual ~Messages() = default;
    // Shows a message and returns the button chosen.
    virtual Answer show(const QString& text, BoxKind kind, const QString& title = QStringLiteral("提示信息")) = 0;
    // A passing status line (progress, "正在…"); not a box.
    virtual void status(const QString& text) { (void)text; }
    // Shows the message that stops the work; false, for the caller to return.
    bool stopWith(const QString& text) {
        show(text, BoxKind::Notice);
        return false;
    }
};

// Records every message; answers from a script (then `fallback`). For tests and batch runs.
class RecordingMessages : public Messages {
public:
    struct Entry {
        QString text;
        BoxKind kind;
        QString title;
    };
    explicit RecordingMessages(Answer fallback = Answer::Ok) : fallback_(fallback) {}
    void script(std::vector<Answer> answers) {
        answers_ = std::move(answers);
        next_ = 0;
    }
    Answer show(const QString& text, BoxKind kind, const QString& title = QStringLiteral("提示信息")) override {
        entries.push_back({text, kind, title});
        if (next_ < answers_.size()) return answers_[next_++];
        return fallback_;
    }
    void status(const QString& text) override { statuses << text; }
    QStringList texts() const {
        QStringList out;
        for (const auto& e : entries) out << e.text;
        return out;
    }
    std::vector<Entry> entries;
    QStringList statuses;

private:
    Answer fallback_;
    std::vector<Answer> answers_;
    std::size_t next_ = 0;
};

} // namespace tess
