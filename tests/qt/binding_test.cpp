// Widgets bound to the control model, both ways.
#include "frontend/Binding.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "platform/controls/LineList.h"

using namespace lumivex;

TEST(Binding, AListEditedByHandReachesTheModelLineForLine) {
    LineList list("Memo4");
    list.assign({"1000", "a.mot", "", ""});
    QPlainTextEdit edit;
    bindControl(list, &edit);
    EXPECT_EQ(edit.toPlainText(), QString("1000\na.mot\n\n"));
    edit.setPlainText("1000\na.mot\n2500\nb.mot");  // as the operator types
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"1000", "a.mot", "2500", "b.mot"}));
    list.set(0, "1200");  // the program's own change shows in the widget
    EXPECT_EQ(edit.toPlainText(), QString("1200\na.mot\n2500\nb.mot"));
    EXPECT_FALSE(edit.isReadOnly());
}
