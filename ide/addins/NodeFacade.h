// A node of the project model as add-ins see it (ComAnt). The facade holds a
// usage reference on its node for as long as it is attached, so the node
// cannot go while an add-in still holds the facade; its calls run on the
// main thread, where the model lives.
#pragma once

#include <mutex>
#include <string>

#include "ide/bridge/generated/Bridges.h"

namespace ide::ants {
class TAnt;
}

namespace ide::addins {

class TComAnt final : public platform::ComObject<bridge::ComAnt> {
public:
    // Takes one usage reference on the node (none for a null node).
    explicit TComAnt(ants::TAnt* node);
    ~TComAnt() override;

    void incrementUsage() override;
    void decrementUsage() override;
    std::string getUrl() override;
    void save(bool flag) override;
    std::optional<std::vector<std::string>> getChildren() override;
    int32_t addChild(const std::string& url) override;
    int32_t removeChild(const std::string& url, bool discard1, bool discard2) override;
    void make() override;
    void rebuild() override;
    bool isBuildable() override;
    bool isRunnable() override;
    bool isOpen() override;
    void reload() override;
    void run() override;
    bridge::ComPtr<bridge::ComStorage> getStorage() override;
    void setProperty(const std::string& name, const std::string& value) override;
    std::string getProperty(const std::string& name) override;
    int32_t getTimestamp() override;
    std::string getSourcePath() override;
    std::string getClassPath() override;
    std::string getOutputDirectory() override;
    void setSourcePath(const std::string& path) override;
    void setClassPath(const std::string& path) override;
    void setOutputDirectory(const std::string& path) override;
    bool isUndoable() override;
    void undo() override;
    bool isRedoable() override;
    void redo() override;
    void preventUndo() override;
    bool isReadOnly() override;
    bool getModified() override;
    void close() override;

    // Null once the facade gave its last reference back.
    ants::TAnt* Node();

private:
    std::mutex mutex_;
    ants::TAnt* node_;
    int references_ = 0;  // the facade's usage references on node_
};

// The facade of the node of a URL (made when not loaded); null when blank.
bridge::ComPtr<bridge::ComAnt> FacadeOfUrl(const std::string& url);

}  // namespace ide::addins
