#pragma once

// A fresh working folder taken through the first-run window, as a shop's first start of the
// program: the frame built as the program builds it, the owner logged in.

#include "firstrundialog.h"
#include "framewindows.h"
#include "message.h"
#include "program.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// A fresh folder taken through the first-run window: the shop "Main Street Motors", its owner
// "owner" logged in.
struct FirstStart
{
    QTemporaryDir dir;
    CapturingMessageSink sink{true};
    Program program{dir.path(), sink, PasswordHasher::Cost::TestOnlyMinimum};
    Main *frame = nullptr;
    QFont firstRunFont;

    FirstStart()
    {
        frame = program.startUp();
        auto *first = openDialog<FirstRunDialog>();
        if (!first)
            return;
        firstRunFont = first->font();
        const std::pair<const char *, const char *> entries[] = {
            {"companyName", "Main Street Motors"},
            {"loginName", "owner"},
            {"password", "wrench42"},
            {"repeatPassword", "wrench42"}};
        for (auto [name, text] : entries)
            first->findChild<QLineEdit *>(QLatin1StringView(name))
                ->setText(QLatin1StringView(text));
        first->findChild<QPushButton *>(QStringLiteral("ok"))->click();
    }
    ~FirstStart()
    {
        if (frame)
            frame->close();
        program.shutDown();
    }
    bool loggedIn() const { return program.loginHandle != 0; }
};
