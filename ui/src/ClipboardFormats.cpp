/*
 * Puts text plus one custom MIME format on the system clipboard in a single step, and reads such a
 * format back as raw bytes.
 */
#include "ui/ClipboardFormats.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace ui::clipboard {

void SetTextAndData(const std::string& text, const std::string& mimeType, const std::string& data) {
    auto* mime = new QMimeData;
    // Both formats go into one object, since setMimeData replaces the whole clipboard content. The
    // clipboard takes ownership of it.
    mime->setText(QString::fromStdString(text));
    mime->setData(QString::fromStdString(mimeType), QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    QApplication::clipboard()->setMimeData(mime);
}

// Leaves data untouched and returns false when the format is absent.
bool Data(const std::string& mimeType, std::string& data) {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    QString type = QString::fromStdString(mimeType);
    if (!mime || !mime->hasFormat(type)) return false;
    QByteArray bytes = mime->data(type);
    data.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool HasText() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasText();
}

}  // namespace ui::clipboard
