/*
 * Checks the order of rows in the column widget, its drop positions and highlight line, and the
 * width of a list inside the scroll area. Tests that depend on geometry show the widget and
 * process events first, because the layout places rows only then. Expected positions are mostly
 * taken from the rows' actual geometry, not from fixed numbers.
 */
#include <Widgetry/VListWidget.h>
#include <Widgetry/VScrollArea.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using Widgetry::VListWidget;

namespace {

// The fixed height keeps rows from stretching in a tall list. The caller gets an unowned label,
// which the list then adopts.
QLabel* row(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedHeight(30);
    return label;
}

// A row that is no label, or a missing one, gives an empty string, so a wrong row fails the
// comparison without a crash.
QString textOf(const VListWidget& list, int index)
{
    auto* label = dynamic_cast<QLabel*>(list.widget(index));
    return label ? label->text() : QString();
}

} // namespace

TEST(VListWidget, RowsGoInAtTheirIndexAndOutByIndex)
{
    VListWidget list;
    // The list grows as b, ab, abd, abcd, abcde, so the letters end up in alphabetical order.
    list.appendWidget(row("b"));
    list.addWidget(0, row("a"));
    list.addWidget(7, row("d")); // beyond the end appends
    list.addWidget(2, row("c"));
    list.addWidget(-1, row("e"));
    ASSERT_EQ(list.widgetCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(textOf(list, i), QString(QChar('a' + i)));

    QPointer<QWidget> second = list.widget(1);
    // Taking out "b" moves "c" to index 1; the two calls after it are out of range and change
    // nothing.
    list.deleteWidget(1);
    list.deleteWidget(9);
    list.deleteWidget(-1);
    EXPECT_EQ(list.widgetCount(), 4);
    EXPECT_EQ(textOf(list, 1), "c");
    // Deleted later, so that a row may remove itself from inside its own handler.
    EXPECT_TRUE(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
}

TEST(VListWidget, NullRowTakesAnEmptyPlace)
{
    VListWidget list;
    list.appendWidget(row("a"));
    list.addWidget(0, nullptr);
    ASSERT_EQ(list.widgetCount(), 2);
    ASSERT_TRUE(list.widget(0));
    EXPECT_EQ(textOf(list, 1), "a");
    // The placeholder is a real child of the list, so it is destroyed along with it.
    EXPECT_EQ(list.widget(0)->parentWidget(), &list);
}

TEST(VListWidget, DropIndexIsTheGapNearestThePosition)
{
    VListWidget list;
    for (const char* text : {"a", "b", "c"})
        list.appendWidget(row(text));
    list.resize(150, 300);
    list.show();
    QApplication::processEvents();
    const QRect first = list.widget(0)->geometry();
    const QRect last = list.widget(2)->geometry();
    struct Case
    {
        QPoint position;
        int index;
    };
    // A row's centre divides its two gaps: just below the top of "a" gives 0, just above its
    // bottom gives 1. The stretch below the last row still counts as gap 3, while points outside
    // the 150x300 area give -1.
    const Case cases[] = {
        {{10, first.top() + 2}, 0},
        {{10, first.bottom() - 2}, 1},
        {{10, list.widget(1)->geometry().center().y() + 1}, 2},
        {{10, last.bottom()}, 3},
        {{10, 290}, 3},
        {{10, -5}, -1},
        {{200, 20}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.dropIndexForPosition(c.position), c.index) << c.position.x() << "," << c.position.y();

    VListWidget empty;
    empty.resize(100, 100);
    // With no rows the only gap is 0.
    EXPECT_EQ(empty.dropIndexForPosition({5, 5}), 0);
}

TEST(VListWidget, HighlightMarksTheGapWithALine)
{
    VListWidget list;
    list.appendWidget(row("a"));
    list.appendWidget(row("b"));
    list.resize(150, 200);
    list.show();
    QApplication::processEvents();
    const QImage plain = list.grab().toImage();
    list.highlightDropPosition(1);
    EXPECT_EQ(list.highlightedDropPosition(), 1);
    const QImage marked = list.grab().toImage();
    // Rows of 30 pixels with margin 2 and spacing 4 put the first bottom at 31 and the next top at
    // 36, so y is 33, the centre of the line.
    const int y = (list.widget(0)->geometry().bottom() + list.widget(1)->geometry().top()) / 2;
    EXPECT_NE(plain.pixelColor(75, y), marked.pixelColor(75, y));
    EXPECT_EQ(marked.pixelColor(75, y), list.palette().color(QPalette::Highlight));
    list.unhighLightDropPosition();
    EXPECT_EQ(list.highlightedDropPosition(), -1);
    EXPECT_EQ(list.grab().toImage(), plain);
}

TEST(VScrollArea, WidgetTakesTheAreasWidth)
{
    Widgetry::VScrollArea area;
    // The list is created with new because the scroll area takes ownership of it.
    auto* list = new VListWidget;
    list->appendWidget(row("a"));
    area.setVWidget(list);
    area.resize(150, 100);
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(area.widget(), list);
    EXPECT_EQ(list->width(), area.viewport()->width());
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}
