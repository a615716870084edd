// The ui layer on the offscreen platform: the Qt dispatcher, the grid, the
// canvas, the memo's wrap and selection, a tab control's removed page.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QWidget>

#include "ui/Application.h"
#include "ui/Canvas.h"
#include "ui/Grid.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace {

TEST(QtDispatcher, PostAndSendFromWorkers) {
    ui::InitApplication();
    ui::QtDispatcher d;
    EXPECT_TRUE(d.IsMainThread());
    std::vector<int> order;
    d.Post([&] { order.push_back(1); });
    d.Post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());  // posted calls wait for the loop
    ui::ProcessEvents();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // A worker's Send runs on the main thread while the Qt loop runs.
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        d.Send([&] { ranOn = std::this_thread::get_id(); });
        try {
            d.Send([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "boom");
        }
        done = true;
    });
    EXPECT_TRUE(ui::RunUntil([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // The main thread waiting for a worker that Sends does not deadlock.
    platform::Event finished(true, false);
    std::thread w2([&] {
        d.Send([] {});
        finished.Set();
    });
    EXPECT_TRUE(d.WaitServing(finished, 5000));
    w2.join();
}

class CountingGrid : public ui::Grid {
public:
    std::vector<int> asked;
    int topChanges = 0;
    bool refuse = false;

protected:
    bool SelectCell(int, int row) override {
        asked.push_back(row);
        return !refuse;
    }
    void TopLeftChanged() override { ++topChanges; }
    void DrawCell(ui::Canvas& c, int, int row, const ui::Rect& r, ui::GridDrawState st) override {
        c.brush = {st.selected ? 0xFF0000u : 0x00FF00u, ui::BrushStyle::Solid};
        c.FillRect(r);
    }
};

TEST(Grid, RowsTopRowAndCurrentRow) {
    ui::InitApplication();
    CountingGrid g;
    g.SetBounds(0, 0, 200, 106);
    g.SetDefaultRowHeight(10);
    g.SetColWidth(0, 150);
    g.SetRowCount(50);
    g.Show();
    ui::ProcessEvents();
    int vis = g.VisibleRowCount();
    EXPECT_GT(vis, 5);
    g.SetTopRow(1000);  // the last page stays full
    EXPECT_EQ(g.TopRow(), 50 - vis);
    g.SetTopRow(0);
    ui::input::PressKey(g, ui::keys::Next);
    EXPECT_EQ(g.Row(), vis);
    EXPECT_EQ(g.TopRow(), 1);  // scrolled into view
    ui::input::PressKey(g, ui::keys::End);
    EXPECT_EQ(g.Row(), 49);
    ui::input::PressKey(g, ui::keys::Home);
    EXPECT_EQ(g.Row(), 0);
    EXPECT_EQ(g.TopRow(), 0);
    g.asked.clear();
    ui::input::Click(g, 5, 25);  // row 2
    ui::input::Click(g, 190, 25);  // right of the column: still row 2, asked again
    EXPECT_EQ(g.asked, (std::vector<int>{2, 2}));
    g.refuse = true;
    ui::input::PressKey(g, ui::keys::Down);
    EXPECT_EQ(g.Row(), 2);
    ui::Rect r = g.CellRect(0, 3);
    EXPECT_EQ(r, (ui::Rect{0, 30, 150, 40}));
    EXPECT_TRUE(g.CellRect(0, 40).IsEmpty());  // not visible
    int c, row;
    g.MouseToCell(5, 1000, c, row);
    EXPECT_EQ(row, -1);

    // Painting: the current row red, others green, right of the column the control colour.
    ui::Bitmap shot = g.Grab();
    ui::Point p = {5, 25};
    int frame = (shot.Height() - g.ClientHeight()) / 2;  // no horizontal bar here
    EXPECT_EQ(shot.Pixel(p.x + frame, p.y + frame), 0xFF0000u);
    EXPECT_EQ(shot.Pixel(5 + frame, 5 + frame), 0x00FF00u);
}

TEST(Canvas, LinesExcludeTheirEndPointAndTextHasMetrics) {
    ui::InitApplication();
    ui::Bitmap b(20, 20);
    {
        ui::Canvas c(b);
        c.pen = {0x000000, 1, ui::PenStyle::Solid};
        c.MoveTo(2, 5);
        c.LineTo(10, 5);
        c.brush = {0xFFFFFF, ui::BrushStyle::Solid};
        c.Rectangle({12, 12, 17, 17});
        EXPECT_GT(c.TextWidth("Aj"), 0);
        EXPECT_GT(c.TextHeight("Aj"), 0);
    }
    EXPECT_EQ(b.Pixel(2, 5), 0u);
    EXPECT_EQ(b.Pixel(9, 5), 0u);
    EXPECT_EQ(b.Pixel(10, 5), 0xFFFFFFu);
    EXPECT_EQ(b.Pixel(12, 12), 0u);
    EXPECT_EQ(b.Pixel(16, 16), 0u);      // outline inside the right/bottom edge
    EXPECT_EQ(b.Pixel(17, 17), 0xFFFFFFu);
    EXPECT_EQ(b.Pixel(14, 14), 0xFFFFFFu);  // filled with the brush
}

TEST(Memo, WordWrapSelectAllAndARemovedTabPage) {
    ui::InitApplication();
    ui::Form form;
    ui::TabControl tabs(&form);
    ui::Memo first(&tabs.AddPage("one"));
    tabs.AddPage("two");
    EXPECT_FALSE(first.WordWrap());
    first.SetWordWrap(true);
    EXPECT_TRUE(first.WordWrap());
    first.SetText("a\r\nb");
    EXPECT_FALSE(first.HasSelection());
    first.SelectAll();
    EXPECT_TRUE(first.HasSelection());
    EXPECT_EQ(first.SelectedText(), "a\nb");
    tabs.DeletePage(1);
    ASSERT_EQ(tabs.PageCount(), 1);
    EXPECT_EQ(tabs.PageCaption(0), "one");
    tabs.DeletePage(5);  // no such page
    EXPECT_EQ(tabs.PageCount(), 1);
}

}  // namespace

// A plain control's cursor shape reaches its widget; the hourglass nests.
TEST(Cursors, AControlsShapeAndTheNestedHourglass) {
    ui::InitApplication();
    ui::Control bar;
    EXPECT_EQ(bar.GetCursorShape(), ui::CursorShape::Arrow);
    bar.SetCursorShape(ui::CursorShape::VSplit);
    EXPECT_EQ(bar.GetCursorShape(), ui::CursorShape::VSplit);
    EXPECT_EQ(bar.clientWidget()->cursor().shape(), Qt::SplitVCursor);
    EXPECT_FALSE(ui::BusyCursorShown());
    {
        ui::BusyCursor outer;
        {
            ui::BusyCursor inner;
            EXPECT_TRUE(ui::BusyCursorShown());
        }
        EXPECT_TRUE(ui::BusyCursorShown());
    }
    EXPECT_FALSE(ui::BusyCursorShown());
}
