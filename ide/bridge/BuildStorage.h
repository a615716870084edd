// The storage through which the build service reads and writes a source: the
// text comes from whatever holds the source now (an open editor buffer, else
// the file), and a written text goes back there on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ide/bridge/generated/Bridges.h"

namespace platform {
class Dispatcher;
}

namespace bridge {

// One source's text as the storage sees it. Text and Date are called on the
// compile thread (an implementation copies the text under its own lock);
// SetText always runs on the main thread.
class IStorageSource {
public:
    virtual ~IStorageSource() = default;
    virtual std::string Text() = 0;
    virtual void SetText(const std::string& text) = 0;
    // Last change, seconds since 1970 (UTC); -1 when unknown.
    virtual int64_t Date() = 0;
};

// A local date-time packed as a file date: (year-1980)<<25 | month<<21 |
// day<<16 | hour<<11 | minute<<5 | seconds/2. 0 for a year outside 1980-2099.
int32_t PackedFileDate(int64_t secondsUtc);
// The packed local date-time as seconds since 1970 (UTC), two-second
// resolution; -1 for 0 or a date that does not convert. 64 bits: years after
// 2038 convert.
int64_t SecondsSince1970(int32_t packed);

class TComStorage final : public platform::ComObject<ComStorage> {
public:
    // A null source makes a storage without a node: it reads nothing.
    TComStorage(std::string path, std::unique_ptr<IStorageSource> source, platform::Dispatcher* mainThread);
    std::string asString() override { return path_; }
    int32_t modDate() override;
    std::string getName() override;
    std::string getPath() override { return path_; }
    int32_t getAvailable() override;
    // Copies up to n bytes from the start; answers the number copied.
    int32_t read(int32_t n, uint8_t* data) override;
    // The text before the offset stays, the n bytes follow it and end the text.
    void write(int32_t n, const uint8_t* data, int32_t offset) override;
    void close() override;
    bool HoldsSource() const { return source_ != nullptr; }

private:
    std::string path_;
    std::unique_ptr<IStorageSource> source_;
    platform::Dispatcher* main_;
};

}  // namespace bridge
