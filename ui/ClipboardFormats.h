// The clipboard with a private format beside plain text: a copy that keeps
// extra data (a block type) for the same program and plain text for others.
#pragma once

#include <string>

namespace ui::clipboard {

// Plain text plus the data under the MIME type, both at once.
void SetTextAndData(const std::string& text, const std::string& mimeType, const std::string& data);
// True and the data when the clipboard holds the MIME type.
bool Data(const std::string& mimeType, std::string& data);
bool HasText();

}  // namespace ui::clipboard
