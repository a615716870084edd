// The container node: lists other nodes by URL, each child holding a project
// usage reference for as long as it is listed.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ide/ants/Ant.h"

namespace ide::ants {

class TAnt_Container : public TAnt_Base {
public:
    TAnt_Container(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_Container() override;

    // ---- node operations ----
    void closed() override {}
    void setDate(AntDate d) override { date_ = d; }
    AntDate getDate() override { return date_; }
    void setText(const std::string&, const std::string&) override;
    void offerReload() override {}
    void load() override {}
    bool isModified() override { return modified_; }
    void setModified(bool b) override;
    void print() override;
    bool isBuildable() override;
    void setReadOnly(bool b) override { readOnly_ = b; }
    bool isReadOnly() override { return readOnly_; }
    const std::vector<TAnt*>* getChildren() override;
    bool isLoaded() override { return hasChildren_ || !sorted_.empty(); }
    void undo() override;
    void redo() override;
    AntKind Kind() const override { return AntKind::Container; }

    // ---- container operations ----
    virtual std::string getDefaultDir() { return {}; }
    virtual void childRemoved(const std::string& url);
    virtual void childAdded(const std::string& /*url*/) {}
    virtual void insertChild(const std::string& before, const std::string& url);
    virtual void addChildren(const std::string& before, const std::vector<std::string>& urls);
    virtual void removeChild(const std::string& url);
    virtual void addChildNode(TAnt* node, bool allowDuplicate);
    // Asks the user for files (the shell's open dialog) and adds them before `before`.
    virtual void addFiles(const std::string& before);
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;

    // Guarded entry points: "Container is readonly" on a read-only container.
    void InsertChild(const std::string& before, const std::string& url);
    void AddChildren(const std::string& before, const std::vector<std::string>& urls);
    void AddChildNode(TAnt* node, bool allowDuplicate);
    void RemoveChild(const std::string& url);
    void AddFiles(const std::string& before);

    bool HasChild(const std::string& url) const;
    TAnt* FindChild(const std::string& url) const;
    void SetModifiedFlag(bool b) { modified_ = b; }
    void DecChildren();
    std::string ResolveChildURL(const std::string& url);
    // Children in list order (URL, node).
    const std::vector<std::pair<std::string, TAnt*>>& ChildList() const { return children_; }
    bool FireAddinEvents = true;
    bool NoChangeDir = false;
    bool MustExist = false;
    // Filter of the add-files dialog ("Text (*.txt)|*.txt|...").
    std::string FileFilter = "Project Files (*.jpr)|*.jpr|Java Source (*.java)|*.java|All Files (*.*)|*.*";

    // Called for add-in container events 200 (added) and 201 (removed).
    static inline std::function<void(int event, TAnt_Container*, TAnt*)> OnAddinEvent;

protected:
    void CheckWritable() const;
    // Drops every child's project usage reference and empties the lists.
    void ReleaseChildren();
    // Lists a node without notices or events (projects linking their file).
    void AppendChildRaw(const std::string& url, TAnt* node);
    // Makes the (empty) child list when there is none.
    void EnsureChildList() { hasChildren_ = true; }

private:
    int IndexOfChild(const std::string& url) const;

    bool modified_ = false;
    std::vector<TAnt*> sorted_;
    bool hasChildren_ = false;
    std::vector<std::pair<std::string, TAnt*>> children_;
    AntDate date_ = 0;
    bool readOnly_ = false;
};

}  // namespace ide::ants
