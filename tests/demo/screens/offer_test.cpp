// SPDX-License-Identifier: GPL-3.0-or-later
// The demo data offer, reached as the first start reaches it: through the shell's hook.
#include "shell/fixture.h"

#include "shell/firststart.h"
#include "support/driver.h"

using namespace tess;

namespace {

using FirstStartOffer = tess::testing::ShellFixture;

TEST_F(FirstStartOffer, DemoDataIsOfferedOnlyForAnEmptyDataFolderAndOnlyFilledOnYes) {
    ASSERT_TRUE(shell::dataFolderEmpty(dir_));
    RecordingMessages no;
    no.script({Answer::No});
    shell::runFirstStartOffer(dir_, no);
    ASSERT_EQ(no.entries.size(), 1u);
    EXPECT_EQ(no.entries[0].kind, BoxKind::YesNoDefaultNo);
    EXPECT_TRUE(shell::dataFolderEmpty(dir_));

    RecordingMessages yes;
    yes.script({Answer::Yes});
    shell::runFirstStartOffer(dir_, yes);
    // The clerk is told which months are posted and where posting starts.
    EXPECT_EQ(yes.texts().value(1), QStringLiteral("演示数据已装入。\n已登帐的月份：无（2024年12月的余额为期初余额）\n"
                                                   "未登帐的月份：2025年1月至2025年12月，请从2025年1月起逐月登帐"));
    EXPECT_FALSE(shell::dataFolderEmpty(dir_));
    EXPECT_EQ(operators().rowCount(), 0); // the demo set brings no account

    RecordingMessages later;
    shell::runFirstStartOffer(dir_, later);
    EXPECT_TRUE(later.entries.empty()); // codes exist: nothing is asked, nothing replaced
}

} // namespace
