// The outputs' own views: a tile for each output as its first point comes, in a square grid,
// each drawing only its own output's points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>

#include "frontend/OutputViews.h"

using namespace lumivex;

TEST(OutputViews, EachOutputGetsATileOfItsOwnInASquareGrid) {
    OutputViews views;
    EXPECT_EQ(views.tiles(), 0);
    EXPECT_FALSE(views.isVisible());
    views.point("left", 10, 10, Qt::red, true);
    EXPECT_TRUE(views.isVisible());
    views.point("left", 20, 20, Qt::red, true);
    EXPECT_EQ(views.tiles(), 1);
    for (const char* name : {"right", "rear", "ceiling", "floor"})
        views.point(name, 100, 100, Qt::green, true);
    EXPECT_EQ(views.tiles(), 5);
    ASSERT_NE(views.view("left"), nullptr);
    EXPECT_NE(views.view("left"), views.view("right"));
    EXPECT_EQ(views.view("nowhere"), nullptr);
    // Five tiles: three columns, the fifth in the second row's middle.
    auto* grid = qobject_cast<QGridLayout*>(views.layout());
    ASSERT_NE(grid, nullptr);
    auto* fifth = views.findChild<QGroupBox*>("output floor");
    ASSERT_NE(fifth, nullptr);
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(fifth), &row, &column, &rows, &columns);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(fifth->title(), "floor");
}
