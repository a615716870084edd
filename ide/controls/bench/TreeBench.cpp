// Tree speed: a provider with 100,000 rows attached to a tree control, expanded
// completely, then scrolled from the first page to the last, painting each page.
// Run with QT_QPA_PLATFORM=offscreen when there is no display.
#include <chrono>
#include <cstdio>

#include "SimpleNode.h"
#include "ide/controls/MvcTree.h"
#include "ui/Application.h"

using namespace ide;
using ide::testing::SimpleNode;

namespace {
double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main(int argc, char** argv) {
    ui::InitApplication(argc, argv);
    // Root, 100 packages of 10 classes of 99 members: 100 + 1,000 + 99,000 = 100,100 rows below the root.
    auto root = SimpleNode::Make("root", 0);
    for (int p = 0; p < 100; ++p) {
        auto pkg = SimpleNode::Make("package" + std::to_string(p), 0, root.Get());
        for (int c = 0; c < 10; ++c) {
            auto cls = SimpleNode::Make("Class" + std::to_string(c), 1, pkg.Get());
            for (int m = 0; m < 99; ++m) SimpleNode::Make("member" + std::to_string(m) + "()", 2, cls.Get());
        }
    }
    ui::ImageList images(16, 16);
    for (ui::Color col : {0xE0B000u, 0x3070D0u, 0x30A030u}) {
        ui::Bitmap b(16, 16);
        b.Fill(col);
        images.Add(b);
    }
    auto provider = TMVCTreeProvider::Create(root.Get());
    provider->SetImages(&images);

    TMVCTree tree;
    tree.SetBounds(0, 0, 400, 600);
    tree.Show();
    ui::ProcessEvents();

    auto t0 = std::chrono::steady_clock::now();
    tree.SetProvider(provider.Get());
    double attach = Ms(t0);

    t0 = std::chrono::steady_clock::now();
    provider->ExpandAll(0);
    double expand = Ms(t0);
    int rows = provider->RowCount();

    t0 = std::chrono::steady_clock::now();
    int pages = 0;
    for (int top = 0; top < tree.RowCount(); top += tree.VisibleRowCount(), ++pages) {
        tree.SetTopRow(top);
        tree.Grab();
    }
    double scroll = Ms(t0);

    std::printf("rows after expand all: %d\n", rows);
    std::printf("attach (collapsed): %.1f ms\n", attach);
    std::printf("expand all: %.1f ms\n", expand);
    std::printf("scroll end to end: %d pages painted in %.1f ms (%.2f ms a page)\n", pages, scroll, scroll / pages);
    // Attach again with every row expanded.
    TMVCTree second;
    second.SetBounds(0, 0, 400, 600);
    t0 = std::chrono::steady_clock::now();
    second.SetProvider(provider.Get());
    std::printf("attach a second tree (expanded): %.1f ms\n", Ms(t0));
    return 0;
}
