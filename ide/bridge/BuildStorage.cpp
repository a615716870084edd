/*
 * Converts between UTC seconds and packed local file dates, and serves one source's text as a
 * storage. Reads fetch the current text from the source on each call, so the storage keeps no copy
 * and no read position. Writes rebuild the whole text and hand it back on the main thread. After
 * close the source is gone, and reads and writes do nothing.
 */
#include "ide/bridge/BuildStorage.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/Dispatcher.h"

namespace bridge {

int32_t PackedFileDate(int64_t secondsUtc) {
    std::time_t t = static_cast<std::time_t>(secondsUtc);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    int year = tm.tm_year + 1900;
    if (year < 1980 || year > 2099) return 0;
    // For 2024-03-15 13:45:30 the date half is 44<<9 | 3<<5 | 15 = 22639 and the time half is
    // 13<<11 | 45<<5 | 15 = 28079.
    uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(tm.tm_mon + 1) << 5 | uint32_t(tm.tm_mday);
    uint32_t time = uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
    return static_cast<int32_t>(date << 16 | time);
}

int64_t SecondsSince1970(int32_t packed) {
    if (packed == 0) return -1;
    // Years from 2044 on set the top bit and make the packed value negative, so the fields are
    // shifted out of an unsigned copy.
    uint32_t p = static_cast<uint32_t>(packed);
    std::tm tm{};
    tm.tm_year = int((p >> 25) & 0x7F) + 80;
    tm.tm_mon = int((p >> 21) & 0x0F) - 1;
    tm.tm_mday = int((p >> 16) & 0x1F);
    tm.tm_hour = int((p >> 11) & 0x1F);
    tm.tm_min = int((p >> 5) & 0x3F);
    tm.tm_sec = int(p & 0x1F) * 2;
    // Lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return -1;
    std::tm check = tm;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return -1;
    // mktime normalises impossible days (31 February): such a date does not convert.
    if (tm.tm_mday != check.tm_mday || tm.tm_mon != check.tm_mon) return -1;
    return static_cast<int64_t>(t);
}

TComStorage::TComStorage(std::string path, std::unique_ptr<IStorageSource> source, platform::Dispatcher* mainThread)
    : path_(std::move(path)), source_(std::move(source)), main_(mainThread) {}

int32_t TComStorage::modDate() {
    if (!source_) return -1;
    int64_t secs = source_->Date();
    // An unknown date becomes 0 here, while -1 is kept for a storage without a source.
    return secs < 0 ? 0 : PackedFileDate(secs);
}

std::string TComStorage::getName() {
    size_t cut = path_.find_last_of("/\\");
    return cut == std::string::npos ? path_ : path_.substr(cut + 1);
}

int32_t TComStorage::getAvailable() {
    if (!source_) return 0;
    size_t size = source_->Text().size();
    return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
}

int32_t TComStorage::read(int32_t n, uint8_t* data) {
    if (!source_ || n <= 0) return 0;
    std::string text = source_->Text();
    size_t got = std::min(text.size(), static_cast<size_t>(n));
    std::memcpy(data, text.data(), got);
    return static_cast<int32_t>(got);
}

void TComStorage::write(int32_t n, const uint8_t* data, int32_t offset) {
    if (!source_) return;
    std::string bytes(reinterpret_cast<const char*>(data), size_t(std::max(n, 0)));
    // The lambda holds the bytes by reference, so Send must have run it before returning.
    IStorageSource* source = source_.get();
    auto apply = [source, &bytes, offset] {
        std::string text = source->Text();
        // With the text "abcdef", offset 2 and bytes "XY" the result is "abXY". An offset past the
        // end appends without padding, and a negative one counts as 0.
        text.resize(std::min(text.size(), static_cast<size_t>(std::max(offset, 0))));
        text += bytes;
        source->SetText(text);
    };
    if (main_ && !main_->IsMainThread())
        main_->Send(apply);
    else
        apply();
}

void TComStorage::close() { source_.reset(); }

}  // namespace bridge
