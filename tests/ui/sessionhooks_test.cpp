// SPDX-License-Identifier: GPL-3.0-or-later
// The one way screens reach the saved period: through the session's hooks, a failed save said
// alike on every screen, and nothing at all without a session.

#include "ui/messageboxes.h"
#include "ui/sessionhooks.h"

#include <gtest/gtest.h>

namespace tess::ui {
namespace {

class SavedPeriod : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = sessionHooks();
        setMessages(&said);
    }
    void TearDown() override {
        setMessages(nullptr);
        setSessionHooks(before_);
    }
    RecordingMessages said;

private:
    SessionHooks before_;
};

TEST_F(SavedPeriod, AFailedSaveIsSaidWithTheSessionsReasonOrTheCommonOne) {
    QString stored;
    const struct {
        QString reason; // what the session gives for the failure
        bool saves;
        QStringList said;
    } cases[] = {
        {{}, true, {}},
        {{}, false, {QStringLiteral("保存工作年月失败！")}},
        {QStringLiteral("磁盘已满"), false, {QStringLiteral("磁盘已满")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        said.entries.clear();
        SessionHooks h;
        const auto remember = [&](const QString& text, QString* error) {
            stored = text;
            if (!c.saves) *error = c.reason;
            return c.saves;
        };
        h.rememberYear = remember;
        h.rememberMonth = remember;
        h.savedPeriod = [] { return std::pair{QStringLiteral("2025"), QStringLiteral("03")}; };
        setSessionHooks(h);
        rememberYear(QStringLiteral("2026"));
        EXPECT_EQ(stored, "2026");
        rememberMonth(QStringLiteral("04"));
        EXPECT_EQ(stored, "04");
        QStringList expected = c.said + c.said; // once for the year, once for the month
        EXPECT_EQ(said.texts(), expected);
        for (const auto& e : said.entries) EXPECT_EQ(e.kind, BoxKind::Notice);
        EXPECT_EQ(savedPeriod(), std::pair(QStringLiteral("2025"), QStringLiteral("03")));
    }
}

TEST_F(SavedPeriod, WithoutASessionNothingIsRememberedOrSaid) {
    setSessionHooks({});
    rememberYear(QStringLiteral("2026"));
    rememberMonth(QStringLiteral("04"));
    EXPECT_TRUE(said.entries.empty());
    EXPECT_EQ(savedPeriod(), std::pair(QString(), QString()));
}

} // namespace
} // namespace tess::ui
