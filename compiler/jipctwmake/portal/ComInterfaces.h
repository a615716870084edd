// The IDE objects the build service calls back: its environment, the log of a
// request and one source or target storage; each with the proxy that calls
// the IDE object by method number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/javaport/ComDispatchProxy.h"

namespace jipctwmake::portal {

// The interface identifiers the IDE sends with these objects.
inline constexpr uint8_t kComStorageIID[16] = {0x21, 0x97, 0x10, 0xC6, 0x03, 0x2E, 0xD0, 0x11,
                                               0x83, 0xFE, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
inline constexpr uint8_t kComLogIID[16] = {0x22, 0x97, 0x10, 0xC6, 0x03, 0x2E, 0xD0, 0x11,
                                           0x83, 0xFE, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
inline constexpr uint8_t kComIdeEnvIID[16] = {0x23, 0x97, 0x10, 0xC6, 0x03, 0x2E, 0xD0, 0x11,
                                              0x83, 0xFE, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
inline constexpr uint8_t kIdeBuildSystemIID[16] = {0x20, 0x97, 0x10, 0xC6, 0x03, 0x2E, 0xD0, 0x11,
                                                   0x83, 0xFE, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

class ComStorage {
public:
    virtual ~ComStorage() = default;
    virtual std::string asString() = 0;
    virtual int32_t modDate() = 0;  // DOS date and time; -1: no content
    virtual std::string getName() = 0;
    virtual std::string getPath() = 0;
    virtual int32_t getAvailable() = 0;
    // Fills buffer[0, length) and answers the number of bytes read.
    virtual int32_t read(uint8_t* buffer, int32_t length) = 0;
    // Sends the whole buffer of `size` bytes, then length and offset.
    virtual void write(const uint8_t* buffer, int32_t size, int32_t length, int32_t offset) = 0;
    virtual void close() = 0;
};

class ComLog {
public:
    virtual ~ComLog() = default;
    virtual void print(const std::string& text) = 0;
    virtual void println(const std::string& text) = 0;
    virtual void printError(const std::string& file, int32_t line, int32_t column, int32_t number,
                            const std::string& message, const std::string& help) = 0;
    virtual void printWarning(const std::string& file, int32_t line, int32_t column, int32_t number,
                              const std::string& message, const std::string& help) = 0;
};

class ComIdeEnv {
public:
    virtual ~ComIdeEnv() = default;
    // The IDE's open buffer of the file, or the file; none when it has neither.
    virtual std::shared_ptr<ComStorage> sourceOf(const std::string& name) = 0;
    virtual bool authorizeCompile(const std::string& path, const std::string& reason) = 0;
    virtual bool authorizeParsing(const std::string& path) = 0;
    virtual void notifyClassUpToDate(const std::string& name) = 0;
};

class ComStorage_ComProxy final : public ComStorage, public javaport::ComDispatchProxy {
public:
    using ComDispatchProxy::ComDispatchProxy;
    std::string asString() override;
    int32_t modDate() override;
    std::string getName() override;
    std::string getPath() override;
    int32_t getAvailable() override;
    int32_t read(uint8_t* buffer, int32_t length) override;
    void write(const uint8_t* buffer, int32_t size, int32_t length, int32_t offset) override;
    void close() override;
};

class ComLog_ComProxy final : public ComLog, public javaport::ComDispatchProxy {
public:
    using ComDispatchProxy::ComDispatchProxy;
    void print(const std::string& text) override;
    void println(const std::string& text) override;
    void printError(const std::string& file, int32_t line, int32_t column, int32_t number,
                    const std::string& message, const std::string& help) override;
    void printWarning(const std::string& file, int32_t line, int32_t column, int32_t number,
                      const std::string& message, const std::string& help) override;
};

class ComIdeEnv_ComProxy final : public ComIdeEnv, public javaport::ComDispatchProxy {
public:
    using ComDispatchProxy::ComDispatchProxy;
    std::shared_ptr<ComStorage> sourceOf(const std::string& name) override;
    bool authorizeCompile(const std::string& path, const std::string& reason) override;
    bool authorizeParsing(const std::string& path) override;
    void notifyClassUpToDate(const std::string& name) override;
};

}  // namespace jipctwmake::portal
