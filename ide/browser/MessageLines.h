// The program's list of message lines: every error, warning and note a build
// reports, in the order they came. The browsers' message panes show it and
// rebuild their trees when it changes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ide::browser {

class TLineBuffer;

class TLine {
public:
    virtual ~TLine() = default;
    virtual std::string GetFileName() const { return {}; }
    // Shows the source position, opening the file (ShowSource) or only when
    // the file is the browser's current node already (TrackSource).
    virtual void ShowSource() {}
    virtual void TrackSource() {}
    virtual bool HasFile() const { return !GetFileName().empty(); }
    virtual std::string GetText() const = 0;
    // The list that holds the line (set when it is added).
    TLineBuffer* owner = nullptr;
};

// A line about a place in a file.
class TFileMessageLine : public TLine {
public:
    TFileMessageLine(std::string fileName, std::string message, int column, int line);
    std::string GetFileName() const override { return fileName_; }
    void ShowSource() override { Show(true); }
    void TrackSource() override { Show(false); }
    std::string GetText() const override { return message_; }
    int Line() const { return line_; }
    int Column() const { return column_; }
    const std::string& Message() const { return message_; }

private:
    void Show(bool open);
    std::string fileName_, message_;
    int column_, line_;
};

// A compiler message: kind 0 "Hint", 1 "Warning", 2 "Error", 3 "Fatal Error".
class TCompilerMsgLine : public TFileMessageLine {
public:
    TCompilerMsgLine(int kind, std::string message, int column, int line, std::string fileName);
    int Kind() const { return kind_; }
    std::string GetText() const override;
    // The row text of the message pane's flat form: "Kind: file(line): message."
    std::string DrawText() const;

private:
    int kind_;
};

const char* MessageKindName(int kind);

class TLineBuffer {
public:
    // Appends the line (owned from now on) and tells the listeners.
    void Add(std::unique_ptr<TLine> line);
    void Clear();
    int Count() const { return static_cast<int>(lines_.size()); }
    TLine* GetLine(int index) const;

    // The change event; the id removes the listener again.
    int AddChangeListener(std::function<void()> listener);
    void RemoveChangeListener(int id);

    // Where a line's source position is shown: (file, line, column, open).
    std::function<void(const std::string&, int, int, bool)> ShowPosition;

private:
    void Changed();
    std::vector<std::unique_ptr<TLine>> lines_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};

// The program's one list.
TLineBuffer& MessageLines();

}  // namespace ide::browser
