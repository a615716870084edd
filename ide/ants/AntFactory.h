// The node factory: the one cache of live nodes and the registered node makers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/ants/Ant.h"

namespace ide::ants {

// A node maker: one family of URLs, their canonical form and node classes.
class TAntQueen {
public:
    explicit TAntQueen(TAntHill* hill) : hill_(hill) {}
    virtual ~TAntQueen() = default;
    virtual std::vector<std::string> GetPatterns() = 0;   // empty: none
    virtual std::vector<std::string> GetProtocols() = 0;  // empty: none
    // Empty when the URL cannot be resolved.
    virtual std::string CanonicalURL(const std::string& url) = 0;
    virtual std::string ResolveReference(TAnt* node, bool quiet) = 0;
    virtual TAnt* CreateAnt(const std::string& url) = 0;
    virtual std::string OwnerURL(const std::string& url) = 0;
    virtual void FreeAnt(TAnt* node) { delete node; }
    virtual bool Accepts(const std::string& url) = 0;
    virtual std::string GetPlainURL(const std::string& url) = 0;
    TAntHill* Hill() const { return hill_; }

protected:
    TAntHill* hill_;
};

struct TSaveCounter {
    int Modified = 0, InMemory = 0, Saved = 0, StillModified = 0, Total = 0;
};

class TAntFactory {
public:
    explicit TAntFactory(TAntHill* hill) : hill_(hill) {}
    ~TAntFactory();

    void RegisterQueen(std::unique_ptr<TAntQueen> queen);

    // The one node for the URL (never null); carries no usage reference.
    TAnt* GetAnt(const std::string& url, int capacityHint = 0);
    TAnt* FindAnt(const std::string& url);
    TAnt* GetFileAnt(const std::string& path, int capacityHint = 0) { return GetAnt("file:///" + path, capacityHint); }
    TAnt* FindFileAnt(const std::string& path) { return FindAnt("file:///" + path); }
    std::string CanonicalURL(const std::string& url);
    TAntQueen* FindQueen(const std::string& url);
    TAntQueen* ResolveQueen(std::string& url);
    TAnt* LookupAnt(const std::string& url);

    void Cache(TAnt* node);
    bool Uncache(TAnt* node);
    void UncacheOnZero(TAnt* node);
    void FreeAnt(TAnt* node);

    std::vector<TAnt*> ListAnts(bool loadedOnly, bool modifiedOnly);
    // Saves every modified file and project; those that cannot be saved do
    // not stop the others, and are named in the EAntError raised after.
    TSaveCounter SaveAll();
    void RefreshStructures();
    void ClearCloseMarks();
    void RenameContainerChild(const std::string& oldURL, const std::string& newURL);

    // At shut-down: frees the cached nodes that nobody holds (nodes still in
    // use stay, their holders own them).
    void FreeIdleNodes();

    Lock& FactoryLock() { return factoryLock_; }
    Lock& SaveLock() { return saveLock_; }
    size_t CacheSize();

    // The cache key of a URL. The protocol and token names are folded to lower
    // case; the values (paths) keep their case, since two files that differ
    // only in case are two files here.
    static std::string CacheKey(const std::string& url);

private:
    struct Registration {
        std::vector<std::string> patterns, protocols;
        std::unique_ptr<TAntQueen> queen;
    };
    TAntHill* hill_;
    std::map<std::string, TAnt*> cache_;
    Lock cacheLock_;
    std::vector<Registration> queens_;
    Lock factoryLock_;
    Lock saveLock_;
};

}  // namespace ide::ants
