/*
 * Walks the given directories on a worker thread, picks the files whose names fit the mask, loads
 * each one's content and scans it for the pattern. Control runs from Resume through Execute and
 * the directory walkers to SearchFile and Scan, while results travel back through Progress and
 * Report, which both go through OnMain. The two sides share the terminated_ flag, polled between
 * steps of the walk, and the done_ event that WaitFor waits on. Create fills in the search
 * settings before the thread exists, so they need no lock.
 */
#include "ide/util/SearchThread.h"

#include <algorithm>

#include "ide/util/Directory.h"
#include "ide/util/MemMapFile.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"
#include "platform/Dispatcher.h"

namespace ide {

namespace {

// The line around a position (LF, CR LF and CR all end lines).
std::string LineAround(std::string_view text, size_t pos) {
    // At position 0 there is nothing before to look at, and pos - 1 would wrap to the largest
    // size_t and search from the end of the text. In "ab\r\ncd" with pos 5 the last break before
    // is at 3, so start is 4, end is 6 and the line is "cd".
    size_t start = 0;
    if (pos > 0) {
        size_t nl = text.find_last_of("\r\n", pos - 1);
        if (nl != std::string_view::npos) start = nl + 1;
    }
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    return std::string(text.substr(start, end - start));
}

std::vector<std::string> SortedNames(const StringList& list) {
    std::vector<std::string> v = list.Strings();
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    return v;
}

}  // namespace

std::shared_ptr<TSearchThread> TSearchThread::Create(bool caseSensitive, ProgressCallback progress, void* context,
                                                     MatchCallback match, const std::string& fileMask,
                                                     std::vector<std::string> directories, const std::string& pattern,
                                                     bool recurse, bool fileNamesOnly) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<TSearchThread> t(new TSearchThread());
    t->caseSensitive_ = caseSensitive;
    t->progress_ = progress;
    t->context_ = context;
    t->match_ = std::move(match);
    t->maskText_ = fileMask;
    t->directories_ = std::move(directories);
    // Upper-cased once here; Scan does the same to each file's content before comparing.
    t->pattern_ = caseSensitive ? pattern : AnsiUpperCase(pattern);
    t->recurse_ = recurse;
    t->fileNamesOnly_ = fileNamesOnly;
    return t;
}

TSearchThread::~TSearchThread() = default;

void TSearchThread::Resume() {
    // Tests and sets in one step, so only the first call starts a thread.
    if (started_.exchange(true)) return;
    // The thread holds the object until it ends, so it may outlive its owner.
    thread_ = std::thread([self = shared_from_this()] {
        try {
            self->Execute();
        } catch (...) {
            // A failed search just ends.
        }
        // Set after a failure too, or WaitFor would never return.
        self->done_.Set();
    });
    // Destroying a joinable std::thread ends the program, and the last reference may be dropped on
    // this very thread, which could not join itself.
    thread_.detach();
}

void TSearchThread::Terminate() { terminated_.store(true); }

void TSearchThread::WaitFor() {
    // Only the thread sets done_, so waiting for a search that was never resumed would not end.
    if (!started_.load()) return;
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && d->IsMainThread()) d->WaitServing(done_);
    else done_.Wait();
}

void TSearchThread::OnMain(const std::function<void()>& call) {
    if (terminated_.load()) return;
    platform::Dispatcher* d = platform::MainDispatcher();
    // Holds call by reference, so Send must not return before it has run.
    auto guarded = [this, &call] {
        // Terminate runs on the main thread too: checked here, no report
        // reaches an owner that asked the search to stop.
        if (!terminated_.load()) call();
    };
    if (d && !d->IsMainThread()) d->Send(guarded);
    else guarded();
}

void TSearchThread::Progress(const std::string& text) {
    if (progress_) OnMain([&] { progress_(context_, text); });
}

void TSearchThread::Report(const std::string& path, const std::string& line, bool isError, bool isFile) {
    if (match_) OnMain([&] { match_(path, line, isError, isFile); });
}

void TSearchThread::Execute() {
    if (directories_.empty()) return;
    IDirectoryCache* cache = DirectoryCache();
    if (!cache) return;
    for (const auto& d : directories_) {
        if (terminated_) return;
        auto dir = cache->GetDirectory(d);
        if (!dir) continue;
        SearchDirectoryFiles(dir->GetPath(), dir.Get());
        if (recurse_) SearchSubdirectories(dir.Get());
    }
    if (terminated_) return;
    Progress(lastPath_);
    Progress("!");
}

void TSearchThread::SearchDirectoryFiles(const std::string& path, IDirectory* dir) {
    StringList files;
    dir->GetFileNames(files);
    if (files.Count() == 0) return;
    // Built at the first directory that has files, then reused for the rest of the walk.
    if (!mask_) mask_ = std::make_unique<FileMask>(maskText_);
    std::string base = AddTrailingBackslash(path);
    for (const auto& name : SortedNames(files)) {
        if (terminated_) return;
        if (mask_->Matches(name)) SearchFile(base + name, dir, name);
    }
}

void TSearchThread::SearchSubdirectories(IDirectory* dir) {
    StringList names;
    dir->GetSubdirectoryNames(names);
    for (const auto& name : SortedNames(names)) {
        if (terminated_) return;
        auto sub = dir->GetSubdirectory(name);
        if (!sub) continue;
        // Depth first: a folder's own files come before those of its subfolders.
        SearchDirectoryFiles(sub->GetPath(), sub.Get());
        SearchSubdirectories(sub.Get());
    }
}

void TSearchThread::SearchFile(const std::string& path, IDirectory* dir, const std::string& name) {
    lastPath_ = path;
    Progress(path);
    if (!path.empty() && path[0] == '[') {
        IStream* s = dir->OpenFile(name, true);
        if (!s) return;  // an entry that gives no stream is skipped
        // Takes over the reference from OpenFile and releases it on leaving the block.
        VirtualStream v(s);
        std::string text = v.ReadAll();
        Scan(path, text);
        return;
    }
    try {
        TMemMapFile file(path, true, false, 0, 0);
        // Only the mapped bytes are read: the view is not terminated.
        Scan(path, std::string_view(file.Data() ? file.Data() : "", file.MappedSize()));
    } catch (const EMMFError&) {
        // Only this file is given up and the walk goes on; an exception of another type leaves
        // Execute and ends the whole search in Resume.
        Report(path, "Error reading file: " + path, true, true);
    }
}

void TSearchThread::Scan(const std::string& path, std::string_view content) {
    // An empty pattern would be found at every position without moving from forward, so the loop
    // below would never end.
    if (pattern_.empty()) return;
    std::string upper;
    std::string_view text = content;
    if (!caseSensitive_) {
        upper = AnsiUpperCase(content);
        text = upper;
    }
    bool reported = false;
    size_t from = 0;
    for (;;) {
        if (terminated_) return;
        size_t at = text.find(pattern_, from);
        if (at == std::string_view::npos) return;
        if (!reported) {
            Report(path, {}, false, true);
            reported = true;
            if (fileNamesOnly_) return;
        }
        // A second occurrence in one line reports that line from just after the first.
        Report(path, LineAround(text.substr(from), at - from), false, false);
        // Matches do not overlap: "aa" is found once in "aaa". For "ab" in "ab ab" the first match
        // reports "ab ab" and sets from to 2; the second, at 3, reports " ab".
        from = at + pattern_.size();
    }
}

}  // namespace ide
