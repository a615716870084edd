// The structure rows of a source: the structure root lists the file's
// members, follows a rebuilt structure, and rows of dropped elements never
// reach the file again.
#include "BrowserFixture.h"

#include "ide/ants/AntFactory.h"
#include "ide/ants/filenodes/JavaFileNode.h"

namespace browsertest {

using ide::ComPtr;
using ide::ITreeNode;
using ide::ITreeNodeList;
using ide::TMVCTreeProvider;

namespace {

std::vector<std::string> Texts(ComPtr<ITreeNodeList> list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->GetCount(); ++i) out.push_back(list->Get(i)->GetText());
    return out;
}

}  // namespace

TEST_F(BrowserTest, StructureRowsFollowTheSourceAndOutliveItsElements) {
    ide::ants::RegisterFileNodes();
    auto* file = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(FileUrl("src/sample/util/SortedList.java")));
    ASSERT_NE(file, nullptr);
    file->IncUsage();
    {
        ComPtr<TAntTreeNode> row = TAntTreeNode::Create(file);
        TMVCTreeProvider* p = row->StructureProvider();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(row->StructureProvider(), p);  // one provider per row
        ComPtr<ITreeNode> root = p->GetRoot();
        EXPECT_EQ(Texts(root->GetChildren()), (std::vector<std::string>{"SortedList", "Imports"}));
        ComPtr<ITreeNode> cls = root->GetChildren()->Get(0);
        auto* element = dynamic_cast<ide::ants::TAnt_JavaChild*>(TAntTreeNode::NodeOf(cls.Get()));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->File(), file);
        // A new structure: the root drops its rows, the old row's element forgets the file.
        {
            auto rw = file->createReaderWriter();
            rw->Insert(rw->GetSize(), "class Added {}\n", 15);
        }
        file->parseAndUpdate(false);  // what the worker does, then the main thread's part
        file->structureChanged();
        EXPECT_EQ(element->File(), nullptr);
        EXPECT_EQ(cls->GetText(), "SortedList");
        EXPECT_EQ(Texts(root->GetChildren()), (std::vector<std::string>{"Added", "SortedList", "Imports"}));
        // A file node has no structure provider of its own when it has no structure.
        auto* text = hill->Factory().GetAnt("file:///" + ide::ToInternalPath((dir / "README.md").string()));
        text->IncUsage();
        EXPECT_EQ(TAntTreeNode::Create(text)->StructureProvider(), nullptr);
        text->DecUsage();
    }
    file->DecUsage();
}

}  // namespace browsertest
