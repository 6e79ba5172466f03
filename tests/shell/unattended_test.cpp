// SPDX-License-Identifier: GPL-3.0-or-later
// How a run with nobody at the keyboard (a subcommand, a start without a display) answers each
// kind of box: its default button, or for a deleting command the user's --yes.

#include "shell/consolemessages.h"

#include <gtest/gtest.h>

namespace tess::shell {
namespace {

TEST(Unattended, EveryBoxKindGetsItsDefaultOrTheUsersConsent) {
    const BoxKind kOkCancel = BoxKind(1); // 确定 preselected
    const struct {
        BoxKind kind;
        Answer byDefault, refused, agreed;
    } cases[] = {
        {BoxKind::Ok, Answer::Ok, Answer::Ok, Answer::Ok},
        {BoxKind::PlainOk, Answer::Ok, Answer::Ok, Answer::Ok},
        {BoxKind::OkExclamation, Answer::Ok, Answer::Ok, Answer::Ok},
        {BoxKind::Notice, Answer::Cancel, Answer::Ok, Answer::Ok}, // its answer is never used
        {BoxKind::YesNo, Answer::Yes, Answer::No, Answer::Yes},
        {BoxKind::YesNoDefaultNo, Answer::No, Answer::No, Answer::Yes},
        {BoxKind::ConfirmDelete, Answer::Cancel, Answer::Cancel, Answer::Ok},
        // A deleting command without --yes deletes nothing, even where Enter would go ahead.
        {kOkCancel, Answer::Ok, Answer::Cancel, Answer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(defaultAnswer(c.kind), c.byDefault);
        EXPECT_EQ(unattendedAnswer(c.kind, Questions::Default), c.byDefault);
        EXPECT_EQ(unattendedAnswer(c.kind, Questions::Refused), c.refused);
        EXPECT_EQ(unattendedAnswer(c.kind, Questions::Agreed), c.agreed);
    }
}

} // namespace
} // namespace tess::shell
