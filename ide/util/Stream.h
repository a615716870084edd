// Reference-counted streams that carry file contents between the editor and
// the file systems, and the adapter that turns one into an ordinary stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileHandle.h"

namespace ide {

using platform::SeekOrigin;

// An object with its own reference count, 1 at creation (the creator's).
class Interface {
public:
    virtual uint32_t AddRef() { return ++refs_; }
    virtual uint32_t Release() {
        uint32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    virtual int GetVersion() { return 2; }
    uint32_t RefCount() const { return refs_; }

protected:
    Interface() = default;
    virtual ~Interface() = default;

private:
    std::atomic<uint32_t> refs_{1};
};

// Holds one reference; Adopt takes over a reference the caller owns.
template <class T>
class Ref {
public:
    Ref() = default;
    static Ref Adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    Ref(const Ref& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref o) {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_) p_->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

class IStream : public Interface {
public:
    virtual long Read(void* buffer, long count) = 0;
    virtual long Write(const void* buffer, long count) = 0;
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    // DOS date and time in one 32-bit value.
    virtual uint32_t GetDate() = 0;
    virtual void SetDate(uint32_t date) = 0;
    // Finishes the writes: a file stream is flushed to the disk and closed.
    // False with the reason when that fails. Nothing to do for others.
    virtual bool Commit(std::string& error) { return true; }
};

// A stream in memory; its date is the time of creation and of the last write.
class MemoryStream : public IStream {
public:
    // Works on the given buffer (which stays the giver's) or on its own.
    explicit MemoryStream(std::vector<char>* buffer = nullptr);
    long Read(void* buffer, long count) override;
    long Write(const void* buffer, long count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    uint32_t GetDate() override { return date_; }
    void SetDate(uint32_t date) override { date_ = date; }
    const std::vector<char>& Data() const { return *data_; }

private:
    std::vector<char> own_;
    std::vector<char>* data_;
    int64_t pos_ = 0;
    uint32_t date_;
};

// A stream over an open file (path in internal form).
class FileStream : public IStream {
public:
    // Throws EFOpenError when the file cannot be opened.
    FileStream(const std::string& fileName, unsigned mode);
    long Read(void* buffer, long count) override { return file_->Read(buffer, static_cast<size_t>(count)); }
    long Write(const void* buffer, long count) override { return file_->Write(buffer, static_cast<size_t>(count)); }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return file_->Seek(offset, origin); }
    uint32_t GetDate() override { return file_->GetDosDate(); }
    void SetDate(uint32_t date) override { file_->SetDosDate(date); }
    bool Commit(std::string& error) override { return file_->Commit(error); }

private:
    std::unique_ptr<platform::FileHandle> file_;
};

class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An ordinary stream over an IStream; takes over the creator's reference and
// releases it when destroyed (which closes a file stream).
class VirtualStream {
public:
    explicit VirtualStream(IStream* adopted) : stream_(Ref<IStream>::Adopt(adopted)) {}
    long Read(void* buffer, long count) { return stream_->Read(buffer, count); }
    long Write(const void* buffer, long count) { return stream_->Write(buffer, count); }
    int64_t Seek(int64_t offset, SeekOrigin origin) { return stream_->Seek(offset, origin); }
    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    int64_t Size();
    uint32_t GetDate() { return stream_->GetDate(); }
    void SetDate(uint32_t date) { stream_->SetDate(date); }
    bool Commit(std::string& error) { return stream_->Commit(error); }
    // Reads everything from the current position.
    std::string ReadAll();
    IStream* Stream() const { return stream_.Get(); }

private:
    Ref<IStream> stream_;
};

}  // namespace ide
